// Whether ordinary users could change what a service registered from a folder would run, judged from the
// folder's access list.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>
#include <map>

#include "services/settings/folder_security.h"
#include "services/system/windows_names.h"
#include "services/system/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::AccessEntry;
using talvex::FolderAccess;
using talvex::ProcessResult;
using talvex::ServiceControlResult;
using talvex::ServiceControlSystem;
using talvex::WindowsServiceController;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// Rights as Windows writes them in an access list.
constexpr quint32 kFullControl = 0x001F01FF;  // FA
// Compared with full control, this lacks the rights to change permissions (0x40000), to take
// ownership (0x80000) and to delete children (0x40). It still includes delete (0x10000), which
// matters for the partial deny row below.
constexpr quint32 kModify = 0x001301BF;       // Modify: read, write, execute, delete
// Contains no write, append or delete bit, so an entry with this mask alone must not make its
// holder a writer.
constexpr quint32 kReadExecute = 0x001200A9;  // RX
constexpr quint32 kAppendOnly = 0x00000004;   // "create folders / append data"
// Writes no data by itself, but whoever may change the permissions can grant themselves the rest,
// so it counts as being able to change the folder.
constexpr quint32 kWriteDacOnly = 0x00040000;
// Generic rights are separate high bits that share nothing with the file-specific masks above.
// They have to be translated before the comparison, or an entry granting only generic write would
// look harmless.
constexpr quint32 kGenericAll = 0x10000000;
constexpr quint32 kGenericWrite = 0x40000000;
constexpr quint32 kWriteData = 0x00000002;
const QString kSystem = talvex::wellKnownSids::kSystem;
const QString kAdmins = talvex::wellKnownSids::kAdministrators;
const QString kUsers = talvex::wellKnownSids::kUsers;
const QString kAuthenticated = talvex::wellKnownSids::kAuthenticatedUsers;
const QString kEveryone = talvex::wellKnownSids::kEveryone;
const QString kInteractive = talvex::wellKnownSids::kInteractive;
const QString kCreatorOwner = talvex::wellKnownSids::kCreatorOwner;
// An ordinary account SID with no well-known name, so the expected writer is the SID text itself.
const QString kSomeUser = QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001");

// The mask applies to the folder itself unless inheritOnly is set. AccessEntry's fifth field,
// which marks entries passed on to files, is left at its default here, so the one row that needs
// it builds the entry by hand.
AccessEntry allow(const QString& sid, quint32 mask, bool inheritOnly = false) { return {true, sid, mask, inheritOnly}; }
AccessEntry deny(const QString& sid, quint32 mask) { return {false, sid, mask, false}; }

// The entries of folders as Windows leaves them.
const std::vector<AccessEntry> kProgramFiles{allow(kSystem, kFullControl), allow(kAdmins, kFullControl),
                                             allow(kUsers, kReadExecute), allow(kCreatorOwner, kGenericAll, true)};
// Differs from the Program Files list in the Modify entry for Authenticated Users, and that entry
// is what makes the verdict change.
const std::vector<AccessEntry> kDriveRootChild{allow(kAdmins, kFullControl), allow(kSystem, kFullControl),
                                               allow(kUsers, kReadExecute), allow(kAuthenticated, kModify)};

