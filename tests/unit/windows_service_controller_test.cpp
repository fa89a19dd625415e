/*
 * Drives the service controller with scripted process answers, so no real service is touched and
 * no prompt appears. An action asks sc.exe about the bridge first and WhatsApp second, sorts each
 * exit code into done, not permitted, not installed or failed, runs talvexctl at most once as the
 * administrator step for what needs rights, and folds everything into one result with a message
 * for the operator. Restart chains a stop and, after a pause, a start. The ElevatedStep tests
 * cover the pieces that step is made of: its arguments, their quoting and length, the stored
 * service paths, the recovery plan and the meaning of each way it can end.
 */
#include "services/system/windows_service_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <set>
#include <iostream>

#include "services/system/windows_names.h"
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

const QString kBridge = talvex::windowsNames::kBridgeService;
const QString kWhatsApp = talvex::windowsNames::kWhatsAppService;
const QString kBridgeExe = talvex::windowsNames::kBridgeExecutable;
const QString kWhatsAppExe = talvex::windowsNames::kWhatsAppExecutable;
// Used as the entire message: when the bridge is missing and cannot be registered, this text
// replaces whatever else went wrong or right.
const QString kBridgeMissing =
    QStringLiteral("The \"TALVEX Terminal Bridge\" service is not installed. Please re-run the installer.");

// Filled by position, so the order of the fields in ProcessResult matters: exit code, standard
// output, standard error, start error.
ProcessResult exitWith(int code, QString out = {}, QString err = {}) { return {code, out, err, std::nullopt}; }
// The exit code stays 0 on purpose of the form: code that reads it before looking at the start
// error would take a program that never ran for a success.
ProcessResult cannotStart(QString text) { return {0, {}, {}, text}; }

// The administrator step's arguments: talvexctl elevated services VERB [--register KEY]... KEY...
QStringList step(const char* verb, QStringList rest) { return QStringList{"elevated", "services", verb} + rest; }

// One row of the table: what sc.exe answers for each service, what the application folder holds,
// and the result and administrator step that must follow.
struct ApplyCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters and
  // digits.
  const char* name;
  ServiceAction action;
  ProcessResult bridge;
  ProcessResult whatsApp;
  // Matters when a service answers 1060 on a start: with its executable present the service is
  // registered and started, without it the service counts as not installed. On a stop the
  // executable changes nothing, as WhatsAppAbsentWhenStopping shows.
  std::set<QString> exesPresent;  // executables lying in the application folder
  bool appDirKnown;
  std::optional<int> elevatedExit;  // nullopt: the elevated run must not happen
  bool success;
  // Compared in full. Plain failures come first, joined by "; ", and the refused administrator
  // step comes last with its services in brackets, as in FailureAndElevationFailureTogether.
  QString message;
  // Registrations come before the services to act on, so a service to be registered appears twice:
  // "--register whatsapp whatsapp" registers it and then starts it.
  QStringList elevated;  // the administrator step's arguments, when it runs
};

