// Whether ordinary users could change what a service registered from a folder would run, judged from the
// folder's access list.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include "services/folder_security.h"
#include "services/windows_service_controller.h"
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
constexpr quint32 kModify = 0x001301BF;       // Modify: read, write, execute, delete
constexpr quint32 kReadExecute = 0x001200A9;  // RX
constexpr quint32 kAppendOnly = 0x00000004;   // "create folders / append data"
constexpr quint32 kWriteDacOnly = 0x00040000;
constexpr quint32 kGenericAll = 0x10000000;
constexpr quint32 kGenericWrite = 0x40000000;
constexpr quint32 kWriteData = 0x00000002;
const QString kSystem = QStringLiteral("S-1-5-18");
const QString kAdmins = QStringLiteral("S-1-5-32-544");
const QString kUsers = QStringLiteral("S-1-5-32-545");
const QString kAuthenticated = QStringLiteral("S-1-5-11");
const QString kEveryone = QStringLiteral("S-1-1-0");
const QString kInteractive = QStringLiteral("S-1-5-4");
const QString kCreatorOwner = QStringLiteral("S-1-3-0");
const QString kSomeUser = QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001");

AccessEntry allow(const QString& sid, quint32 mask, bool inheritOnly = false) { return {true, sid, mask, inheritOnly}; }
AccessEntry deny(const QString& sid, quint32 mask) { return {false, sid, mask, false}; }

// The entries of folders as Windows leaves them.
const std::vector<AccessEntry> kProgramFiles{allow(kSystem, kFullControl), allow(kAdmins, kFullControl),
                                             allow(kUsers, kReadExecute), allow(kCreatorOwner, kGenericAll, true)};
const std::vector<AccessEntry> kDriveRootChild{allow(kAdmins, kFullControl), allow(kSystem, kFullControl),
                                               allow(kUsers, kReadExecute), allow(kAuthenticated, kModify)};

TEST(FolderSecurity, DecidesWhoBesidesAdministratorsMayChangeTheFolder) {
  struct Row {
    const char* what;
    FolderAccess access;
    std::optional<QString> writer;
  } rows[] = {
      {"Program Files", {true, false, kProgramFiles}, std::nullopt},
      {"a folder under C:\\ inheriting Authenticated Users: Modify", {true, false, kDriveRootChild},
       QStringLiteral("Authenticated Users")},
      {"Everyone full control", {true, false, {allow(kAdmins, kFullControl), allow(kEveryone, kFullControl)}},
       QStringLiteral("Everyone")},
      {"INTERACTIVE may append (create subfolders)", {true, false, {allow(kInteractive, kAppendOnly)}},
       QStringLiteral("INTERACTIVE")},
      {"Users may change the permissions", {true, false, {allow(kUsers, kReadExecute | kWriteDacOnly)}},
       QStringLiteral("Users")},
      {"generic write", {true, false, {allow(kUsers, kGenericWrite)}}, QStringLiteral("Users")},
      {"only for what is created inside (inherit-only)", {true, false, {allow(kUsers, kModify, true)}}, std::nullopt},
      {"a deny first wins over a later allow", {true, false, {deny(kEveryone, kModify), allow(kUsers, kModify)}},
       std::nullopt},
      {"a deny of writing only leaves delete allowed",
       {true, false, {deny(kEveryone, kWriteData | kAppendOnly), allow(kUsers, kModify)}}, QStringLiteral("Users")},
      {"an allow before a deny already grants", {true, false, {allow(kUsers, kModify), deny(kUsers, kModify)}},
       QStringLiteral("Users")},
      {"a named user and CREATOR OWNER are not ordinary groups",
       {true, false, {allow(kSomeUser, kFullControl), allow(kCreatorOwner, kFullControl)}}, std::nullopt},
      {"SIDs compare without case", {true, false, {allow(QStringLiteral("s-1-5-11"), kModify)}},
       QStringLiteral("Authenticated Users")},
      {"no access list at all", {true, true, {}}, QStringLiteral("Everyone")},
      {"an empty list: nobody", {true, false, {}}, std::nullopt},
      {"unreadable", {false, false, {}}, QStringLiteral("possibly anyone (its permissions could not be read)")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(talvex::nonAdministratorWriter(row.access), row.writer) << row.what;
  }
}

struct Installable {
  Installable() {
    EXPECT_TRUE(folder.isValid());
    QFile exe(folder.filePath(QStringLiteral("TALVEX.WhatsAppService.exe")));
    EXPECT_TRUE(exe.open(QIODevice::WriteOnly));
  }
  WindowsServiceController controller(ScriptedRunner& fake, std::vector<AccessEntry> entries) {
    ServiceControlSystem system;
    system.folderAccess = [entries](const QString&) { return FolderAccess{true, false, entries}; };
    return WindowsServiceController(fake.runner(), folder.filePath(QStringLiteral("talvex_manager.exe")), system);
  }
  QTemporaryDir folder;
};

TEST(FolderSecurity, NoServiceIsRegisteredFromAFolderOrdinaryUsersCanChange) {
  Installable install;
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe != QLatin1String("sc.exe")) return ProcessResult{};
    return ProcessResult{.exitCode = args.value(1) == QLatin1String("TALVEX WhatsApp Service") ? 1060 : 1056};
  });
  auto controller = install.controller(fake, kDriveRootChild);
  const ServiceControlResult result = runTask(controller.start());
  EXPECT_EQ(result.toString().toStdString(),
            ServiceControlResult({false, "Could not start services: Not registered (TALVEX WhatsApp Service): "
                                         "Authenticated Users can change the files in " + install.folder.path() +
                                         ", and a service runs with full system rights. Install the services under "
                                         "Program Files and try again."})
                .toString()
                .toStdString());
  EXPECT_EQ(fake.calls().size(), 2) << "the elevated registration ran";
}

TEST(FolderSecurity, ServicesNeedingOnlyRightsAreStillStartedElevated) {
  Installable install;
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe != QLatin1String("sc.exe")) return ProcessResult{};
    return ProcessResult{.exitCode = args.value(1) == QLatin1String("TALVEX WhatsApp Service") ? 1060 : 5};
  });
  auto controller = install.controller(fake, kDriveRootChild);
  const ServiceControlResult result = runTask(controller.start());
  EXPECT_FALSE(result.success);
  const auto elevated = fake.callsTo(talvex::companionProgramIn(install.folder.path()));
  ASSERT_EQ(elevated.size(), 1);
  EXPECT_EQ(elevated[0].arguments, (QStringList{"elevated", "services", "start", "bridge"}));
}

TEST(FolderSecurity, ASafeFolderIsRegisteredAsBefore) {
  Installable install;
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe != QLatin1String("sc.exe")) return ProcessResult{};
    return ProcessResult{.exitCode = args.value(1) == QLatin1String("TALVEX WhatsApp Service") ? 1060 : 1056};
  });
  auto controller = install.controller(fake, kProgramFiles);
  EXPECT_EQ(runTask(controller.start()), (ServiceControlResult{true, "Services installed and started."}));
  const auto elevated = fake.callsTo(talvex::companionProgramIn(install.folder.path()));
  ASSERT_EQ(elevated.size(), 1);
  EXPECT_EQ(elevated[0].arguments, (QStringList{"elevated", "services", "start", "--register", "whatsapp", "whatsapp"}));
}

}  // namespace
