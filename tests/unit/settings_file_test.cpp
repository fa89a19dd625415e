// saveLocalSettings and listSystemPrinters: the file's bytes, where it goes, and the printer query.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/http/bridge_api_service.h"
#include "support/files.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"

using talvex::BridgeApiConfig;
using talvex::BridgeApiService;
using talvex::BridgeSettings;
using talvex::BridgeSettingsInit;
using talvex::ProcessResult;
using talvex::SettingsFileEnvironment;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// Checks the exact bytes a save writes, which of three candidate paths receives them, and how
// printer names are read from a PowerShell query. The SettingsFile tests arrange files, folders
// and permissions inside a sandbox, save with an environment pointing there, then compare the
// candidate that should hold the document with defaultDocument and look for strays at the others.
// PrinterTable hands the service canned process results through a scripted runner, so the names
// depend only on the table.
const QString kFile = QStringLiteral("appsettings.terminal.json");

// What a save of the defaults writes. The committed copy holds the key a default build ships with; a build
// given another key writes that one instead.
std::string defaultDocument() {
  QByteArray golden = talvex::test::dataFile("settings/defaults.json");
  // The property name is part of the pattern, so only that pair can change. The key goes in
  // without JSON escaping, so this works for keys that need none.
  golden.replace("\"RegistrationKey\": \"VOLTRA-DESKLINK-PRG-4187\"",
                 "\"RegistrationKey\": \"" + BridgeSettings::defaultRegistrationKey().toUtf8() + "\"");
  return golden.toStdString();
}

TEST(SettingsDocument, DefaultRecordByteExact) {
  EXPECT_EQ(BridgeApiService::_settingsDocument(BridgeSettings()).toStdString(), defaultDocument());
}

TEST(SettingsDocument, EscapesOnlyWhatJsonNeeds) {
  // JSON demands escapes for the quote, the backslash and control characters below U+0020, hence
  // U+0001 and U+001F in the footer. U+007F, the slash in the key, the accented and Arabic letters
  // and the emoji lie outside that set and would reveal over-escaping.
  const BridgeSettings settings(BridgeSettingsInit{
      .printerName = QString::fromUtf8("Kassendrucker M\u00fcller"),
      .driverMode = QStringLiteral("EscPos"),
      .layoutMode = QStringLiteral("Custom"),
      .charsPerLine = 42,
      .printWidthDots = 512,
      .registrationKey = QStringLiteral("K/1"),
      .extraAllowedOrigins = QStringList{"https://a.example", "http://localhost:5173"},
      .showLogo = false,
      .showLineNumbers = true,
      .discountDisplay = QStringLiteral("ITEM_LINE"),
      .footerText = QString::fromUtf8(
          "Say \"hi\" \\ bye\nline\ttab\r\u0001\u001f\u007f \u00e7a \u0645\u0631\u062d\u0628\u0627 \U0001F600"),
  });
  const std::string expected = talvex::test::dataFile("settings/escaped-text.json").toStdString();
  EXPECT_EQ(BridgeApiService::_settingsDocument(settings).toStdString(), expected);
}

// ---- where the file goes ----

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sandbox_.isValid()); }
  void TearDown() override {
    // An immutable file cannot be deleted even by root, so the flag has to go before the sandbox
    // member is destroyed. TearDown also runs after a skipped or failed test body.
    for (const QString& path : immutable_) QProcess::execute("chattr", {"-i", path});
  }

  QString path(const QString& relative) const { return sandbox_.path(relative); }
  SettingsFileEnvironment env(std::optional<QString> programData) const {
    EXPECT_TRUE(sandbox_.makeProgramFolders());
    return sandbox_.environmentWith(std::move(programData));
  }
  QString first() const { return sandbox_.settingsPath(); }
  QString second() const { return path("app/" + kFile); }
  QString third() const { return path("cwd/" + kFile); }
  static QByteArray read(const QString& file) { return talvex::test::readFile(file); }
  // A path no write can replace: a folder stands where the file should be.
  static void block(const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }

  talvex::test::SettingsSandbox sandbox_;
  QStringList immutable_;
};

TEST_F(SettingsFile, FirstCandidateIsTheProgramDataFolderCreatedOnDemand) {
  EXPECT_TRUE(BridgeApiService::_saveSettingsFile(BridgeSettings(), env(path("pd"))));
  EXPECT_EQ(read(first()).toStdString(), defaultDocument());
  EXPECT_FALSE(QFile::exists(second()));
  EXPECT_FALSE(QFile::exists(third()));
  // No temporary files left behind beside it.
  EXPECT_EQ(QDir(path("pd/TALVEX Terminal Bridge")).entryList(QDir::Files | QDir::Hidden), QStringList{kFile});
}

