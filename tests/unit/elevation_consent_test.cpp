// The consent prompt declined or accepted, and how PowerShell ends a command whose prompt was declined (the model
// the Windows stand-in powershell.exe uses).
#include <gtest/gtest.h>

#include "host/service/powershell_model.h"
#include "services/system/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::ElevatedCommand;
using talvex::ElevatedOutcome;
using talvex::ElevatedResult;
using talvex::ProcessResult;
using talvex::ServiceAction;
using talvex::ServiceControlResult;
using talvex::ServiceControlSystem;
using talvex::WindowsServiceController;
using talvex::standin::exitCodeAfterDeclinedConsent;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// The model against what PowerShell is documented and reported to do with such command texts.
TEST(PowerShellModel, DeclinedStartProcessEndsAsPowerShellEndsIt) {
  // With the prompt declined, Start-Process reports an error and leaves $p without a process
  // object, which is what the later statements of each row work on. The quoted last argument
  // contains a semicolon and a closing brace, so the model must respect quotes when it splits
  // statements and blocks, or it would cut the command in the middle of that argument.
  const std::wstring start =
      L"Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -ArgumentList "
      L"'-NoProfile','-EncodedCommand','QQB;B}'";
  // Each row pairs a full command text with the exit code expected once the prompt is declined. In
  // the -not row, for instance, $p is empty, so -not $p is true and the script leaves with 5
  // instead of 0. The Test-Path row expects kCannotModel: a condition outside the model has to be
  // reported as such, not guessed.
  struct Row {
    const wchar_t* what;
    std::wstring command;
    int exitCode;
  } rows[] = {
      {L"-ErrorAction Stop does not govern it; exit $null is 0",
       L"$p = " + start + L" -ErrorAction Stop; exit $p.ExitCode", 0},
      {L"the preference variable does make it end the script",
       L"$ErrorActionPreference = 'Stop'; $p = " + start + L"; exit $p.ExitCode", 1},
      {L"a catch that exits", L"try { $p = " + start + L" } catch { exit 1223 }; exit $p.ExitCode", 1223},
      {L"a catch that does not exit runs on", L"try { $p = " + start + L" } catch { $x = 1 }; exit $p.ExitCode", 0},
      {L"an empty exit code checked", L"$p = " + start + L"\nif ($null -eq $p.ExitCode) { exit 1 }\nexit $p.ExitCode",
       1},
      {L"-not on the empty variable", L"$p = " + start + L"; if (-not $p) { exit 5 } else { exit 0 }", 5},
      {L"no exit: the failed last statement", L"$p = " + start, 1},
      {L"a condition the model cannot judge", L"$p = " + start + L"; if (Test-Path x) { exit 0 }",
       talvex::standin::kCannotModel},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(exitCodeAfterDeclinedConsent(row.command), row.exitCode)
        << QString::fromStdWString(row.what).toStdString();
  }
}

// The consent prompt declined (ShellExecuteExW fails with ERROR_CANCELLED): a failure for every action that
// needs it, and for a restart nothing is started afterwards.
TEST(ElevationConsent, DeclinedPromptIsAFailureForEveryActionThatNeedsIt) {
  // The actions are plain function pointers, which works because the lambdas capture nothing. The
  // restart row expects the "Could not stop" wording, since a declined restart already fails at
  // its stop.
  struct Row {
    const char* name;
    ServiceControlResult (*run)(WindowsServiceController&);
    const char* message;
    QStringList step;
  } rows[] = {
      {"start, access denied",
       [](WindowsServiceController& c) { return runTask(c.start()); },
       "Could not start services: Administrator permission was denied or the elevated command failed "
       "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).",
       {"elevated", "services", "start", "bridge", "whatsapp"}},
      {"stop, access denied",
       [](WindowsServiceController& c) { return runTask(c.stop()); },
       "Could not stop services: Administrator permission was denied or the elevated command failed "
       "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).",
       {"elevated", "services", "stop", "bridge", "whatsapp"}},
      {"restart, access denied",
       [](WindowsServiceController& c) { return runTask(c.restart()); },
       "Could not stop services: Administrator permission was denied or the elevated command failed "
       "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).",
       {"elevated", "services", "restart", "bridge", "whatsapp"}},
  };
  for (const Row& row : rows) {
    // Exit code 5 is the Windows error for access denied. Returning it for both services puts both
    // into the elevated step, which is why each expected step names bridge and whatsapp.
    ScriptedRunner fake([](const QString&, const QStringList&) { return ProcessResult{.exitCode = 5}; });
    QList<ElevatedCommand> asked;
    ServiceControlSystem system;
    // The command is taken by value so that the coroutine frame owns it, while the list is
    // captured by reference and therefore has to outlive the controller's run.
    system.elevator = [&asked](ElevatedCommand command) -> QCoro::Task<ElevatedResult> {
      asked << command;
      co_return ElevatedResult{ElevatedOutcome::declined, -1, {}};
    };
    WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
    EXPECT_EQ(row.run(controller), (ServiceControlResult{false, row.message})) << row.name;
    // This has to be an ASSERT: the next line reads asked[0], which is out of range if no prompt
    // was requested.
    ASSERT_EQ(asked.size(), 1) << row.name << ": one prompt";
    EXPECT_EQ(asked[0].arguments, row.step) << row.name;
    // One call per service makes two. A third would mean that something was still tried after the
    // refusal, such as a start following the declined restart.
    EXPECT_EQ(fake.calls().size(), 2) << row.name << ": only the two sc.exe calls of the first phase";
  }
}

