// A declined consent prompt, judged by how PowerShell really ends the outer command (the model the Windows
// stand-in powershell.exe uses as well).
#include <gtest/gtest.h>

#include "host/service/powershell_model.h"
#include "services/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::ProcessResult;
using talvex::ServiceAction;
using talvex::ServiceControlResult;
using talvex::WindowsServiceController;
using talvex::standin::exitCodeAfterDeclinedConsent;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// The model against what PowerShell is documented and reported to do with such command texts.
TEST(PowerShellModel, DeclinedStartProcessEndsAsPowerShellEndsIt) {
  // The shared core of the commands; the rows differ only in what surrounds it. Its last quoted
  // argument contains a semicolon and a closing brace, which must not be taken for the end of a
  // statement or block.
  const std::wstring start = L"Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -ArgumentList "
                             L"'-NoProfile','-EncodedCommand','QQB;B}'";
  // After a declined prompt $p stays empty, so a plain "exit $p.ExitCode" ends with 0 and looks
  // like success. The code differs only where the preference variable, a catch that exits or a
  // check of the empty value steps in, or where the failed command is the last statement.
  struct Row {
    const wchar_t* what;
    std::wstring command;
    int exitCode;
  } rows[] = {
      {L"-ErrorAction Stop does not govern it; exit $null is 0", L"$p = " + start + L" -ErrorAction Stop; exit $p.ExitCode", 0},
      {L"the preference variable does make it end the script", L"$ErrorActionPreference = 'Stop'; $p = " + start + L"; exit $p.ExitCode", 1},
      {L"a catch that exits", L"try { $p = " + start + L" } catch { exit 1223 }; exit $p.ExitCode", 1223},
      {L"a catch that does not exit runs on", L"try { $p = " + start + L" } catch { $x = 1 }; exit $p.ExitCode", 0},
      {L"an empty exit code checked", L"$p = " + start + L"\nif ($null -eq $p.ExitCode) { exit 1 }\nexit $p.ExitCode", 1},
      {L"-not on the empty variable", L"$p = " + start + L"; if (-not $p) { exit 5 } else { exit 0 }", 5},
      {L"no exit: the failed last statement", L"$p = " + start, 1},
      {L"a condition the model cannot judge", L"$p = " + start + L"; if (Test-Path x) { exit 0 }", talvex::standin::kCannotModel},
  };
  for (const Row& row : rows) {
    // For a condition the model cannot work out, the expected answer is the marker kCannotModel
    // and not a guessed exit code.
    EXPECT_EQ(exitCodeAfterDeclinedConsent(row.command), row.exitCode) << QString::fromStdWString(row.what).toStdString();
  }
}

// The outer command the controller sends, answered as PowerShell answers a declined prompt.
TEST(ElevationConsent, DeclinedPromptIsAFailureForEveryActionThatNeedsIt) {
  // scExit is the answer of sc.exe for both services. With 5 neither can be handled without
  // elevation, which is why both names stand in the message.
  struct Row {
    const char* name;
    ServiceAction action;
    int scExit;
    const char* message;
  } rows[] = {
      {"start, access denied", ServiceAction::start, 5,
       "Could not start services: Administrator permission was denied or the elevated command failed "
       "(TALVEX Terminal Bridge, TALVEX WhatsApp Service)."},
      {"stop, access denied", ServiceAction::stop, 5,
       "Could not stop services: Administrator permission was denied or the elevated command failed "
       "(TALVEX Terminal Bridge, TALVEX WhatsApp Service)."},
  };
  for (const Row& row : rows) {
    ScriptedRunner fake([&](const QString& exe, const QStringList& args) {
      if (exe == QLatin1String("sc.exe")) return ProcessResult{.exitCode = row.scExit};
      // The third argument is the command text the controller really sends, and the model works
      // out its exit code. If that text stopped turning a declined prompt into a non-zero code,
      // the answer here would become 0 and the test would fail.
      return ProcessResult{.exitCode = exitCodeAfterDeclinedConsent(args.value(2).toStdWString()),
                           .stdErr = QStringLiteral("Start-Process : This command cannot be run due to the error: "
                                                    "The operation was canceled by the user.")};
    });
    WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"));
    const ServiceControlResult result = runTask(controller._apply(row.action));
    EXPECT_EQ(result, (ServiceControlResult{false, row.message})) << row.name;
    // Both services share one elevated command, so the operator sees a single prompt, and a
    // declined one is not repeated.
    EXPECT_EQ(fake.callsTo(QStringLiteral("powershell.exe")).size(), 1) << row.name;
  }
}

TEST(ElevationConsent, AcceptedPromptStillSucceeds) {
  // sc.exe still refuses with 5, but the elevated command ends with 0. The later answer decides,
  // and nothing of the first refusal may remain in the result.
  ScriptedRunner fake([](const QString& exe, const QStringList&) {
    return ProcessResult{.exitCode = exe == QLatin1String("sc.exe") ? 5 : 0};
  });
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"));
  EXPECT_EQ(runTask(controller.start()), (ServiceControlResult{true, "Services started."}));
}

}  // namespace