TEST_F(SettingsFile, CandidatesInOrder) {
  struct Row {
    const char* name;
    int blocked;    // how many of the candidates, from the first, refuse writing
    int writtenAt;  // 1..3, or 0 for none
  };
  const Row rows[] = {{"first refuses", 1, 2}, {"two refuse", 2, 3}, {"all refuse", 3, 0}};
  for (const Row& row : rows) {
    // After the swap the used sandbox sits in fresh and is dropped at the end of the pass, so no
    // row sees folders left by the one before.
    talvex::test::SettingsSandbox fresh;
    sandbox_.swap(fresh);
    const QStringList candidates{first(), second(), third()};
    for (int i = 0; i < row.blocked; ++i) block(candidates[i]);
    EXPECT_EQ(BridgeApiService::_saveSettingsFile(BridgeSettings(), env(path("pd"))), row.writtenAt != 0) << row.name;
    for (int i = 0; i < 3; ++i) {
      // writtenAt counts from 1 and i from 0. For "first refuses" (1, 2), i = 0 is passed over
      // because the blocking folder counts as existing, i = 1 must hold the document and i = 2
      // must be absent. For "all refuse" no index meets either condition, so only the return value
      // is checked.
      if (i + 1 == row.writtenAt) {
        EXPECT_EQ(read(candidates[i]).toStdString(), defaultDocument()) << row.name;
      } else if (i >= row.blocked) {
        EXPECT_FALSE(QFile::exists(candidates[i])) << row.name << " candidate " << i + 1;
      }
    }
  }
}