// A standard user's restart: the stop is refused, so stop, wait and start are one administrator step (one prompt);
// the services that could be stopped without it are started without it.
TEST(ElevationConsent, RestartThatNeedsTheAdministratorAsksOnce) {
  // The two numbers are the exit codes of the unelevated stops, 5 for refused and 0 for stopped.
  // In the second row the bridge stops with 0 and WhatsApp is refused with 5, so only whatsapp
  // goes into the elevated restart and the bridge is started again by a plain sc.exe call.
  struct Row {
    const char* name;
    int bridgeStop, whatsAppStop;
    QStringList step;
    QStringList afterwards;  // sc.exe calls after the stops
  } rows[] = {
      {"both refused", 5, 5, {"elevated", "services", "restart", "bridge", "whatsapp"}, {}},
      {"the daemon refused", 0, 5, {"elevated", "services", "restart", "whatsapp"}, {"start TALVEX Terminal Bridge"}},
  };
  for (const Row& row : rows) {
    // The answer depends on the verb: a stop gets the row's code for the service named in the
    // second argument, and other calls succeed. That lets the later unelevated start of the bridge
    // go through.
    ScriptedRunner fake([&row](const QString&, const QStringList& args) {
      if (args.value(0) == QLatin1String("stop"))
        return ProcessResult{.exitCode = args.value(1) == QLatin1String("TALVEX Terminal Bridge") ? row.bridgeStop
                                                                                                  : row.whatsAppStop};
      return ProcessResult{.exitCode = 0};
    });
    QList<ElevatedCommand> asked;
    ServiceControlSystem system;
    // A restart pauses between its phases, and 10 ms keeps the default pause out of the test's
    // running time.
    system.timings.restartPause = std::chrono::milliseconds(10);
    system.elevator = [&asked](ElevatedCommand command) -> QCoro::Task<ElevatedResult> {
      asked << command;
      co_return ElevatedResult{ElevatedOutcome::finished, 0, {}};
    };
    WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
    EXPECT_EQ(runTask(controller.restart()), (ServiceControlResult{true, "Services started."})) << row.name;
    ASSERT_EQ(asked.size(), 1) << row.name << ": one prompt";
    EXPECT_EQ(asked[0].arguments, row.step) << row.name;
    QStringList afterwards;
    // The first two calls are the stops, so they are skipped. When both were refused nothing is
    // left and the list stays empty, as the first row expects. Only the arguments are joined, so
    // the program name does not appear in the expected text.
    for (const auto& call : fake.calls().mid(2)) afterwards << call.arguments.join(u' ');
    EXPECT_EQ(afterwards, row.afterwards) << row.name;
  }
}

// The sc.exe refusals are the same as in the declined case and only the elevator's answer differs.
// An elevated command that finished with 0 must therefore turn the two refusals into an overall
// success.
TEST(ElevationConsent, AcceptedPromptStillSucceeds) {
  ScriptedRunner fake([](const QString&, const QStringList&) { return ProcessResult{.exitCode = 5}; });
  ServiceControlSystem system;
  system.elevator = [](ElevatedCommand) -> QCoro::Task<ElevatedResult> {
    co_return ElevatedResult{ElevatedOutcome::finished, 0, {}};
  };
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
  EXPECT_EQ(runTask(controller.start()), (ServiceControlResult{true, "Services started."}));
}

}  // namespace
