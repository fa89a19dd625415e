#pragma once

#include <QString>

namespace talvex {

// Rights of the settings folder the bridge service reads as LocalSystem: SYSTEM and Administrators have full
// control; interactive users may list it, add files and read, write and replace the files in it (the operator
// saves); nobody else may create, replace or delete anything there. Protected: nothing is inherited from
// ProgramData, whose rights let every local user create files. The OWNER RIGHTS entry (OW) replaces what an owner
// may implicitly do with reading the permissions, so whoever made the folder or a file in it cannot give
// themselves the right to add a junction. The installer sets the same access list, with SYSTEM as the owner.
inline constexpr const char* kSettingsFolderSddl =
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;IU)(A;OIIO;0x13019f;;;IU)(A;OICI;RC;;;OW)";

// Creates `folder` and any missing parents. On Windows the last folder is created with kSettingsFolderSddl in
// one step, so no other user can put a file in it before its rights are set; an existing folder is left as it
// is. Elsewhere it is a plain mkpath. False when the folder does not exist afterwards.
bool createProtectedFolder(const QString& folder);

}  // namespace talvex