// In the FolderAccess values the first flag says whether the permissions could be read and the
// second whether the list is missing altogether. A missing list grants everything to everyone
// while an empty one grants nothing, so the two give opposite results. Entries are taken in order:
// denying Everyone 0x2 and 0x4 before allowing Users Modify still leaves them delete, so Users is
// reported, whereas a deny of all of Modify leaves nothing. An unreadable list counts as writable.
TEST(FolderSecurity, DecidesWhoBesidesAdministratorsMayChangeTheFolder) {
  struct Row {
    const char* what;
    FolderAccess access;
    std::optional<QString> writer;
  } rows[] = {
      {"Program Files", {true, false, kProgramFiles}, std::nullopt},
      {"a folder under C:\\ inheriting Authenticated Users: Modify",
       {true, false, kDriveRootChild},
       QStringLiteral("Authenticated Users")},
      {"Everyone full control",
       {true, false, {allow(kAdmins, kFullControl), allow(kEveryone, kFullControl)}},
       QStringLiteral("Everyone")},
      {"INTERACTIVE may append (create subfolders)",
       {true, false, {allow(kInteractive, kAppendOnly)}},
       QStringLiteral("INTERACTIVE")},
      {"Users may change the permissions",
       {true, false, {allow(kUsers, kReadExecute | kWriteDacOnly)}},
       QStringLiteral("Users")},
      {"generic write", {true, false, {allow(kUsers, kGenericWrite)}}, QStringLiteral("Users")},
      {"only for what is created inside (inherit-only)", {true, false, {allow(kUsers, kModify, true)}}, std::nullopt},
      {"a deny first wins over a later allow",
       {true, false, {deny(kEveryone, kModify), allow(kUsers, kModify)}},
       std::nullopt},
      {"a deny of writing only leaves delete allowed",
       {true, false, {deny(kEveryone, kWriteData | kAppendOnly), allow(kUsers, kModify)}},
       QStringLiteral("Users")},
      {"an allow before a deny already grants",
       {true, false, {allow(kUsers, kModify), deny(kUsers, kModify)}},
       QStringLiteral("Users")},
      // Any user or group besides administrators, SYSTEM and TrustedInstaller.
      {"a named user", {true, false, {allow(kSomeUser, kFullControl)}}, kSomeUser},
      {"CREATOR OWNER stands for nobody on the folder itself",
       {true, false, {allow(kCreatorOwner, kFullControl)}},
       std::nullopt},
      {"passed on to the files made inside (OI, inherit-only)",
       {true, false, {AccessEntry{true, kUsers, kModify, true, true}}},
       QStringLiteral("Users")},
      {"SIDs compare without case",
       {true, false, {allow(QStringLiteral("s-1-5-11"), kModify)}},
       QStringLiteral("Authenticated Users")},
      {"no access list at all", {true, true, {}}, QStringLiteral("Everyone")},
      {"an empty list: nobody", {true, false, {}}, std::nullopt},
      {"unreadable", {false, false, {}}, QStringLiteral("possibly anyone (its permissions could not be read)")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(talvex::nonAdministratorWriter(row.access), row.writer) << row.what;
  }
}

// Security descriptors as Windows leaves them (and as an attacker would like them), decided by the code the
// Windows build runs on what it reads from the file system.
const QString kRoot = QStringLiteral(
    "O:TID:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;CI;0x4;;;AU)"
    "(A;OICIIO;SDGXGWGR;;;AU)");
// Also serves as the answer for paths a row does not describe, such as C:\Program Files. Users
// only get read and execute, and the CREATOR OWNER entry is inherit-only.
const QString kProgramFilesSd = QStringLiteral(
    "O:TID:PAI(A;;FA;;;TI)(A;CIIO;GA;;;TI)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
    "(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)");
// The default for the service folder: owned by Administrators, with inherited entries that give
// Users read and execute only. The inherit-only entries carry generic rights, so the generic
// mapping is exercised here too.
const QString kInstalled = QStringLiteral(
    "O:BAD:AI(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;0x1200a9;;;BU)"
    "(A;OICIIOID;GXGR;;;BU)(A;OICIIOID;GA;;;CO)");
// The same rights as the folder's, without the entries meant for children, since a file has
// nothing to pass on.
const QString kInstalledExe = QStringLiteral("O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)");
// The account behind the "signed-in user" below, used in the rows both as an owner and as the
// holder of an entry.
const QString kOperator = QStringLiteral("S-1-5-21-1-2-3-1001");

// Each row starts from a normal installation and changes only the descriptors it lists. The
// folder, its executable and its parents all count: in the C:\Tills row the service folder itself
// is in order, but full control on the parent allows the whole folder to be swapped. In the deny
// row the group is refused 0xd0156 and then allowed 0x1301bf, which leaves 0x1200a9, plain read
// and execute, so no problem is reported.
TEST(FolderSecurity, ServiceFilesAreJudgedFromTheDriveDown) {
  struct Row {
    const char* what;
    QString folder;
    std::map<QString, QString> sddl;  // by path; the rest as installed under Program Files
    QString junction;
    std::optional<QString> problem;
  } rows[] = {
      {"Program Files", "C:\\Program Files\\TALVEX", {}, {}, std::nullopt},
      {"a profile folder: the user's own SID, no group entry",
       "C:\\Users\\kasse\\Desktop\\TALVEX",
       {{"C:\\Users\\kasse\\Desktop\\TALVEX",
         "O:" + kOperator + "D:(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + kOperator + ")"},
        {"C:\\Users\\kasse\\Desktop",
         "O:" + kOperator + "D:(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + kOperator + ")"},
        {"C:\\Users\\kasse", "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kOperator + ")"},
        {"C:\\Users", "O:SYD:P(A;;0x1200a9;;;BU)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}},
       {},
       "the signed-in user can change the files in C:\\Users\\kasse\\Desktop\\TALVEX"},
      {"inherit-only write for Users on the files",
       "C:\\Program Files\\TALVEX",
       {{"C:\\Program Files\\TALVEX",
         "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)(A;OIIO;0x1301bf;;;BU)"}},
       {},
       "Users can change the files in C:\\Program Files\\TALVEX"},
      {"owned by the operator",
       "C:\\Program Files\\TALVEX",
       {{"C:\\Program Files\\TALVEX",
         "O:" + kOperator + "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"}},
       {},
       kOperator + " owns C:\\Program Files\\TALVEX and can change its permissions"},
      {"a custom group",
       "C:\\Program Files\\TALVEX",
       {{"C:\\Program Files\\TALVEX",
         "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;S-1-5-21-1-2-3-1111)"}},
       {},
       "S-1-5-21-1-2-3-1111 can change the files in C:\\Program Files\\TALVEX"},
      {"a parent that lets the folder be renamed away",
       "C:\\Tills\\TALVEX",
       {{"C:\\Tills\\TALVEX", "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"},
        {"C:\\Tills", "O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICI;FA;;;AU)"}},
       {},
       "Authenticated Users can rename C:\\Tills\\TALVEX and put another in its place"},
      {"an executable Users may overwrite",
       "C:\\Program Files\\TALVEX",
       {{"C:\\Program Files\\TALVEX\\TALVEX.WhatsAppService.exe", "O:BAD:(A;;FA;;;SY)(A;;0x1301bf;;;BU)"}},
       {},
       "Users can change C:\\Program Files\\TALVEX\\TALVEX.WhatsAppService.exe"},
      {"a junction on the way",
       "C:\\Program Files\\TALVEX",
       {},
       "C:\\Program Files\\TALVEX",
       "C:\\Program Files\\TALVEX is a junction or link, which can lead elsewhere"},
      {"a deny for the operator's group is honoured",
       "C:\\Program Files\\TALVEX",
       {{"C:\\Program Files\\TALVEX",
         "O:BAD:PAI(D;OICI;0xd0156;;;S-1-5-21-1-2-3-513)(A;OICI;FA;;;SY)"
         "(A;OICI;0x1301bf;;;S-1-5-21-1-2-3-513)"}},
       {},
       std::nullopt},
  };
  // The first field is the name used in messages, the second the SIDs this viewer holds. That is
  // why an entry for the operator's SID is reported as "the signed-in user" and not as a raw SID.
  // Administrators is given separately from the ordinary groups.
  const talvex::AccessViewer me{
      QStringLiteral("the signed-in user"),
      {kOperator, QStringLiteral("S-1-5-21-1-2-3-513"), kEveryone, kAuthenticated, kUsers, kInteractive},
      {kAdmins}};
  for (const Row& row : rows) {
    const QString exe = row.folder + "\\TALVEX.WhatsAppService.exe";
    // Stands in for reading the file system, so the decision can be tested on any platform. It
    // refers to the row and the executable path by reference and is used only within this
    // iteration.
    const auto read = [&row, &exe](const QString& path) {
      // The lookup is exact and case-sensitive, so a row's key must match the path spelling the
      // judging code asks for. A misspelled key would silently fall through to the defaults below.
      const auto found = row.sddl.find(path);
      // The row's own descriptor wins over the defaults. The drive root default lets Authenticated
      // Users create folders (0x4), yet the plain Program Files row expects no problem: adding a
      // folder to the root does not let anyone replace one that is already there.
      QString sddl = found != row.sddl.end() ? found->second
                     : path == row.folder    ? kInstalled
                     : path == exe           ? kInstalledExe
                     : path == "C:\\"        ? kRoot
                                             : kProgramFilesSd;
      FolderAccess access = talvex::folderAccessFromSddlText(sddl);
      // Set after parsing because descriptor text says nothing about links. In the junction row
      // the permissions are the normal ones, so only this flag can produce the problem.
      access.reparsePoint = path == row.junction;
      return access;
    };
    // The comparison includes the exact message, so a row also fixes which path and which account
    // get the blame. An empty optional means that no objection was found.
    EXPECT_EQ(talvex::serviceFilesProblem(row.folder, {exe}, read, {me}), row.problem) << row.what;
  }
}

// The parents come nearest first, without the folder itself, and end with the root. A trailing
// backslash changes nothing, a bare drive has no parents, and forward-slash paths work the same
// way.
TEST(FolderSecurity, ParentsUpToTheDrive) {
  EXPECT_EQ(talvex::parentFoldersOf("C:\\Program Files\\TALVEX"), (QStringList{"C:\\Program Files", "C:\\"}));
  EXPECT_EQ(talvex::parentFoldersOf("C:\\Program Files\\TALVEX\\"), (QStringList{"C:\\Program Files", "C:\\"}));
  EXPECT_EQ(talvex::parentFoldersOf("D:\\"), QStringList());
  EXPECT_EQ(talvex::parentFoldersOf("/opt/talvex"), (QStringList{"/opt", "/"}));
}

// A temporary program folder with an empty service executable in it, and a controller that
// believes it runs from there. Declare it before the controller in a test, so that the folder
// still exists while the controller is used.
struct Installable {
  Installable() {
    EXPECT_TRUE(folder.isValid());
    // Opening for writing is enough to create the file, and the QFile closes it at the end of the
    // constructor.
    QFile exe(folder.filePath(QStringLiteral("TALVEX.WhatsAppService.exe")));
    EXPECT_TRUE(exe.open(QIODevice::WriteOnly));
  }
  // The controller uses the runner of the fake passed in, so the fake must outlive it.
  WindowsServiceController controller(ScriptedRunner& fake, std::vector<AccessEntry> entries) {
    ServiceControlSystem system;
    // The entries are captured by value because the callback outlives this call. The same list is
    // returned for whatever path is asked about, parents included.
    system.folderAccess = [entries](const QString&) { return FolderAccess{true, false, entries}; };
    return WindowsServiceController(fake.runner(), folder.filePath(QStringLiteral("talvex_manager.exe")), system);
  }
  QTemporaryDir folder;
};

// Windows answers 1060 for a service that does not exist and 1056 for one that is already running.
// The bridge therefore needs nothing and WhatsApp would have to be registered, which the Modify
// entry for Authenticated Users must prevent.
TEST(FolderSecurity, NoServiceIsRegisteredFromAFolderOrdinaryUsersCanChange) {
  Installable install;
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe != QLatin1String("sc.exe")) return ProcessResult{};
    return ProcessResult{.exitCode = args.value(1) == talvex::windowsNames::kWhatsAppService ? 1060 : 1056};
  });
  auto controller = install.controller(fake, kDriveRootChild);
  const ServiceControlResult result = runTask(controller.start());
  // Compared as text because the message contains the temporary folder's path, which differs from
  // run to run.
  EXPECT_EQ(result.toString().toStdString(),
            ServiceControlResult({false,
                                  "Could not start services: Not registered (TALVEX WhatsApp Service): "
                                  "Authenticated Users can change the files in " +
                                      install.folder.path() +
                                      ", and a service runs with full system rights. Install the services under "
                                      "Program Files and try again."})
                .toString()
                .toStdString());
  // The two calls are the sc.exe starts, one per service. Any further call would mean an elevated
  // command was launched despite the refusal.
  EXPECT_EQ(fake.calls().size(), 2) << "the elevated registration ran";
}

