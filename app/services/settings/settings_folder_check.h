#pragma once

#include <QString>
#include <optional>

namespace talvex {

// The settings folder as the system reports it: whether it is there, whether it is a reparse point, and its
// owner and access list in SDDL ("O:SYD:P(A;OICI;FA;;;SY)..."; empty where the system keeps no Windows rights).
struct SettingsFolderState {
  QString folder;
  bool exists = false;
  bool reparsePoint = false;
  QString sddl;
};

SettingsFolderState readSettingsFolderState(const QString& folder);

// What is wrong with the folder and what to do about it, for the operator and the support log; nullopt when it
// is as the installer or the manager makes it (or is not there yet, or has no Windows rights to judge). A folder
// is protected when it is a plain folder whose access list is kSettingsFolderSddl's (its OWNER RIGHTS entry takes
// the owner's implicit right to change the permissions away) and whose owner is SYSTEM, Administrators or,
// through that entry, an operator without that right.
std::optional<QString> settingsFolderAdvice(const SettingsFolderState& state);

// The command an administrator runs to give the folder its protected owner and rights.
QString settingsFolderRepairCommand(const QString& folder);

}  // namespace talvex