TEST_F(SettingsFile, FolderThatCannotBeCreatedFailsAtOnce) {
  QFile plain(path("plain-file"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // A regular file stands where the ProgramData folder should be, so no folder can be made below
  // it. Unlike a refused file, this ends the save: the second and third candidates get nothing.
  EXPECT_FALSE(BridgeApiService::_saveSettingsFile(BridgeSettings(), env(path("plain-file"))));
  EXPECT_FALSE(QFile::exists(second()));
  EXPECT_FALSE(QFile::exists(third()));
}

TEST_F(SettingsFile, ExistingFileIsReplacedWhole) {
  ASSERT_TRUE(QDir().mkpath(path("pd/TALVEX Terminal Bridge")));
  QFile old(first());
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // The foreign keys would survive a merge, and the 4096 spaces would show through a write that
  // did not truncate.
  old.write("{\"Other\": {\"Key\": 1}, \"Printing\": {\"PrinterName\": \"old\", \"Extra\": true}}\n" +
            QByteArray(4096, ' '));
  old.close();
  EXPECT_TRUE(BridgeApiService::_saveSettingsFile(BridgeSettings(), env(path("pd"))));
  EXPECT_EQ(read(first()).toStdString(), defaultDocument());
}

TEST_F(SettingsFile, ReadOnlyTargetIsLeftUntouched) {
  ASSERT_TRUE(QDir().mkpath(path("pd/TALVEX Terminal Bridge")));
  const QByteArray before = "{\"keep\": true}";
  QFile target(first());
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write(before);
  target.close();
  if (geteuid() == 0) {
    // Permission bits do not bind root; the immutable flag does.
    if (QProcess::execute("chattr", {"+i", first()}) != 0) GTEST_SKIP() << "no chattr on this file system";
    immutable_ << first();
  } else {
    // The folder stays writable, so the system would allow a rename over the target; the save has
    // to respect the file's own bits.
    ASSERT_TRUE(target.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  }
  // Still true, because the second candidate takes the document; the result says that something
  // was saved, not where.
  EXPECT_TRUE(BridgeApiService::_saveSettingsFile(BridgeSettings(), env(path("pd"))));
  EXPECT_EQ(read(first()), before);
  EXPECT_EQ(read(second()).toStdString(), defaultDocument());
}

// Runs `save` with the rights of an ordinary user, which permission bits bind (root they do not): in a child
// process that drops to "nobody" when the tests run as root. Nothing when the child could not do so.
template <typename Save>
std::optional<bool> savedWithoutRoot(Save save) {
  if (geteuid() != 0) return save();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The groups go first, since after setuid the process no longer has the right to change them.
    // Exit code 3 lies outside the two answers below, so the parent can tell this failure from a
    // failed save.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // _exit ends the child without running destructors or exit handlers inherited from the parent,
    // which could remove the sandbox the parent still needs.
    _exit(save() ? 0 : 1);
  }
  int status = 0;
  // Codes above 1 and death by a signal both mean no answer, which is kept apart from false.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

TEST_F(SettingsFile, WritableTargetInAFolderClosedToNewFilesIsWrittenInPlace) {
  const SettingsFileEnvironment environment = env(path("pd"));
  const QString folder = path("pd/TALVEX Terminal Bridge");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile target(first());
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("{\"installer\": true}" + QByteArray(8192, ' '));
  target.close();
  using P = QFile::Permission;
  const QFile::Permissions readable = P::ReadOwner | P::ReadGroup | P::ReadOther;
  const QFile::Permissions writable = P::WriteOwner | P::WriteGroup | P::WriteOther;
  const QFile::Permissions enterable = P::ExeOwner | P::ExeGroup | P::ExeOther;
  const QFile::Permissions open = readable | writable | enterable;
  const QFile::Permissions closed = readable | enterable;
  // Only the file may be written; no folder takes a new file.
  ASSERT_TRUE(QFile::setPermissions(first(), readable | writable));
  for (const QString& dir : {sandbox_.path(), path("pd")})
    ASSERT_TRUE(QFile::setPermissions(dir, closed | P::WriteOwner));
  // With its folder closed no temporary file can be made beside the target, so only writing into
  // the file itself can succeed. The other two folders are closed as well, so a fallback would
  // return false.
  for (const QString& dir : {folder, path("app"), path("cwd")}) ASSERT_TRUE(QFile::setPermissions(dir, closed));

  const std::optional<bool> saved =
      savedWithoutRoot([&] { return BridgeApiService::_saveSettingsFile(BridgeSettings(), environment); });
  // Reopened before the ASSERT below, which could otherwise leave the test early with folders that
  // an ordinary user cannot empty.
  for (const QString& dir : {folder, path("app"), path("cwd")}) QFile::setPermissions(dir, open);

  ASSERT_TRUE(saved.has_value()) << "could not run without root's rights";
  EXPECT_TRUE(*saved);
  EXPECT_EQ(read(first()).toStdString(), defaultDocument());
  EXPECT_FALSE(QFile::exists(second()));
  EXPECT_FALSE(QFile::exists(third()));
}

TEST_F(SettingsFile, WithoutProgramDataTheUsersDataFolderIsUsed) {
#ifndef Q_OS_WIN
  // Test mode redirects the standard locations away from the user's real data folder. It must be
  // on before the lookup and during the save, so that both arrive at the same folder, and it is
  // process-wide, hence the reset at the end.
  QStandardPaths::setTestModeEnabled(true);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = base + "/TALVEX Terminal Bridge";
  QDir(folder).removeRecursively();
  EXPECT_TRUE(BridgeApiService::_saveSettingsFile(BridgeSettings(), env(std::nullopt)));
  EXPECT_EQ(read(folder + "/" + kFile).toStdString(), defaultDocument());
  QDir(folder).removeRecursively();
  QStandardPaths::setTestModeEnabled(false);
#endif
}

TEST_F(SettingsFile, SaveLocalSettingsUsesTheConfiguredEnvironment) {
  BridgeApiConfig config;
  config.settingsEnvironment = env(path("pd"));
  BridgeApiService api(config);
  const BridgeSettings settings(BridgeSettingsInit{.footerText = QStringLiteral("Danke")});
  EXPECT_TRUE(runTask(api.saveLocalSettings(settings)));
  EXPECT_EQ(read(first()), BridgeApiService::_settingsDocument(settings));
}

// ---- printers ----

struct PrinterCase {
  const char* name;
  // In order: exit code, output, error output, and the reason the process could not start.
  // CannotStart carries exit code 0, so success needs both a zero code and no such reason.
  ProcessResult result;
  QStringList expected;
};

const QStringList kFallback{"POS-80C", "XP-80C", "EPSON TM-T20III", "Generic / Text Only"};

class PrinterTable : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterTable, Parses) {
  const PrinterCase& c = GetParam();
  ScriptedRunner fake([&](const QString&, const QStringList&) { return c.result; });
  BridgeApiConfig config;
  config.runner = fake.runner();
  BridgeApiService api(config);
  EXPECT_EQ(runTask(api.listSystemPrinters()), c.expected);
  // One call even when the query fails: there is no retry. The ASSERT also guards the index below.
  ASSERT_EQ(fake.calls().size(), 1);
  EXPECT_EQ(fake.calls()[0].executable, QStringLiteral("powershell"));
  EXPECT_EQ(fake.calls()[0].arguments,
            (QStringList{"-NoProfile", "-Command",
                         "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false); "
                         "Get-Printer | Select-Object -ExpandProperty Name"}));
}

// Output is split into lines, each trimmed, and blank ones dropped. "\t A  B " becomes "A  B" with
// its inner spaces kept, and the second "A" stays, so order and repeats survive. If no name is
// left, the fallback list is returned.
INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterTable,
    ::testing::Values(PrinterCase{"CrlfTrailing",
                                  {0, "POS-80C\r\nMicrosoft Print to PDF\r\n", {}, {}},
                                  {"POS-80C", "Microsoft Print to PDF"}},
                      PrinterCase{"TrimKeepOrderAndRepeats",
                                  {0, "  EPSON TM-T20III \n\nA\r\n\t A  B \nA", {}, {}},
                                  {"EPSON TM-T20III", "A", "A  B", "A"}},
                      PrinterCase{"EmptyOutput", {0, "", {}, {}}, kFallback},
                      PrinterCase{"BlankLinesOnly", {0, "\r\n  \r\n\n", {}, {}}, kFallback},
                      PrinterCase{"NonZeroExitIgnoresNames", {1, "POS-80C\r\n", "Get-Printer: denied", {}}, kFallback},
                      PrinterCase{"CannotStart", {0, {}, {}, QString("No such file or directory")}, kFallback}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
