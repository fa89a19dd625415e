#pragma once

#include <QString>

namespace talvex {

// Folder of the engine's assets (fonts, icons, images). Set by the application entry from the engine;
// defaults to data/engine_assets beside the running executable (tests, tools).
QString assetsDir();
void setAssetsDir(const QString& dir);
QString assetPath(const QString& relative);

}  // namespace talvex
