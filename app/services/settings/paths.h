#pragma once

#include <QString>
#include <optional>

namespace talvex {

// Folder part of a file path, in the path's own form: "C:\\Apps\\x.exe" -> "C:\\Apps" on Windows,
// "/opt/x" -> "/opt". Both "/" and the native separator count. Empty path -> nullopt; no folder -> ".".
std::optional<QString> parentFolderOf(const QString& path);

// The running program's resolved path with native separators ("" when it cannot be obtained).
QString runningExecutablePath();

}  // namespace talvex
