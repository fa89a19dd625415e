// The settings folder's owner and rights as the manager judges them (the support log and the diagnostics page
// name a folder that is not protected, with what to do).
#include <gtest/gtest.h>

#include <QStringList>

#include "services/settings/settings_folder_check.h"

using talvex::SettingsFolderState;

namespace {

// Feeds settingsFolderAdvice a path, two flags and the folder's rights as SDDL text, and checks
// whether it stays silent or which phrases its advice holds. The table varies owner, entries and
// flags around the accepted set, which is kAces plus an entry for OW, the owner's own rights. The
// last test separates the complaint about the owner from the one about the permissions.
const QString kFolder = QStringLiteral("C:/ProgramData/TALVEX Terminal Bridge");
// The OW entry is absent here: cases append it to get the accepted set or leave it out to get a
// refused one. The second IU entry is inherit-only (IO), so it applies to files made inside and
// not to the folder itself.
const QString kAces = QStringLiteral("(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;IU)(A;OIIO;0x13019f;;;IU)");
const QString kOperator = QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001");

struct FolderCase {
  const char* name;
  bool exists;
  bool reparsePoint;
  // Empty means there are no rights to judge and brings no advice, while "O:D:" is a descriptor
  // without owner or entries and does.
  QString sddl;
  QStringList says;  // empty: protected, nothing to say
};

class SettingsFolderAdvice : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SettingsFolderAdvice, Judges) {
  const FolderCase& c = GetParam();
  const std::optional<QString> advice = talvex::settingsFolderAdvice({kFolder, c.exists, c.reparsePoint, c.sddl});
  if (c.says.isEmpty()) {
    EXPECT_FALSE(advice.has_value()) << advice.value_or(QString()).toStdString();
    return;
  }
  ASSERT_TRUE(advice.has_value());
  for (const QString& part : c.says)
    EXPECT_TRUE(advice->contains(part)) << part.toStdString() << "\n" << advice->toStdString();
}

// Entries are judged by meaning, not by spelling or order: S-1-3-4 counts as OW and S-1-5-18 as
// SY. "D:P" and "D:PAI" are both accepted as protected.
INSTANTIATE_TEST_SUITE_P(
    Folders, SettingsFolderAdvice,
    ::testing::Values(
        FolderCase{"NotThereYet", false, false, {}, {}}, FolderCase{"NoWindowsRights", true, false, {}, {}},
        FolderCase{"AsTheInstallerMakesIt", true, false, "O:SYD:PAI" + kAces + "(A;OICI;RC;;;OW)", {}},
        FolderCase{
            "AsTheManagerMakesItForAnOperator", true, false, "O:" + kOperator + "D:P" + kAces + "(A;OICI;RC;;;OW)", {}},
        FolderCase{"RightsWrittenAsNumbersInAnotherOrder",
                   true,
                   false,
                   "O:BAD:P(A;OICI;0x20000;;;S-1-3-4)(A;OIIO;0x13019f;;;S-1-5-4)(A;;0x1200ab;;;IU)"
                   "(A;OICI;0x1f01ff;;;S-1-5-32-544)(A;OICI;0x1f01ff;;;S-1-5-18)",
                   {}},
        FolderCase{"AnEarlierManagersFolderOwnedByTheOperator",
                   true,
                   false,
                   "O:" + kOperator + "D:P" + kAces,
                   {"is not protected", "owned by " + kOperator, "permissions are not the protected ones",
                    "Reinstall TALVEX Terminal Bridge Manager",
                    "icacls \"C:/ProgramData/TALVEX Terminal Bridge\" "
                    "/setowner *S-1-5-18",
                    "(A;OICI;RC;;;OW)"}},
        FolderCase{
            "AnEarlierInstallersFolder", true, false, "O:SYD:PAI" + kAces, {"permissions are not the protected ones"}},
        FolderCase{"MadeByAUserBeforeTheInstaller",
                   true,
                   false,
                   "O:" + kOperator +
                       "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)"
                       "(A;CIID;DCLCRPCR;;;BU)",
                   {"owned by " + kOperator, "permissions are not the protected ones"}},
        FolderCase{"AnExtraWriter",
                   true,
                   false,
                   "O:SYD:P" + kAces + "(A;OICI;RC;;;OW)(A;OICI;FA;;;WD)",
                   {"permissions are not the protected ones"}},
        FolderCase{"Unreadable", true, false, "O:D:", {"owned by an unknown account", "not the protected ones"}},
        FolderCase{"AJunction", true, true, {}, {"junction, symbolic link or mount point", "rmdir", "refused"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFolderAdviceOwner, OnlyTheSystemOrAdministratorsOrAnOwnerWithoutImplicitRightsIsTrusted) {
  const QString protectedAces = kAces + "(A;OICI;RC;;;OW)";
  EXPECT_FALSE(talvex::settingsFolderAdvice({kFolder, true, false, "O:BAD:P" + protectedAces}));
  const std::optional<QString> withoutEntry =
      talvex::settingsFolderAdvice({kFolder, true, false, "O:" + kOperator + "D:P" + kAces});
  ASSERT_TRUE(withoutEntry);
  // On Windows an owner may implicitly change an object's permissions unless an OW entry limits
  // that, so the operator as owner is reported only when the entry is absent.
  EXPECT_TRUE(withoutEntry->contains("who may change its permissions"));
  const std::optional<QString> systemOwned = talvex::settingsFolderAdvice({kFolder, true, false, "O:SYD:P" + kAces});
  ASSERT_TRUE(systemOwned);
  // SYSTEM is accepted as owner either way; only the permissions are reported here.
  EXPECT_FALSE(systemOwned->contains("owned by"));
}

}  // namespace