class ApplyTable : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTable, SortsExitCodesIntoOneResult) {
  const ApplyCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Empty files are enough, because the controller asks only whether the executable is there.
  // Opening for writing creates the file, and it closes at the end of each pass.
  for (const QString& exe : c.exesPresent) {
    QFile f(folder.filePath(exe));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ScriptedRunner fake([&](const QString& exe, const QStringList& args) {
    if (exe == QLatin1String("sc.exe")) return args.value(1) == kBridge ? c.bridge : c.whatsApp;
    // A row that expects no administrator step would get a successful 0 here if one ran after all;
    // the call count further down is what catches that.
    return exitWith(c.elevatedExit.value_or(0));
  });
  // The manager's executable need not exist, since just its folder is used. A null path leaves the
  // folder unknown, and then no executable can be found to register.
  const QString exePath = c.appDirKnown ? folder.filePath(QStringLiteral("talvex_manager")) : QString();
  WindowsServiceController controller(fake.runner(), exePath);

  const ServiceControlResult result = runTask(controller._apply(c.action));

  EXPECT_EQ(result.success, c.success);
  EXPECT_EQ(result.message.toStdString(), c.message.toStdString());

  // The rows use start and stop alone; restart is made of these two and has its own tests.
  const QString verb = c.action == ServiceAction::start ? QStringLiteral("start") : QStringLiteral("stop");
  const auto sc = fake.callsTo(QStringLiteral("sc.exe"));
  // Both services are asked in each row, bridge first, even when the bridge turns out to be
  // missing. One service's failure must not keep the other from being handled.
  ASSERT_EQ(sc.size(), 2);
  EXPECT_EQ(sc[0].arguments, (QStringList{verb, kBridge}));
  EXPECT_EQ(sc[1].arguments, (QStringList{verb, kWhatsApp}));

  // talvexctl beside the manager, and nothing else besides sc.exe.
  const auto elevated = fake.callsTo(talvex::companionProgramIn(folder.path()));
  EXPECT_EQ(fake.calls().size(), sc.size() + elevated.size());
  // Tests whether a value is present, not what it is: an expected exit code of 0 still demands
  // exactly one run.
  ASSERT_EQ(elevated.size(), c.elevatedExit ? 1 : 0);
  if (c.elevatedExit) {
    EXPECT_EQ(elevated[0].arguments, c.elevated);
  }
}

// The arguments when both services are installed but refuse with 5: there is nothing to register,
// so just the two keys follow the verb.
const QStringList kStartBoth = step("start", {"bridge", "whatsapp"});

// 1056 counts as success for a start and 1062 for a stop; the other way round each is a failure. 5
// leads to the administrator step, and 1060 to registration or "not installed". A missing WhatsApp
// service still lets the action succeed, a missing bridge does not, even when the step for
// WhatsApp ends with 0. In ElevationListsDeniedBeforeInstallable the message names the refused
// service before the one to register, while the arguments keep bridge before whatsapp. Empty
// braces for the elevated exit mean no step; 0 means a step that worked.
INSTANTIATE_TEST_SUITE_P(
    Controller, ApplyTable,
    ::testing::Values(
        ApplyCase{"StartBothRunning",
                  ServiceAction::start,
                  exitWith(1056),
                  exitWith(1056),
                  {},
                  true,
                  {},
                  true,
                  "Services started.",
                  {}},
        ApplyCase{"StopBothStopped",
                  ServiceAction::stop,
                  exitWith(1062),
                  exitWith(1062),
                  {},
                  true,
                  {},
                  true,
                  "Services stopped.",
                  {}},
        ApplyCase{
            "StartPlain", ServiceAction::start, exitWith(0), exitWith(0), {}, true, {}, true, "Services started.", {}},
        ApplyCase{"AlreadyRunningIsNotSpecialWhenStopping",
                  ServiceAction::stop,
                  exitWith(1056),
                  exitWith(0),
                  {},
                  true,
                  {},
                  false,
                  "Could not stop services: TALVEX Terminal Bridge: exit code 1056",
                  {}},
        ApplyCase{"NotStartedIsNotSpecialWhenStarting",
                  ServiceAction::start,
                  exitWith(0),
                  exitWith(1062),
                  {},
                  true,
                  {},
                  false,
                  "Could not start services: TALVEX WhatsApp Service: exit code 1062",
                  {}},
        ApplyCase{"AccessDeniedElevatedSucceeds",
                  ServiceAction::start,
                  exitWith(5),
                  exitWith(5),
                  {},
                  true,
                  0,
                  true,
                  "Services started.",
                  kStartBoth},
        ApplyCase{"AccessDeniedElevatedFails",
                  ServiceAction::start,
                  exitWith(5),
                  exitWith(5),
                  {},
                  true,
                  1,
                  false,
                  "Could not start services: Administrator permission was denied or the elevated command failed "
                  "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).",
                  kStartBoth},
        ApplyCase{"StopAccessDenied",
                  ServiceAction::stop,
                  exitWith(0),
                  exitWith(5),
                  {},
                  true,
                  0,
                  true,
                  "Services stopped.",
                  step("stop", {"whatsapp"})},
        ApplyCase{"WhatsAppInstallable",
                  ServiceAction::start,
                  exitWith(1056),
                  exitWith(1060),
                  {kWhatsAppExe},
                  true,
                  0,
                  true,
                  "Services installed and started.",
                  step("start", {"--register", "whatsapp", "whatsapp"})},
        ApplyCase{"BridgeInstallable",
                  ServiceAction::start,
                  exitWith(1060),
                  exitWith(0),
                  {kBridgeExe, kWhatsAppExe},
                  true,
                  0,
                  true,
                  "Services installed and started.",
                  step("start", {"--register", "bridge", "bridge"})},
        ApplyCase{"BothInstallable",
                  ServiceAction::start,
                  exitWith(1060),
                  exitWith(1060),
                  {kBridgeExe, kWhatsAppExe},
                  true,
                  0,
                  true,
                  "Services installed and started.",
                  step("start", {"--register", "bridge", "--register", "whatsapp", "bridge", "whatsapp"})},
        ApplyCase{"WhatsAppInstallableElevationDeclined",
                  ServiceAction::start,
                  exitWith(0),
                  exitWith(1060),
                  {kWhatsAppExe},
                  true,
                  1223,
                  false,
                  "Could not start services: Administrator permission was denied or the elevated command failed "
                  "(TALVEX WhatsApp Service).",
                  step("start", {"--register", "whatsapp", "whatsapp"})},
        ApplyCase{"ElevationListsDeniedBeforeInstallable",
                  ServiceAction::start,
                  exitWith(1060),
                  exitWith(5),
                  {kBridgeExe},
                  true,
                  1,
                  false,
                  "Could not start services: Administrator permission was denied or the elevated command failed "
                  "(TALVEX WhatsApp Service, TALVEX Terminal Bridge).",
                  step("start", {"--register", "bridge", "bridge", "whatsapp"})},
        ApplyCase{"WhatsAppAbsent",
                  ServiceAction::start,
                  exitWith(0),
                  exitWith(1060),
                  {},
                  true,
                  {},
                  true,
                  "Services started (not installed: TALVEX WhatsApp Service).",
                  {}},
        ApplyCase{"WhatsAppAbsentWhenStopping",
                  ServiceAction::stop,
                  exitWith(0),
                  exitWith(1060),
                  {kWhatsAppExe},
                  true,
                  {},
                  true,
                  "Services stopped (not installed: TALVEX WhatsApp Service).",
                  {}},
        ApplyCase{"NoAppFolderMeansNotInstalled",
                  ServiceAction::start,
                  exitWith(0),
                  exitWith(1060),
                  {kWhatsAppExe},
                  false,
                  {},
                  true,
                  "Services started (not installed: TALVEX WhatsApp Service).",
                  {}},
        ApplyCase{
            "BridgeAbsent", ServiceAction::start, exitWith(1060), exitWith(0), {}, true, {}, false, kBridgeMissing, {}},
        ApplyCase{"BridgeAbsentWinsOverElevatedWhatsApp",
                  ServiceAction::start,
                  exitWith(1060),
                  exitWith(5),
                  {},
                  true,
                  0,
                  false,
                  kBridgeMissing,
                  step("start", {"whatsapp"})},
        ApplyCase{"BridgeAbsentWinsOverFailures",
                  ServiceAction::start,
                  exitWith(1060),
                  exitWith(1053, "boom"),
                  {},
                  true,
                  {},
                  false,
                  kBridgeMissing,
                  {}},
        ApplyCase{"BothAbsentWhenStopping",
                  ServiceAction::stop,
                  exitWith(1060),
                  exitWith(1060),
                  {},
                  true,
                  {},
                  false,
                  kBridgeMissing,
                  {}},
        ApplyCase{"DescribeStdoutOnly",
                  ServiceAction::start,
                  exitWith(1053, "  The service did not respond.\r\n"),
                  exitWith(0),
                  {},
                  true,
                  {},
                  false,
                  "Could not start services: TALVEX Terminal Bridge: The service did not respond. (exit code 1053)",
                  {}},
        ApplyCase{"DescribePrefersStderr",
                  ServiceAction::stop,
                  exitWith(1051, "out text", "\terr text\n"),
                  exitWith(1052),
                  {},
                  true,
                  {},
                  false,
                  "Could not stop services: TALVEX Terminal Bridge: err text (exit code 1051); "
                  "TALVEX WhatsApp Service: exit code 1052",
                  {}},
        ApplyCase{"ScCannotStart",
                  ServiceAction::start,
                  cannotStart("No such file or directory"),
                  cannotStart("No such file or directory"),
                  {},
                  true,
                  {},
                  false,
                  "Could not start services: TALVEX Terminal Bridge: No such file or directory; "
                  "TALVEX WhatsApp Service: No such file or directory",
                  {}},
        ApplyCase{"FailureAndElevationFailureTogether",
                  ServiceAction::start,
                  exitWith(1053, {}, "late"),
                  exitWith(5),
                  {},
                  true,
                  1,
                  false,
                  "Could not start services: TALVEX Terminal Bridge: late (exit code 1053); Administrator permission "
                  "was denied or the elevated command failed (TALVEX WhatsApp Service).",
                  step("start", {"whatsapp"})}),
    [](const auto& info) { return std::string(info.param.name); });

// Control flow reads exit codes only: sc.exe of a German Windows (its OEM text decoded) leads to the same
// outcomes, and English words in the text change nothing.
TEST(Controller, ExitCodesDecideWhateverTheLanguage) {
  // Builds standard output as sc.exe lays it out: a header with the number, a blank line, then the
  // text. It goes through fromUtf8 because some of the texts hold umlauts.
  const auto de = [](int code, const char* text) {
    return exitWith(code, QStringLiteral("[SC] StartService FEHLER %1:\r\n\r\n").arg(code) + QString::fromUtf8(text) +
                              "\r\n");
  };
  // Each row pairs the answers for the two services with the full result. In the 1053 row the line
  // breaks inside the text survive while the trailing one is trimmed, so "(exit code 1053)"
  // follows after a single space. The last row has failure words with exit code 0 and must still
  // succeed.
  struct Row {
    const char* name;
    ServiceAction action;
    ProcessResult bridge, whatsApp;
    ServiceControlResult result;
  } rows[] = {
      {"1056 twice",
       ServiceAction::start,
       de(1056, "Es wird bereits eine Instanz des Dienstes ausgeführt."),
       de(1056, "Es wird bereits eine Instanz des Dienstes ausgeführt."),
       {true, "Services started."}},
      {"1062 twice",
       ServiceAction::stop,
       de(1062, "Der Dienst wurde nicht gestartet."),
       de(1062, "Der Dienst wurde nicht gestartet."),
       {true, "Services stopped."}},
      {"5 twice, elevated",
       ServiceAction::start,
       de(5, "Zugriff verweigert"),
       de(5, "Zugriff verweigert"),
       {true, "Services started."}},
      {"1060 for the bridge",
       ServiceAction::start,
       de(1060, "Der angegebene Dienst ist kein installierter Dienst."),
       exitWith(0),
       {false, kBridgeMissing}},
      {"1053 shows the German text",
       ServiceAction::start,
       de(1053, "Der Dienst antwortete nicht rechtzeitig auf die Start- oder Steuerungsanforderung."),
       exitWith(0),
       {false,
        QString::fromUtf8("Could not start services: TALVEX Terminal Bridge: [SC] StartService FEHLER 1053:\r\n\r\n"
                          "Der Dienst antwortete nicht rechtzeitig auf die Start- oder Steuerungsanforderung. "
                          "(exit code 1053)")}},
      {"English failure words with exit code 0",
       ServiceAction::stop,
       exitWith(0, "[SC] ControlService FAILED 1051: Access is denied."),
       exitWith(0, {}, "ERROR"),
       {true, "Services stopped."}},
  };
  for (const Row& row : rows) {
    ScriptedRunner fake([&](const QString& exe, const QStringList& args) {
      if (exe == QLatin1String("sc.exe")) return args.value(1) == kBridge ? row.bridge : row.whatsApp;
      // Whatever is not sc.exe is the administrator step, and it succeeds; the row with 5 twice
      // depends on this to end as "Services started."
      return exitWith(0);
    });
    // No executable can be found in this folder, so 1060 for the bridge means not installed and
    // never leads to a registration.
    WindowsServiceController controller(fake.runner(), QStringLiteral("/nonexistent/talvex/manager"));
    EXPECT_EQ(runTask(controller._apply(row.action)), row.result) << row.name;
  }
}

// The operator gets the same message as for a declined prompt, and the start error "not found"
// does not appear in it. Both services answered 5, so they are installed and no executable has to
// exist in the folder.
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

TEST(Controller, ThrowingOrMissingRunnerBecomesAFailure) {
  // A default-made runner has nothing to call. The trouble must come back as a failed result that
  // names the bridge, not as an exception leaving the task; the reason after the name is left open
  // because its wording is not the controller's.
  WindowsServiceController empty(talvex::ProcessRunner{}, QStringLiteral("/opt/talvex/manager"));
  const auto result = runTask(empty.stop());
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.message.startsWith("Could not stop services: TALVEX Terminal Bridge: "))
      << result.message.toStdString();
}

