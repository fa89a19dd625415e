#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace talvex {

struct ZipEntry {
  QString name;  // a path inside the archive, "/" separated, UTF-8 in the archive
  QByteArray bytes;
};

// A whole zip archive in memory (deflated entries, UTF-8 names, the given order), made by libzip. Empty with
// `error` set when libzip refuses.
std::optional<QByteArray> buildZipArchive(const QList<ZipEntry>& entries, QString* error);

// The entries of an archive, in its order; empty with `error` set when it is not a readable zip.
std::optional<QList<ZipEntry>> readZipArchive(const QByteArray& archive, QString* error);

}  // namespace talvex
