#pragma once

#include <QString>

// The names Windows knows the product's pieces by, written once for the manager, talvexctl and the tests: the
// two services and their programs (the installer registers the same), the settings folder under ProgramData,
// and the well-known accounts the rights checks look for, by SID.

namespace talvex::windowsNames {

inline const QString kBridgeService = QStringLiteral("TALVEX Terminal Bridge");
inline const QString kWhatsAppService = QStringLiteral("TALVEX WhatsApp Service");
inline const QString kBridgeExecutable = QStringLiteral("TALVEX.TerminalBridge.exe");
inline const QString kWhatsAppExecutable = QStringLiteral("TALVEX.WhatsAppService.exe");

// The settings folder's name under ProgramData, and the settings file in it.
inline const QString kSettingsFolder = QStringLiteral("TALVEX Terminal Bridge");
inline const QString kSettingsFileName = QStringLiteral("appsettings.terminal.json");

}  // namespace talvex::windowsNames

namespace talvex::wellKnownSids {

inline const QString kEveryone = QStringLiteral("S-1-1-0");
inline const QString kAuthenticatedUsers = QStringLiteral("S-1-5-11");
inline const QString kUsers = QStringLiteral("S-1-5-32-545");
inline const QString kInteractive = QStringLiteral("S-1-5-4");
inline const QString kSystem = QStringLiteral("S-1-5-18");
inline const QString kAdministrators = QStringLiteral("S-1-5-32-544");
inline const QString kTrustedInstaller =
    QStringLiteral("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
inline const QString kCreatorOwner = QStringLiteral("S-1-3-0");
inline const QString kCreatorGroup = QStringLiteral("S-1-3-1");
inline const QString kOwnerRights = QStringLiteral("S-1-3-4");

}  // namespace talvex::wellKnownSids