// A start would succeed here if it were tried, so going on after the failed stop would report
// success for services that never stopped.
TEST(Controller, RestartAfterFailedStopDoesNotStart) {
  ScriptedRunner fake([](const QString&, const QStringList& args) {
    return args.value(0) == QLatin1String("stop") ? exitWith(1051, {}, "busy") : exitWith(0);
  });
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"));
  const auto result = runTask(controller.restart());
  EXPECT_EQ(result, (ServiceControlResult{false,
                                          "Could not stop services: TALVEX Terminal Bridge: busy (exit code 1051); "
                                          "TALVEX WhatsApp Service: busy (exit code 1051)"}));
  // Looks at the calls as well as the result, since a start whose outcome was thrown away would
  // leave the message unchanged.
  for (const auto& call : fake.calls()) EXPECT_NE(call.arguments.value(0), QStringLiteral("start"));
}

// Services that were already stopped answer 1062, which is a successful stop, so the restart goes
// on. The returned message is the start's; nothing of the stop remains in it.
TEST(Controller, RestartStartsAfterAPauseAndReturnsTheStartResult) {
  ScriptedRunner fake([](const QString&, const QStringList& args) {
    if (args.value(0) == QLatin1String("stop")) return exitWith(1062);
    return args.value(1) == kWhatsApp ? exitWith(1060) : exitWith(0);
  });
  WindowsServiceController controller(fake.runner(), QStringLiteral("/nonexistent/talvex/manager"));
  const auto result = runTask(controller.restart());
  EXPECT_EQ(result, (ServiceControlResult{true, "Services started (not installed: TALVEX WhatsApp Service)."}));
  const auto& calls = fake.calls();
  // Two stops and two starts. The missing WhatsApp service adds no fifth call, because its
  // executable is not in the folder and so there is nothing to register.
  ASSERT_EQ(calls.size(), 4);
  EXPECT_EQ(calls[1].arguments, (QStringList{"stop", kWhatsApp}));
  EXPECT_EQ(calls[2].arguments, (QStringList{"start", kBridge}));
  // Measured from the last stop to the first start, calls 1 and 2. It is a lower bound only, so a
  // slow machine cannot make it fail.
  EXPECT_GE(calls[2].atMs - calls[1].atMs, 800);
}

