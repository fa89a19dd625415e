#include "services/settings/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace talvex {

std::optional<QString> parentFolderOf(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(QDir::separator()));
  if (cut < 0) return QStringLiteral(".");
  if (cut == 0) return path.left(1);
  // "C:\x.exe" lives in the drive's root "C:\", not in the drive-relative "C:".
  if (cut == 2 && path.at(1) == u':' && path.at(0).isLetter()) return path.left(3);
  return path.left(cut);
}

QString runningExecutablePath() {
  if (!QCoreApplication::instance()) return {};
  return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

}  // namespace talvex