// Here the bridge answers 5, access denied, so it is registered and only lacks rights, while
// WhatsApp is again unregistered. The folder check must block the registration alone and not the
// start of the bridge.
TEST(FolderSecurity, ServicesNeedingOnlyRightsAreStillStartedElevated) {
  Installable install;
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe != QLatin1String("sc.exe")) return ProcessResult{};
    return ProcessResult{.exitCode = args.value(1) == talvex::windowsNames::kWhatsAppService ? 1060 : 5};
  });
  auto controller = install.controller(fake, kDriveRootChild);
  const ServiceControlResult result = runTask(controller.start());
  // The result is still a failure, since WhatsApp was neither registered nor started.
  EXPECT_FALSE(result.success);
  // Filtering by the companion program separates elevated launches from the sc.exe calls. The size
  // is asserted first because the next line reads element 0.
  const auto elevated = fake.callsTo(talvex::companionProgramIn(install.folder.path()));
  ASSERT_EQ(elevated.size(), 1);
  EXPECT_EQ(elevated[0].arguments, (QStringList{"elevated", "services", "start", "bridge"}));
}

// The exit codes match those of the refused registration, and only the access list differs, so the
// opposite outcome comes from the folder's permissions alone.
TEST(FolderSecurity, ASafeFolderIsRegisteredAsBefore) {
  Installable install;
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe != QLatin1String("sc.exe")) return ProcessResult{};
    return ProcessResult{.exitCode = args.value(1) == talvex::windowsNames::kWhatsAppService ? 1060 : 1056};
  });
  auto controller = install.controller(fake, kProgramFiles);
  EXPECT_EQ(runTask(controller.start()), (ServiceControlResult{true, "Services installed and started."}));
  const auto elevated = fake.callsTo(talvex::companionProgramIn(install.folder.path()));
  ASSERT_EQ(elevated.size(), 1);
  // The name appears twice because the first whatsapp belongs to --register and the second is the
  // service to start. The bridge is absent since 1056 showed it already running.
  EXPECT_EQ(elevated[0].arguments,
            (QStringList{"elevated", "services", "start", "--register", "whatsapp", "whatsapp"}));
}

}  // namespace
