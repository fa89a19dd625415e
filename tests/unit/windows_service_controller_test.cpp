#include "services/windows_service_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <set>

#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::ProcessResult;
using talvex::ServiceAction;
using talvex::ServiceControlResult;
using talvex::WindowsServiceController;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// The fakes tell the two services apart by comparing an argument with these names, and the same
// spelling appears again inside the script blocks below, so a rename has to reach both places.
const QString kBridge = QStringLiteral("TALVEX Terminal Bridge");
const QString kWhatsApp = QStringLiteral("TALVEX WhatsApp Service");
const QString kBridgeExe = QStringLiteral("TALVEX.TerminalBridge.exe");
const QString kWhatsAppExe = QStringLiteral("TALVEX.WhatsAppService.exe");
// The complete message expected when the bridge is neither registered nor installable. It replaces
// the usual "Could not start services: ..." form instead of being appended to it.
const QString kBridgeMissing =
    QStringLiteral("The \"TALVEX Terminal Bridge\" service is not installed. Please re-run the installer.");

// An empty fourth member marks a process that did run, so its exit code is meaningful.
ProcessResult exitWith(int code, QString out = {}, QString err = {}) { return {code, out, err, std::nullopt}; }
// The error text goes in the fourth member while the exit code stays 0. Code that looked at the
// exit code alone would take this result for a success, which is what the cannot-start cases guard
// against.
ProcessResult cannotStart(QString text) { return {0, {}, {}, text}; }

