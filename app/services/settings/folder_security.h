#pragma once

#include <QString>
#include <QStringList>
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
  bool objectInherit = false;  // passed on to the files made inside (OI)
};

struct FolderAccess {
  bool readable = true;   // false: the security could not be read
  bool nullDacl = false;  // no access list at all: everyone may do everything
  std::vector<AccessEntry> entries;
  QString owner;              // the owner's SID; empty when not known (not Windows)
  bool reparsePoint = false;  // a junction or symbolic link
};

// Whose rights are judged: a name for the message and the SIDs a token of theirs holds (deny-only ones count for
// deny entries only).
struct AccessViewer {
  QString name;
  QStringList sids;
  QStringList denyOnlySids;
};

// An ordinary signed-in user: Everyone, Authenticated Users, Users, INTERACTIVE.
AccessViewer standardUserView();
// The signed-in operator's own token (Windows), without the Administrators and SYSTEM groups, which may change
// anything anyway; nothing elsewhere.
std::optional<AccessViewer> operatorView();

// Who other than administrators, SYSTEM and TrustedInstaller may change files in a folder, judged from its access
// list in order, as Windows' access check does: an ordinary signed-in user (named by the group that grants it),
// any other user or group the list names, and `extra` viewers; for write, append, delete, or a change of the
// permissions or owner of the folder or, through entries passed on to files (OI), of the files made in it.
// Nothing when none may.
std::optional<QString> nonAdministratorWriter(const FolderAccess& access, const std::vector<AccessViewer>& extra = {});

// Why a LocalSystem service must not run these files, in words for the operator ("Authenticated Users can change
// the files in C:\Tills"), or nothing: no junction or link on the way, owners SYSTEM, Administrators or
// TrustedInstaller, and nobody else (see nonAdministratorWriter) able to change the folder or an executable, or
// to delete or rename anything in a folder above it (DELETE_CHILD, or its permissions or owner) up to the drive.
std::optional<QString> serviceFilesProblem(const QString& folder, const QStringList& executables,
                                           const std::function<FolderAccess(const QString&)>& read,
                                           const std::vector<AccessViewer>& viewers);

// "C:\Program Files\TALVEX" -> {"C:\Program Files", "C:\"}; either separator, the path's own kept.
QStringList parentFoldersOf(const QString& folder);

// An access list and owner in SDDL form ("O:SYD:PAI(A;OICI;FA;;;SY)..."), read by our own code on every system:
// the aliases and rights the tests and Windows' defaults use.
FolderAccess folderAccessFromSddlText(const QString& sddl);

// A folder's access list (Windows: the folder's DACL; elsewhere its permission bits, "others" standing for
// Everyone).
FolderAccess readFolderAccess(const QString& folder);

#ifdef _WIN32
// An access list and owner from a security descriptor in SDDL form ("D:(A;;FA;;;SY)..."), parsed by Windows.
FolderAccess folderAccessFromSddl(const QString& sddl);
// Sets a folder's DACL from SDDL (protected, not inherited); false when Windows refuses.
bool setFolderAccessFromSddl(const QString& folder, const QString& sddl);
#endif

// Reads a folder's access list; replaceable in tests.
using FolderAccessReader = std::function<FolderAccess(const QString& folder)>;

}  // namespace talvex
