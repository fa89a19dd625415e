// Non-Windows systems have no ProgramData and no Windows rights: the folder is made as any other.
#include <QtGlobal>
#ifndef Q_OS_WIN
#include <QDir>
#include <QFileInfo>

#include "services/settings/protected_folder.h"

namespace talvex {

bool createProtectedFolder(const QString& folder) { return QFileInfo(folder).isDir() || QDir().mkpath(folder); }

}  // namespace talvex
#endif