// Pulls the script back out of the outer PowerShell command text.
QString decodeOuterCommand(const QString& command) {
  // The marker includes the opening quote of the last argument, so the payload begins right after
  // it.
  const QString head = QStringLiteral("'-EncodedCommand','");
  const qsizetype from = command.indexOf(head);
  // Searched from the end, and it includes the closing quote, so the slice between the two markers
  // is pure base64.
  const qsizetype to = command.lastIndexOf(QStringLiteral("' } catch { exit 1223 }"));
  // Returning a readable text instead of an empty string makes the later comparison fail with a
  // hint about what went wrong.
  if (from < 0 || to < 0) return QStringLiteral("<no encoded command>");
  const QByteArray bytes = QByteArray::fromBase64(command.mid(from + head.size(), to - from - head.size()).toLatin1());
  // The payload is UTF-16 in little-endian order, two bytes per code unit, hence the halved size.
  // Reading the bytes directly as char16_t relies on a little-endian host.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The two registration blocks, line for line as PowerShell must receive them.
const char* kBridgeBlock =
    "$bExe = Join-Path $appDir \"TALVEX.TerminalBridge.exe\";\n"
    "if (Test-Path -LiteralPath $bExe) {\n"
    "  $bPath = \"`\"$bExe`\"\";\n"
    "  if (-not (Get-Service -Name \"TALVEX Terminal Bridge\" -ErrorAction SilentlyContinue)) {\n"
    "    New-Service -Name \"TALVEX Terminal Bridge\" -BinaryPathName $bPath -DisplayName \"TALVEX Terminal Bridge\" "
    "-StartupType Automatic;\n"
    "  } else {\n"
    "    & \"$env:SystemRoot\\System32\\sc.exe\" config \"TALVEX Terminal Bridge\" binPath= $bPath start= auto "
    "DisplayName= \"TALVEX Terminal Bridge\";\n"
    "  }\n"
    "}\n";

// Uses $wExe and $wPath where the bridge block uses $bExe and $bPath, so both blocks can stand in
// one script. The escaped quotes put literal quotation marks around the registered path, which a
// folder such as "Program Files" needs. The space after "binPath=" and "start=" belongs to
// sc.exe's syntax: option and value are separate arguments.
const char* kWhatsAppBlock =
    "$wExe = Join-Path $appDir \"TALVEX.WhatsAppService.exe\";\n"
    "if (Test-Path -LiteralPath $wExe) {\n"
    "  $wPath = \"`\"$wExe`\"\";\n"
    "  if (-not (Get-Service -Name \"TALVEX WhatsApp Service\" -ErrorAction SilentlyContinue)) {\n"
    "    New-Service -Name \"TALVEX WhatsApp Service\" -BinaryPathName $wPath -DisplayName \"TALVEX WhatsApp "
    "Service\" -StartupType Automatic;\n"
    "  } else {\n"
    "    & \"$env:SystemRoot\\System32\\sc.exe\" config \"TALVEX WhatsApp Service\" binPath= $wPath start= auto "
    "DisplayName= \"TALVEX WhatsApp Service\";\n"
    "  }\n"
    "}\n";

// One row of the apply table: what sc.exe answers for each service, what lies in the application
// folder, how the elevated run ends, and the result that must come out. The two elevated fields go
// together: a row without an exit code leaves the script empty, because the script is only
// compared when a run is expected.
struct ApplyCase {
  // Becomes the suffix of the generated test name, so it has to be unique and made of letters and
  // digits.
  const char* name;
  ServiceAction action;
  ProcessResult bridge;
  ProcessResult whatsApp;
  std::set<QString> exesPresent;  // executables lying in the application folder
  // When false the controller is given an empty executable path and so has no folder to search,
  // even if exesPresent put files on disk.
  bool appDirKnown;
  std::optional<int> elevatedExit;  // nullopt: the elevated run must not happen
  bool success;
  QString message;
  // Left out here is the "$ErrorActionPreference" line, which the test body adds to every
  // expectation.
  QString elevatedScript;  // the elevated script after its first line, when it runs; @DIR@ = the app folder
};

class ApplyTable : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTable, SortsExitCodesIntoOneResult) {
  const ApplyCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Empty files are enough, because the controller is expected to look only at whether an
  // executable exists, not at its content.
  for (const QString& exe : c.exesPresent) {
    QFile f(folder.filePath(exe));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ScriptedRunner fake([&](const QString& exe, const QStringList& args) {
    // For sc.exe the arguments are the verb and then the service name. QStringList::value gives an
    // empty string when the index is out of range, so a malformed call gets the second service's
    // answer here and is caught by the argument checks below instead of crashing.
    if (exe == QLatin1String("sc.exe")) return args.value(1) == kBridge ? c.bridge : c.whatsApp;
    // A row that forbids elevation still gets an answer of 0 if the controller elevates anyway.
    // The call count further down then reports the mistake.
    return exitWith(c.elevatedExit.value_or(0));
  });
  // The named program is never created. Only its folder matters, since that is where the service
  // executables are looked for.
  const QString exePath = c.appDirKnown ? folder.filePath(QStringLiteral("talvex_manager")) : QString();
  WindowsServiceController controller(fake.runner(), exePath);

  const ServiceControlResult result = runTask(controller._apply(c.action));

  EXPECT_EQ(result.success, c.success);
  EXPECT_EQ(result.message.toStdString(), c.message.toStdString());

  const QString verb = c.action == ServiceAction::start ? QStringLiteral("start") : QStringLiteral("stop");
  // Both services must be asked, bridge first, whatever the first answer was. With 1060 or 1053
  // for the bridge, the WhatsApp service still gets its own sc.exe call.
  const auto sc = fake.callsTo(QStringLiteral("sc.exe"));
  // Has to be an ASSERT: the next lines index into the list and would read past its end if a call
  // were missing.
  ASSERT_EQ(sc.size(), 2);
  EXPECT_EQ(sc[0].arguments, (QStringList{verb, kBridge}));
  EXPECT_EQ(sc[1].arguments, (QStringList{verb, kWhatsApp}));

  const auto ps = fake.callsTo(QStringLiteral("powershell.exe"));
  // At most one elevated run per action, even when both services need it, so the user faces a
  // single permission prompt.
  ASSERT_EQ(ps.size(), c.elevatedExit ? 1 : 0);
  if (c.elevatedExit) {
    // The arguments are -NoProfile, -Command and the command text, so index 2 holds the text to
    // decode.
    ASSERT_EQ(ps[0].arguments.size(), 3);
    const QString script = decodeOuterCommand(ps[0].arguments[2]);
    // The temporary folder differs on each run, so rows write @DIR@ and the real path is put in
    // here. The row is const, hence the copy before replace, which edits in place.
    const QString expected = QStringLiteral("$ErrorActionPreference = \"Stop\";\n") +
                             QString(c.elevatedScript).replace(QStringLiteral("@DIR@"), folder.path());
    EXPECT_EQ(script.toStdString(), expected.toStdString());
  }
}

// Both names go into one Start-Service call, separated by a comma without a space.
const QString kStartBoth = QStringLiteral("Start-Service -Name 'TALVEX Terminal Bridge','TALVEX WhatsApp Service'");

// The rules the rows pin down: 1056 is a success only for start, 1062 only for stop. Code 5 asks
// for elevation. Code 1060 means installable if the action is start and the executable is in the
// known folder, otherwise not installed. A missing WhatsApp service is merely noted in a success
// message, while a missing bridge overrides every other outcome. Example: bridge 1060 with its
// executable present and WhatsApp 5 give one elevated run naming WhatsApp first, then the bridge,
// because denied services precede installable ones.
INSTANTIATE_TEST_SUITE_P(
    Controller, ApplyTable,
    ::testing::Values(
        ApplyCase{"StartBothRunning", ServiceAction::start, exitWith(1056), exitWith(1056), {}, true, {}, true,
                  "Services started.", {}},
        ApplyCase{"StopBothStopped", ServiceAction::stop, exitWith(1062), exitWith(1062), {}, true, {}, true,
                  "Services stopped.", {}},
        ApplyCase{"StartPlain", ServiceAction::start, exitWith(0), exitWith(0), {}, true, {}, true,
                  "Services started.", {}},
        ApplyCase{"AlreadyRunningIsNotSpecialWhenStopping", ServiceAction::stop, exitWith(1056), exitWith(0), {},
                  true, {}, false, "Could not stop services: TALVEX Terminal Bridge: exit code 1056", {}},
        ApplyCase{"NotStartedIsNotSpecialWhenStarting", ServiceAction::start, exitWith(0), exitWith(1062), {}, true,
                  {}, false, "Could not start services: TALVEX WhatsApp Service: exit code 1062", {}},
        ApplyCase{"AccessDeniedElevatedSucceeds", ServiceAction::start, exitWith(5), exitWith(5), {}, true, 0, true,
                  "Services started.", kStartBoth},
        ApplyCase{"AccessDeniedElevatedFails", ServiceAction::start, exitWith(5), exitWith(5), {}, true, 1, false,
                  "Could not start services: Administrator permission was denied or the elevated command failed "
                  "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).",
                  kStartBoth},
        ApplyCase{"StopAccessDenied", ServiceAction::stop, exitWith(0), exitWith(5), {}, true, 0, true,
                  "Services stopped.", "Stop-Service -Force -Name 'TALVEX WhatsApp Service'"},
        ApplyCase{"WhatsAppInstallable", ServiceAction::start, exitWith(1056), exitWith(1060), {kWhatsAppExe}, true,
                  0, true, "Services installed and started.",
                  QStringLiteral("$appDir = '@DIR@';\n") + kWhatsAppBlock +
                      "Start-Service -Name 'TALVEX WhatsApp Service'"},
        ApplyCase{"BridgeInstallable", ServiceAction::start, exitWith(1060), exitWith(0), {kBridgeExe, kWhatsAppExe},
                  true, 0, true, "Services installed and started.",
                  QStringLiteral("$appDir = '@DIR@';\n") + kBridgeBlock + "Start-Service -Name 'TALVEX Terminal Bridge'"},
        ApplyCase{"BothInstallable", ServiceAction::start, exitWith(1060), exitWith(1060), {kBridgeExe, kWhatsAppExe},
                  true, 0, true, "Services installed and started.",
                  QStringLiteral("$appDir = '@DIR@';\n") + kBridgeBlock + kWhatsAppBlock +
                      "Start-Service -Name 'TALVEX Terminal Bridge','TALVEX WhatsApp Service'"},
        ApplyCase{"WhatsAppInstallableElevationDeclined", ServiceAction::start, exitWith(0), exitWith(1060),
                  {kWhatsAppExe}, true, 1223, false,
                  "Could not start services: Administrator permission was denied or the elevated command failed "
                  "(TALVEX WhatsApp Service).",
                  QStringLiteral("$appDir = '@DIR@';\n") + kWhatsAppBlock +
                      "Start-Service -Name 'TALVEX WhatsApp Service'"},
        ApplyCase{"ElevationListsDeniedBeforeInstallable", ServiceAction::start, exitWith(1060), exitWith(5),
                  {kBridgeExe}, true, 1, false,
                  "Could not start services: Administrator permission was denied or the elevated command failed "
                  "(TALVEX WhatsApp Service, TALVEX Terminal Bridge).",
                  QStringLiteral("$appDir = '@DIR@';\n") + kBridgeBlock +
                      "Start-Service -Name 'TALVEX WhatsApp Service','TALVEX Terminal Bridge'"},
        ApplyCase{"WhatsAppAbsent", ServiceAction::start, exitWith(0), exitWith(1060), {}, true, {}, true,
                  "Services started (not installed: TALVEX WhatsApp Service).", {}},
        ApplyCase{"WhatsAppAbsentWhenStopping", ServiceAction::stop, exitWith(0), exitWith(1060), {kWhatsAppExe},
                  true, {}, true, "Services stopped (not installed: TALVEX WhatsApp Service).", {}},
        ApplyCase{"NoAppFolderMeansNotInstalled", ServiceAction::start, exitWith(0), exitWith(1060), {kWhatsAppExe},
                  false, {}, true, "Services started (not installed: TALVEX WhatsApp Service).", {}},
        ApplyCase{"BridgeAbsent", ServiceAction::start, exitWith(1060), exitWith(0), {}, true, {}, false,
                  kBridgeMissing, {}},
        ApplyCase{"BridgeAbsentWinsOverElevatedWhatsApp", ServiceAction::start, exitWith(1060), exitWith(5), {}, true,
                  0, false, kBridgeMissing, "Start-Service -Name 'TALVEX WhatsApp Service'"},
        ApplyCase{"BridgeAbsentWinsOverFailures", ServiceAction::start, exitWith(1060), exitWith(1053, "boom"), {},
                  true, {}, false, kBridgeMissing, {}},
        ApplyCase{"BothAbsentWhenStopping", ServiceAction::stop, exitWith(1060), exitWith(1060), {}, true, {}, false,
                  kBridgeMissing, {}},
        ApplyCase{"DescribeStdoutOnly", ServiceAction::start, exitWith(1053, "  The service did not respond.\r\n"),
                  exitWith(0), {}, true, {}, false,
                  "Could not start services: TALVEX Terminal Bridge: The service did not respond. (exit code 1053)",
                  {}},
        ApplyCase{"DescribePrefersStderr", ServiceAction::stop, exitWith(1051, "out text", "\terr text\n"),
                  exitWith(1052), {}, true, {}, false,
                  "Could not stop services: TALVEX Terminal Bridge: err text (exit code 1051); "
                  "TALVEX WhatsApp Service: exit code 1052",
                  {}},
        ApplyCase{"ScCannotStart", ServiceAction::start, cannotStart("No such file or directory"),
                  cannotStart("No such file or directory"), {}, true, {}, false,
                  "Could not start services: TALVEX Terminal Bridge: No such file or directory; "
                  "TALVEX WhatsApp Service: No such file or directory",
                  {}},
        ApplyCase{"FailureAndElevationFailureTogether", ServiceAction::start, exitWith(1053, {}, "late"),
                  exitWith(5), {}, true, 1, false,
                  "Could not start services: TALVEX Terminal Bridge: late (exit code 1053); Administrator permission "
                  "was denied or the elevated command failed (TALVEX WhatsApp Service).",
                  "Start-Service -Name 'TALVEX WhatsApp Service'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Control flow reads exit codes only: sc.exe of a German Windows (its OEM text decoded) leads to the same
// outcomes, and English words in the text change nothing.
TEST(Controller, ExitCodesDecideWhateverTheLanguage) {
  // Imitates sc.exe output: a header with the code, a blank line, the localized text and a final
  // line break. For 1053 the expected message keeps the line breaks in the middle and loses only
  // the trailing one.
  const auto de = [](int code, const char* text) {
    return exitWith(code, QStringLiteral("[SC] StartService FEHLER %1:\r\n\r\n").arg(code) + QString::fromUtf8(text) + "\r\n");
  };
  // Each row pairs two sc.exe answers with the whole expected result. The last row reverses the
  // idea: failure words in the output of a process that exits with 0 must still give a success.
  struct Row {
    const char* name;
    ServiceAction action;
    ProcessResult bridge, whatsApp;
    ServiceControlResult result;
  } rows[] = {
      {"1056 twice", ServiceAction::start, de(1056, "Es wird bereits eine Instanz des Dienstes ausgeführt."),
       de(1056, "Es wird bereits eine Instanz des Dienstes ausgeführt."), {true, "Services started."}},
      {"1062 twice", ServiceAction::stop, de(1062, "Der Dienst wurde nicht gestartet."),
       de(1062, "Der Dienst wurde nicht gestartet."), {true, "Services stopped."}},
      {"5 twice, elevated", ServiceAction::start, de(5, "Zugriff verweigert"), de(5, "Zugriff verweigert"),
       {true, "Services started."}},
      {"1060 for the bridge", ServiceAction::start, de(1060, "Der angegebene Dienst ist kein installierter Dienst."),
       exitWith(0), {false, kBridgeMissing}},
      {"1053 shows the German text", ServiceAction::start,
       de(1053, "Der Dienst antwortete nicht rechtzeitig auf die Start- oder Steuerungsanforderung."), exitWith(0),
       {false, QString::fromUtf8("Could not start services: TALVEX Terminal Bridge: [SC] StartService FEHLER 1053:\r\n\r\n"
                                 "Der Dienst antwortete nicht rechtzeitig auf die Start- oder Steuerungsanforderung. "
                                 "(exit code 1053)")}},
      {"English failure words with exit code 0", ServiceAction::stop,
       exitWith(0, "[SC] ControlService FAILED 1051: Access is denied."), exitWith(0, {}, "ERROR"),
       {true, "Services stopped."}},
  };
  for (const Row& row : rows) {
    ScriptedRunner fake([&](const QString& exe, const QStringList& args) {
      if (exe == QLatin1String("sc.exe")) return args.value(1) == kBridge ? row.bridge : row.whatsApp;
      // Reached only by the elevated run, which succeeds here. That is why the row with 5 twice
      // ends in "Services started."
      return exitWith(0);
    });
    // The folder does not exist, so no executable can be found and 1060 has to end as not
    // installed instead of leading to an installation.
    WindowsServiceController controller(fake.runner(), QStringLiteral("/nonexistent/talvex/manager"));
    EXPECT_EQ(runTask(controller._apply(row.action)), row.result) << row.name;
  }
}

// cannotStart reports exit code 0, so this passes only if the start error is taken into account
// before the code. The message is the same one a declined prompt produces, and the text "not
// found" does not appear in it.
TEST(Controller, ElevatedRunThatCannotStartCountsAsDenied) {
  ScriptedRunner fake([](const QString& exe, const QStringList&) {
    return exe == QLatin1String("sc.exe") ? exitWith(5) : cannotStart("not found");
  });
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"));
  const auto result = runTask(controller.start());
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message.toStdString(),
            "Could not start services: Administrator permission was denied or the elevated command failed "
            "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).");
}

// An empty ProcessRunner has nothing to call, yet stop must still deliver an ordinary failed
// result instead of letting an exception out of the task.
TEST(Controller, ThrowingOrMissingRunnerBecomesAFailure) {
  WindowsServiceController empty(talvex::ProcessRunner{}, QStringLiteral("/opt/talvex/manager"));
  const auto result = runTask(empty.stop());
  EXPECT_FALSE(result.success);
  // Only the beginning is pinned, as the reason after the service name is not part of the contract
  // tested here.
  EXPECT_TRUE(result.message.startsWith("Could not stop services: TALVEX Terminal Bridge: ")) << result.message.toStdString();
}

// The failure to stop is the final result of the restart. Both services are still asked to stop,
// so the message lists both, joined by "; ".
TEST(Controller, RestartAfterFailedStopDoesNotStart) {
  ScriptedRunner fake([](const QString&, const QStringList& args) {
    return args.value(0) == QLatin1String("stop") ? exitWith(1051, {}, "busy") : exitWith(0);
  });
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"));
  const auto result = runTask(controller.restart());
  EXPECT_EQ(result, (ServiceControlResult{false,
                                          "Could not stop services: TALVEX Terminal Bridge: busy (exit code 1051); "
                                          "TALVEX WhatsApp Service: busy (exit code 1051)"}));
  // Looks at all recorded calls, not just their number, so a start slipped in at any position
  // would be noticed.
  for (const auto& call : fake.calls()) EXPECT_NE(call.arguments.value(0), QStringLiteral("start"));
}

// Stop answers 1062, which counts as stopped, so restart may go on. The start half then returns 0
// for the bridge and 1060 for WhatsApp, and the result must be that of the start with its note,
// not the one from the stop.
TEST(Controller, RestartStartsAfterAPauseAndReturnsTheStartResult) {
  ScriptedRunner fake([](const QString&, const QStringList& args) {
    if (args.value(0) == QLatin1String("stop")) return exitWith(1062);
    return args.value(1) == kWhatsApp ? exitWith(1060) : exitWith(0);
  });
  // A folder that does not exist keeps the 1060 answer from turning into an elevated installation,
  // which would add a fifth call.
  WindowsServiceController controller(fake.runner(), QStringLiteral("/nonexistent/talvex/manager"));
  const auto result = runTask(controller.restart());
  EXPECT_EQ(result, (ServiceControlResult{true, "Services started (not installed: TALVEX WhatsApp Service)."}));
  const auto& calls = fake.calls();
  // Expected order: stop bridge, stop WhatsApp, start bridge, start WhatsApp. The ASSERT protects
  // the indexing below.
  ASSERT_EQ(calls.size(), 4);
  EXPECT_EQ(calls[1].arguments, (QStringList{"stop", kWhatsApp}));
  EXPECT_EQ(calls[2].arguments, (QStringList{"start", kBridge}));
  // Measures from the last stop to the first start. Only a lower bound is checked, so a slow
  // machine cannot make the test fail.
  EXPECT_GE(calls[2].atMs - calls[1].atMs, 800);
}

TEST(Controller, ResultTextForm) {
  EXPECT_EQ(ServiceControlResult({true, "Services started."}).toString(),
            QStringLiteral("ServiceControlResult(true, Services started.)"));
  // The message contains a Qt placeholder on purpose. Building the text with chained arg() calls
  // could replace the "%1" inside the message, so it has to come through unchanged.
  EXPECT_EQ(ServiceControlResult({false, "x %1 y"}).toString(), QStringLiteral("ServiceControlResult(false, x %1 y)"));
}

// Checks the folder derived from a given executable path, then the one found when no path is
// given. A program directly under the root must give "/" and not an empty string, and an empty
// path must give no folder at all.
TEST(Controller, ResolvedAppDirIsTheExecutablesFolder) {
  // Lets the Windows-like row use the separator of the platform the test runs on, so it is split
  // correctly there as well.
  const QString sep = QDir::separator();
  struct Row {
    std::optional<QString> exe;
    std::optional<QString> dir;
  };
  const Row rows[] = {
      {QStringLiteral("/opt/talvex/talvex_manager"), QStringLiteral("/opt/talvex")},
      {"C:" + sep + "Program Files" + sep + "TALVEX" + sep + "talvex_manager.exe",
       "C:" + sep + "Program Files" + sep + "TALVEX"},
      {QStringLiteral("/talvex_manager"), QStringLiteral("/")},
      {QString(), std::nullopt},
  };
  for (const Row& row : rows) {
    // The failure label dereferences row.exe, so every row has to hold a value. The empty path is
    // therefore written as QString() and not as nullopt.
    EXPECT_EQ(WindowsServiceController(talvex::ProcessRunner{}, row.exe).resolvedAppDir(), row.dir)
        << row.exe->toStdString();
  }
  // The real one: this test program's folder.
  const auto real = WindowsServiceController().resolvedAppDir();
  // Guards the dereference on the next line.
  ASSERT_TRUE(real.has_value());
  // Qt reports the folder with forward slashes, so the controller's answer is converted before
  // comparing. applicationDirPath also needs an application object to exist in the test program.
  EXPECT_EQ(QDir::fromNativeSeparators(*real), QCoreApplication::applicationDirPath());
}

// A path counts only if it names an existing file. The folder itself exists but must be refused,
// or a directory named like a service executable would pass for one.
TEST(Controller, CheckFileSeesOnlyFiles) {
  QTemporaryDir folder;
  QFile f(folder.filePath("present.exe"));
  // Opening for writing is what creates the file. It stays empty, and that is enough.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_TRUE(WindowsServiceController::_checkFile(folder.filePath("present.exe")));
  EXPECT_FALSE(WindowsServiceController::_checkFile(folder.filePath("absent.exe")));
  EXPECT_FALSE(WindowsServiceController::_checkFile(folder.path()));
  EXPECT_FALSE(WindowsServiceController::_checkFile(QString()));
}

// ---- the elevated script ----

struct ScriptCase {
  const char* name;
  ServiceAction action;
  // Registered services that refused access. They come first in the script's name list and get no
  // registration block.
  QStringList needsElevation;
  // Without a folder no registration block can be written, since each block builds its path from
  // $appDir.
  std::optional<QString> appDir;
  // Services to register before starting. Their names follow those in needsElevation, and a name
  // present in both lists is written once.
  QStringList installable;
  std::string script;
};

// Feeds buildElevatedScript directly, without a controller, a runner or files on disk.
class ScriptTable : public ::testing::TestWithParam<ScriptCase> {};

// The whole script is compared as UTF-8, so a changed space, line break or quotation mark fails
// the row.
TEST_P(ScriptTable, IsByteExact) {
  const ScriptCase& c = GetParam();
  const QString script = WindowsServiceController::buildElevatedScript(c.action, c.needsElevation, c.appDir,
                                                                       c.installable);
  EXPECT_EQ(script.toStdString(), c.script);
}

// Has no line break at its end, because a script with nothing to do consists of this line alone.
// The other rows add the break themselves.
const std::string kPref = "$ErrorActionPreference = \"Stop\";";

// Name order and block order are independent: with WhatsApp listed before the bridge, the blocks
// still come bridge first while Start-Service keeps the list's order. The folder sits in single
// quotes, where PowerShell expands neither $( ) nor backticks, so only quotes need care, and they
// are doubled: it's becomes it''s. PowerShell also accepts the typographic marks U+2018, U+2019
// and U+201B as single quotes, so leaving them undoubled would end the string early.
INSTANTIATE_TEST_SUITE_P(
    Controller, ScriptTable,
    ::testing::Values(
        ScriptCase{"BothNeedElevation", ServiceAction::start, {kBridge, kWhatsApp}, "C:\\TALVEX", {},
                   kPref + "\nStart-Service -Name 'TALVEX Terminal Bridge','TALVEX WhatsApp Service'"},
        ScriptCase{"BridgeInstallableWhatsAppDenied", ServiceAction::start, {kWhatsApp},
                   "C:\\Program Files\\TALVEX", {kBridge},
                   kPref + "\n$appDir = 'C:\\Program Files\\TALVEX';\n" + kBridgeBlock +
                       "Start-Service -Name 'TALVEX WhatsApp Service','TALVEX Terminal Bridge'"},
        ScriptCase{"BlocksInFixedOrder", ServiceAction::start, {}, "D:\\POS", {kWhatsApp, kBridge},
                   kPref + "\n$appDir = 'D:\\POS';\n" + kBridgeBlock + kWhatsAppBlock +
                       "Start-Service -Name 'TALVEX WhatsApp Service','TALVEX Terminal Bridge'"},
        ScriptCase{"InstallableWithoutFolder", ServiceAction::start, {}, std::nullopt, {kBridge, kWhatsApp},
                   kPref + "\nStart-Service -Name 'TALVEX Terminal Bridge','TALVEX WhatsApp Service'"},
        ScriptCase{"StopOne", ServiceAction::stop, {kWhatsApp}, "C:\\TALVEX", {},
                   kPref + "\nStop-Service -Force -Name 'TALVEX WhatsApp Service'"},
        ScriptCase{"RepeatedNameOnce", ServiceAction::start, {kBridge}, std::nullopt, {kBridge},
                   kPref + "\nStart-Service -Name 'TALVEX Terminal Bridge'"},
        ScriptCase{"NothingToDo", ServiceAction::start, {}, "C:\\TALVEX", {}, kPref},
        ScriptCase{"HostileFolderStaysLiteral", ServiceAction::start, {}, "C:\\it's $(calc) `x; y & z", {kWhatsApp},
                   kPref + "\n$appDir = 'C:\\it''s $(calc) `x; y & z';\n" + kWhatsAppBlock +
                       "Start-Service -Name 'TALVEX WhatsApp Service'"},
        ScriptCase{"TypographicQuotesDoubled", ServiceAction::start, {}, QString::fromUtf8("C:\\Bob\u2019s"),
                   {kWhatsApp},
                   kPref + "\n$appDir = 'C:\\Bob\u2019\u2019s';\n" + kWhatsAppBlock +
                       "Start-Service -Name 'TALVEX WhatsApp Service'"},
        // Brackets stay plain characters: the blocks test the path with -LiteralPath, never as a wildcard.
        ScriptCase{"BracketsAndLeftTypographicQuote", ServiceAction::start, {},
                   QString::fromUtf8("C:\\Tills [Kasse 1]\\\u2018Bob\u201b"), {kWhatsApp},
                   kPref + "\n$appDir = 'C:\\Tills [Kasse 1]\\\u2018\u2018Bob\u201b\u201b';\n" + kWhatsAppBlock +
                       "Start-Service -Name 'TALVEX WhatsApp Service'"}),
    [](const auto& info) { return std::string(info.param.name); });

// PowerShell's -EncodedCommand expects base64 over UTF-16LE. "Start" is 5 units or 10 bytes,
// giving 16 characters with two of padding. The accented letter plus the emoji is one unit and a
// surrogate pair, 6 bytes in all, giving 8 characters without padding. The last row also carries a
// line break and quotes.
TEST(Controller, EncodePowerShellKnownValues) {
  const std::pair<QString, QString> rows[] = {
      {QString(), QString()},
      {QStringLiteral("Start"), QStringLiteral("UwB0AGEAcgB0AA==")},
      {QString::fromUtf8("\u00e9\U0001F600"), QStringLiteral("6QA92ADe")},
      {QStringLiteral("$ErrorActionPreference = \"Stop\";\nStart-Service -Name 'TALVEX Terminal Bridge'"),
       QStringLiteral("JABFAHIAcgBvAHIAQQBjAHQAaQBvAG4AUAByAGUAZgBlAHIAZQBuAGMAZQAgAD0AIAAiAFMAdABvAHAAIgA7AAoAUwB0AGEAcgB0AC"
                      "0AUwBlAHIAdgBpAGMAZQAgAC0ATgBhAG0AZQAgACcAVABBAEwAVgBFAFgAIABUAGUAcgBtAGkAbgBhAGwAIABCAHIAaQBkAGcA"
                      "ZQAnAA==")},
  };
  for (const auto& [text, base64] : rows) {
    EXPECT_EQ(WindowsServiceController::encodePowerShell(text).toStdString(), base64.toStdString());
  }
}

// Pins the complete command line, so any change to the wrapper has to be made here as well.
TEST(Controller, RunElevatedSendsTheOuterCommandExactly) {
  ScriptedRunner fake([](const QString&, const QStringList&) { return exitWith(0); });
  // No executable path is given, as _runElevated takes its folder as an argument.
  WindowsServiceController controller(fake.runner());
  // The apostrophe would end the outer single-quoted text if it got there. It does not, because
  // the script travels as base64, whose alphabet has no quotes.
  const QString dir = QStringLiteral("C:\\a'b");
  EXPECT_TRUE(runTask(controller._runElevated(ServiceAction::start, {}, dir, {kWhatsApp})));
  ASSERT_EQ(fake.calls().size(), 1);
  const auto& call = fake.calls()[0];
  EXPECT_EQ(call.executable, QStringLiteral("powershell.exe"));
  // Taken from the same builder the controller uses, so this test is about the wrapper alone. The
  // script's own text is covered by ScriptTable.
  const QString script = WindowsServiceController::buildElevatedScript(ServiceAction::start, {}, dir, {kWhatsApp});
  // The outer shell starts a second one with the RunAs verb, waits for it and passes its exit code
  // on. -PassThru is what fills $p. If Start-Process throws, for instance because the prompt was
  // declined, the code is 1223. A missing exit code becomes 1, because exiting with $null would
  // otherwise look like 0, a success.
  EXPECT_EQ(call.arguments,
            (QStringList{"-NoProfile", "-Command",
                         "try { $p = Start-Process -FilePath (Join-Path $env:SystemRoot "
                         "'System32\\WindowsPowerShell\\v1.0\\powershell.exe') -Verb RunAs -Wait -PassThru "
                         "-WindowStyle Hidden -ErrorAction Stop -ArgumentList "
                         "'-NoProfile','-ExecutionPolicy','Bypass','-EncodedCommand','" +
                             WindowsServiceController::encodePowerShell(script) +
                             "' } catch { exit 1223 }; if ($null -eq $p.ExitCode) { exit 1 }; exit $p.ExitCode"}));

  // The same controller is used again with a new answer. Any exit code other than 0 has to come
  // back as false.
  fake.setAnswer([](const QString&, const QStringList&) { return exitWith(1); });
  EXPECT_FALSE(runTask(controller._runElevated(ServiceAction::stop, {kBridge}, std::nullopt, {})));
  // Here the exit code is 0 but the process did not start, and that too must be false.
  fake.setAnswer([](const QString&, const QStringList&) { return cannotStart("missing"); });
  EXPECT_FALSE(runTask(controller._runElevated(ServiceAction::stop, {kBridge}, std::nullopt, {})));
}

// The task must not depend on the controller's members once restart has returned, since a window
// may drop its controller while an action is pending.
TEST(Controller, ActionSurvivesTheControllerBeingDestroyed) {
  ScriptedRunner fake(
      [](const QString&, const QStringList& args) { return exitWith(args.value(0) == "stop" ? 1062 : 0); }, 30);
  auto controller = std::make_unique<WindowsServiceController>(fake.runner(), QStringLiteral("/opt/x/manager"));
  auto task = controller->restart();
  // Destroyed before runTask drives the task to its end. Anything the later steps need has to be
  // kept alive by the task itself.
  controller.reset();
  EXPECT_EQ(runTask(std::move(task)), (ServiceControlResult{true, "Services started."}));
  // Two stops and two starts: the second half of the restart ran too, although the controller was
  // long gone.
  EXPECT_EQ(fake.calls().size(), 4);
}

}  // namespace
