// The Windows side of createProtectedFolder: the folder's security descriptor is given to CreateDirectoryW, so
// the folder never exists with the rights it would inherit from its parent.
#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#include <sddl.h>

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <string>

#include "services/settings/paths.h"
#include "services/settings/protected_folder.h"

namespace talvex {

bool createProtectedFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  const std::optional<QString> parent = parentFolderOf(folder);
  if (parent && *parent != folder && !QFileInfo(*parent).isDir() && !QDir().mkpath(*parent)) return false;

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(kSettingsFolderSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
  const BOOL created = ::CreateDirectoryW(path.c_str(), &attributes);
  const DWORD error = created ? ERROR_SUCCESS : ::GetLastError();
  ::LocalFree(descriptor);
  // Another process may have made it meanwhile; it is then left with the rights it has.
  return created || (error == ERROR_ALREADY_EXISTS && QFileInfo(folder).isDir());
}

}  // namespace talvex
#endif
