/*
 * Builds asset paths below a folder that is read anew at each call, so setAssetsDir() affects only
 * paths asked for afterwards.
 */
#include "theme/assets.h"

#include <QCoreApplication>
#include <QDir>

namespace talvex {

namespace {
QString& configuredDir() {
  static QString dir;
  return dir;
}
}  // namespace

QString assetsDir() {
  // Empty means unset and selects the default.
  if (!configuredDir().isEmpty()) return configuredDir();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/engine_assets"));
}

void setAssetsDir(const QString& dir) { configuredDir() = dir; }

QString assetPath(const QString& relative) { return QDir(assetsDir()).filePath(relative); }

}  // namespace talvex