TEST(Controller, ResultTextForm) {
  EXPECT_EQ(ServiceControlResult({true, "Services started."}).toString(),
            QStringLiteral("ServiceControlResult(true, Services started.)"));
  // A "%1" in the message must come out untouched. Filling a pattern with one arg() call after
  // another would treat it as a further placeholder.
  EXPECT_EQ(ServiceControlResult({false, "x %1 y"}).toString(), QStringLiteral("ServiceControlResult(false, x %1 y)"));
}

TEST(Controller, ResolvedAppDirIsTheExecutablesFolder) {
  // A backslash on Windows and a slash elsewhere, so the path put together below is a native one
  // on the platform that runs the test.
  const QString sep = QDir::separator();
  struct Row {
    // Two kinds of "nothing" differ here: a null QString is a given but unknown executable and
    // yields no folder, while leaving the argument out makes the controller look up the running
    // program.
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
  // The root row guards an edge: cutting "/talvex_manager" at its last slash would leave an empty
  // text, but the folder is "/".
  for (const Row& row : rows) {
    EXPECT_EQ(WindowsServiceController(talvex::ProcessRunner{}, row.exe).resolvedAppDir(), row.dir)
        << row.exe->toStdString();
  }
  // The real one: this test program's folder.
  const auto real = WindowsServiceController().resolvedAppDir();
  ASSERT_TRUE(real.has_value());
  // Qt gives the folder with forward slashes and the controller may give native separators, so the
  // latter are converted before comparing.
  EXPECT_EQ(QDir::fromNativeSeparators(*real), QCoreApplication::applicationDirPath());
}

TEST(Controller, CheckFileSeesOnlyFiles) {
  QTemporaryDir folder;
  QFile f(folder.filePath("present.exe"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_TRUE(WindowsServiceController::_checkFile(folder.filePath("present.exe")));
  EXPECT_FALSE(WindowsServiceController::_checkFile(folder.filePath("absent.exe")));
  // A folder exists too but must not pass for an executable, and neither must a null path, which
  // is what an unknown application folder can lead to.
  EXPECT_FALSE(WindowsServiceController::_checkFile(folder.path()));
  EXPECT_FALSE(WindowsServiceController::_checkFile(QString()));
}

// ---- the administrator step ----

TEST(ElevatedStep, ArgumentsRoundTripAndStrangersAreRefused) {
  using talvex::ElevatedServiceAction;
  using talvex::ElevatedServicesRequest;
  // Each row is used in both directions: the request must give these arguments, and the arguments
  // must give back an equal request. The manager builds them and talvexctl reads them, so a change
  // to one side alone breaks the step. The leading "elevated" is not part of this list; it is
  // added in front for the command line.
  struct Row {
    const char* name;
    ElevatedServicesRequest request;
    QStringList arguments;
  } rows[] = {
      {"start both",
       {ElevatedServiceAction::start, {kBridge, kWhatsApp}, {}},
       {"services", "start", "bridge", "whatsapp"}},
      {"stop one", {ElevatedServiceAction::stop, {kWhatsApp}, {}}, {"services", "stop", "whatsapp"}},
      {"restart both",
       {ElevatedServiceAction::restart, {kBridge, kWhatsApp}, {}},
       {"services", "restart", "bridge", "whatsapp"}},
      {"register both",
       {ElevatedServiceAction::start, {kBridge, kWhatsApp}, {kBridge, kWhatsApp}},
       {"services", "start", "--register", "bridge", "--register", "whatsapp", "bridge", "whatsapp"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(talvex::elevatedServicesArguments(row.request), row.arguments) << row.name;
    EXPECT_EQ(talvex::parseElevatedServicesArguments(row.arguments), row.request) << row.name;
  }
  // A bad list is refused as a whole, never cut down to its valid part, because what is accepted
  // runs with administrator rights. Refused are incomplete lists, an unknown verb, key or command
  // group, "--register" without a key, registration together with a stop, and a service's Windows
  // name where its short key belongs.
  const QStringList refused[] = {
      {},
      {"services"},
      {"services", "start"},
      {"services", "start", "printer"},
      {"services", "pause", "bridge"},
      {"services", "start", "--register"},
      {"services", "stop", "--register", "bridge", "bridge"},
      {"browser", "start", "bridge"},
      {"services", "start", "TALVEX Terminal Bridge"},
  };
  for (const QStringList& args : refused) {
    EXPECT_EQ(talvex::parseElevatedServicesArguments(args), std::nullopt) << args.join(' ').toStdString();
  }
}

TEST(ElevatedStep, EveryStoredServicePathIsQuoted) {
  // An unquoted service path with spaces is ambiguous to Windows, which may try "C:\Program"
  // first. The rows also show that one backslash joins folder and file whether or not the folder
  // ends in one, that a drive root works, and that forward slashes are turned round.
  const std::pair<QString, QString> rows[] = {
      {"C:\\Program Files\\TALVEX Terminal Bridge",
       "\"C:\\Program Files\\TALVEX Terminal Bridge\\TALVEX.TerminalBridge.exe\""},
      {"C:\\Program Files\\TALVEX Terminal Bridge\\",
       "\"C:\\Program Files\\TALVEX Terminal Bridge\\TALVEX.TerminalBridge.exe\""},
      {"D:\\", "\"D:\\TALVEX.TerminalBridge.exe\""},
      {"C:/Tills/POS", "\"C:\\Tills\\POS\\TALVEX.TerminalBridge.exe\""},
  };
  for (const auto& [folder, path] : rows) {
    EXPECT_EQ(talvex::quotedServicePath(folder, kBridgeExe).toStdString(), path.toStdString());
  }
}

// A bridge that crashes comes back by itself: restarted after 5 seconds, twice; the count starts again after a day.
TEST(ElevatedStep, RecoveryActionsRestartTwiceAndResetAfterADay) {
  using Action = talvex::FailureActionPlan::Action;
  const talvex::FailureActionPlan plan = talvex::failureActionPlan();
  // Each pair is an action and its delay in milliseconds: 1 restarts the service, 0 does nothing.
  // Windows repeats the last entry for later failures, so the closing {0, 0} is what ends the
  // restarts after two; without it a bridge that crashes at once would be restarted without end.
  EXPECT_EQ(plan.actions, (QList<Action>{{1, 5000}, {1, 5000}, {0, 0}}));
  // 24 * 60 * 60 seconds, one day without a failure.
  EXPECT_EQ(plan.resetSeconds, 86400u);
  for (const auto& service : talvex::serviceDefinitions()) {
    EXPECT_FALSE(service.description.isEmpty()) << service.name.toStdString();
  }
}

// Quoted so that CommandLineToArgvW (and the C runtime) give back exactly the arguments.
TEST(ElevatedStep, ParametersAreQuotedAsWindowsReadsThemBack) {
  // An empty argument needs quotes or it would vanish. Backslashes are special only in front of a
  // quote: the path ending in one is doubled there because the closing quote follows, while the
  // path without spaces stays as it is. In the last row two backslashes and a quote become five
  // and a quote: both are doubled, and one more escapes the quote.
  const std::pair<QStringList, QString> rows[] = {
      {{"elevated", "services", "start"}, "elevated services start"},
      {{"a b"}, "\"a b\""},
      {{""}, "\"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"C:\\dir with space\\"}, "\"C:\\dir with space\\\\\""},
      {{"C:\\plain\\"}, "C:\\plain\\"},
      {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},
  };
  for (const auto& [args, text] : rows) {
    EXPECT_EQ(talvex::elevatedParameters(args).toStdString(), text.toStdString());
  }
}

// ShellExecuteEx fails on command lines of about 2,048 characters and more, before any prompt shows.
TEST(ElevatedStep, TheLongestCommandLineStaysUnderTheShellExecuteLimit) {
  // Three characters for the drive and 197 for the name. A long folder matters because the
  // program's path is part of the measured command.
  const QString folder = QStringLiteral("C:\\") + QString(197, u'x');  // 200 characters
  ASSERT_EQ(folder.size(), 200);
  using talvex::ElevatedServiceAction;
  qsizetype longest = 0;
  // A start that registers both services has the most arguments, and restart has the longer verb
  // but cannot register. Stop is left out: it has the shorter word and no registration either.
  for (const auto action : {ElevatedServiceAction::start, ElevatedServiceAction::restart}) {
    const talvex::ElevatedServicesRequest both{action,
                                               {kBridge, kWhatsApp},
                                               action == ElevatedServiceAction::start ? QStringList{kBridge, kWhatsApp}
                                                                                      : QStringList{}};
    const auto command = WindowsServiceController::elevatedCommand(folder, both, std::chrono::seconds(120));
    longest = std::max(longest, talvex::elevatedCommandLength(command));
  }
  std::cout << "longest elevated command line: " << longest << " characters\n";
  EXPECT_LT(longest, talvex::kElevatedCommandLimit);
  // Far tighter than the system's limit. With 200 characters taken by the folder, fewer than 200
  // remain for the program name and arguments, so growth shows here long before a command could
  // fail.
  EXPECT_LT(longest, 400) << "the fixed part grew";
}

// What each way the administrator step can end means for the operator.
TEST(ElevatedStep, OutcomesDecideTheMessage) {
  using talvex::ElevatedOutcome;
  using talvex::ElevatedResult;
  // Three different endings share this text: a step that ran and failed, a declined prompt and a
  // step that could not start. The start error in the "not started" row is not shown to the
  // operator.
  const QString denied = QStringLiteral(
      "Could not start services: Administrator permission was denied or the elevated command failed "
      "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).");
  // The timedOut list is filled for "no answer" alone. In that case the step may still be running,
  // so the message must not claim that permission was denied.
  struct Row {
    const char* name;
    ElevatedResult answer;
    ServiceControlResult result;
    QStringList timedOut;
  } rows[] = {
      {"done", {ElevatedOutcome::finished, 0, {}}, {true, "Services started."}, {}},
      {"failed", {ElevatedOutcome::finished, 1067, {}}, {false, denied}, {}},
      {"declined", {ElevatedOutcome::declined, -1, {}}, {false, denied}, {}},
      {"not started", {ElevatedOutcome::notStarted, -1, "The file name is too long."}, {false, denied}, {}},
      {"no answer",
       {ElevatedOutcome::noAnswer, -1, {}},
       {false,
        "Could not start services: The administrator step did not answer within 120 seconds and may still "
        "complete (TALVEX Terminal Bridge, TALVEX WhatsApp Service); the status shows what it did."},
       {"talvexctl.exe elevated services (administrator step)"}},
  };
  for (const Row& row : rows) {
    // Answering 5 for both services makes the administrator step necessary in each row, so the
    // row's answer alone decides the outcome.
    ScriptedRunner fake([](const QString&, const QStringList&) { return exitWith(5); });
    QList<talvex::ElevatedCommand> asked;
    talvex::ServiceControlSystem system;
    // The elevator takes the place of the prompt and records what it was asked. The coroutine
    // reads its captures from the lambda object, so that object has to live until the task is
    // done; the list it refers to is declared before the controller and outlives it.
    system.elevator = [&asked,
                       answer = row.answer](talvex::ElevatedCommand command) -> QCoro::Task<talvex::ElevatedResult> {
      asked << command;
      co_return answer;
    };
    WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/talvex_manager"), system);
    const ServiceControlResult result = runTask(controller.start());
    EXPECT_EQ(result.success, row.result.success) << row.name;
    EXPECT_EQ(result.message.toStdString(), row.result.message.toStdString()) << row.name;
    EXPECT_EQ(result.timedOut, row.timedOut) << row.name;
    // One prompt per action, whatever the answer: neither a refusal nor silence may lead to a
    // second one.
    ASSERT_EQ(asked.size(), 1) << row.name;
    EXPECT_EQ(asked[0].program, talvex::companionProgramIn("/opt/talvex")) << row.name;
    EXPECT_EQ(asked[0].arguments, kStartBoth) << row.name;
    // The same 120 seconds that the "no answer" message names; changing the limit means changing
    // that text as well.
    EXPECT_EQ(asked[0].timeLimit, std::chrono::seconds(120)) << row.name;
  }
}

// Without an elevator the step's program runs through the runner: 1223 stands for the declined prompt and the
// runner's time limit for the unanswered one.
TEST(ElevatedStep, RunnerStandsInForThePrompt) {
  using talvex::ElevatedOutcome;
  using talvex::ElevatedResult;
  ScriptedRunner fake;
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/talvex_manager"));
  const talvex::ElevatedServicesRequest request{talvex::ElevatedServiceAction::stop, {kBridge}, {}};
  // Exit code 1053 is still "finished", since the step ran and reported a failure. The three
  // endings without a usable exit code carry -1, and just the one that could not start keeps a
  // text.
  const std::pair<ProcessResult, ElevatedResult> rows[] = {
      {exitWith(0), {ElevatedOutcome::finished, 0, {}}},
      {exitWith(1053), {ElevatedOutcome::finished, 1053, {}}},
      {exitWith(1223), {ElevatedOutcome::declined, -1, {}}},
      {cannotStart("missing"), {ElevatedOutcome::notStarted, -1, "missing"}},
      {ProcessResult{.exitCode = -1, .timedOut = true}, {ElevatedOutcome::noAnswer, -1, {}}},
  };
  for (const auto& [run, outcome] : rows) {
    // The controller was built before this call, yet its runner uses the new answer, so one
    // controller serves the whole table. The row's result is copied into the lambda because the
    // fake keeps it beyond this line.
    fake.setAnswer([run](const QString&, const QStringList&) { return run; });
    EXPECT_EQ(runTask(controller._runElevated(request)), outcome);
  }
  ASSERT_FALSE(fake.calls().isEmpty());
  // Calls pile up over the rows, and the first stands for the rest because the request never
  // changes. Just the bridge was asked for, so its key is the only one passed.
  EXPECT_EQ(fake.calls()[0].executable, talvex::companionProgramIn("/opt/talvex"));
  EXPECT_EQ(fake.calls()[0].arguments, step("stop", {"bridge"}));
  EXPECT_EQ(fake.calls()[0].options.timeLimit, std::chrono::seconds(120));
}

TEST(Controller, ActionSurvivesTheControllerBeingDestroyed) {
  ScriptedRunner fake(
      [](const QString&, const QStringList& args) { return exitWith(args.value(0) == "stop" ? 1062 : 0); }, 30);
  auto controller = std::make_unique<WindowsServiceController>(fake.runner(), QStringLiteral("/opt/x/manager"));
  auto task = controller->restart();
  // Destroys the controller while its restart still has work to do. The task must hold its own
  // copy of what it needs, such as the runner and the folder; reaching back into the controller
  // after a suspension would read freed memory.
  controller.reset();
  EXPECT_EQ(runTask(std::move(task)), (ServiceControlResult{true, "Services started."}));
  // Two stops and two starts, so the action ran to its end and did not break off quietly when its
  // controller went away.
  EXPECT_EQ(fake.calls().size(), 4);
}

}  // namespace
