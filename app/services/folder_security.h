#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace talvex {

// One entry of a folder's access list, as Windows keeps it: allow or deny, for whom (a SID in its string
// form), which rights, and whether it only passes to children (it then says nothing about the folder).
struct AccessEntry {
  bool allow = true;
  QString sid;
  quint32 mask = 0;
  bool inheritOnly = false;
};

struct FolderAccess {
  bool readable = true;     // false: the security could not be read
  bool nullDacl = false;    // no access list at all: everyone may do everything
  std::vector<AccessEntry> entries;
};

// Who other than administrators may change files in a folder, judged from its access list as Windows'
// access check does for an ordinary signed-in user (Everyone, Authenticated Users, Users, INTERACTIVE):
// the first of those groups that may write, append, delete, or change the permissions or owner; nothing
// when none may.
std::optional<QString> nonAdministratorWriter(const FolderAccess& access);

// A folder's access list (Windows: the folder's DACL; elsewhere its permission bits, "others" standing for
// Everyone).
FolderAccess readFolderAccess(const QString& folder);

#ifdef _WIN32
// An access list from a security descriptor in SDDL form ("D:(A;;FA;;;SY)..."), parsed by Windows.
FolderAccess folderAccessFromSddl(const QString& sddl);
// Sets a folder's DACL from SDDL (protected, not inherited); false when Windows refuses.
bool setFolderAccessFromSddl(const QString& folder, const QString& sddl);
#endif

// Reads a folder's access list; replaceable in tests.
using FolderAccessReader = std::function<FolderAccess(const QString& folder)>;

}  // namespace talvex
