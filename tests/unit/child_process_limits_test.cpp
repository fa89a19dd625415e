// Every child process has a time limit: the callers pass theirs, a hung process is killed at it, and the
// operator reads what timed out.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "services/system/printer_discovery.h"
#include "services/support/support_log.h"
#include "services/system/windows_names.h"
#include "services/system/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using namespace std::chrono_literals;
using talvex::OutputCodec;
using talvex::ProcessResult;
using talvex::ServiceControlResult;
using talvex::ServiceControlSystem;
using talvex::WindowsServiceController;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

const QString kBridge = talvex::windowsNames::kBridgeService;
const QString kWhatsApp = talvex::windowsNames::kWhatsAppService;

TEST(ChildProcessLimits, EachProgramRunsWithItsLimitAndCodec) {
  // Exit code 5 from sc.exe sends start() on to the administrator step, so a single start() makes
  // three calls: sc.exe for each of the two services, then the elevated program. The printer query
  // adds the fourth.
  ScriptedRunner fake([](const QString& exe, const QStringList&) {
    return ProcessResult{.exitCode = exe == QLatin1String("sc.exe") ? 5 : 0};
  });
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"));
  runTask(controller.start());
  runTask(talvex::queryPrinters(fake.runner()));
  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 4);
  for (int i : {0, 1}) {
    EXPECT_EQ(calls[i].options.timeLimit, 40s) << "sc.exe";
    EXPECT_EQ(calls[i].options.codec, OutputCodec::oem) << "sc.exe";
  }
  EXPECT_EQ(calls[2].options.timeLimit, 120s) << "the administrator step";
  EXPECT_EQ(calls[3].executable, QStringLiteral("powershell"));
  EXPECT_EQ(calls[3].options.timeLimit, 15s) << "the printer query";
  EXPECT_EQ(calls[3].options.codec, OutputCodec::utf8) << "the printer query";
}

struct HangCase {
  const char* name;
  bool bridgeScHangs;
  bool elevatedHangs;
  // Exit code of sc.exe for the WhatsApp service. With 5 that service alone goes on to the
  // administrator step, which is why the second message names it and not the bridge.
  int whatsAppSc;
  ServiceControlResult result;
};

TEST(ChildProcessLimits, HungProgramsAreReportedByWhatTimedOut) {
  const HangCase rows[] = {
      {"sc.exe hangs for the bridge",
       true,
       false,
       0,
       {false,
        "Could not start services: TALVEX Terminal Bridge: sc.exe did not finish within 300 ms and was stopped",
        {"sc.exe start TALVEX Terminal Bridge"}}},
      // Never "stopped": the prompt and the elevated work may go on after the limit.
      {"the administrator step does not answer",
       false,
       true,
       5,
       {false,
        "Could not start services: The administrator step did not answer within 400 ms and may still "
        "complete (TALVEX WhatsApp Service); the status shows what it did.",
        {"talvexctl.exe elevated services (administrator step)"}}},
  };
  for (const HangCase& row : rows) {
    ScriptedRunner fake([&](const QString&, const QStringList& args) {
      return ProcessResult{.exitCode = args.value(1) == kWhatsApp ? row.whatsAppSc : 0};
    });
    fake.setHangs([&](const QString& exe, const QStringList& args) {
      // A program other than sc.exe counts as the administrator step here. In the first row sc.exe
      // hangs for the bridge but still answers 0 for WhatsApp, so the result must blame one
      // service, not both.
      return exe == QLatin1String("sc.exe") ? row.bridgeScHangs && args.value(1) == kBridge : row.elevatedHangs;
    });
    ServiceControlSystem system;
    // The expected messages quote these limits, 300 ms for sc.exe and 400 ms for the administrator
    // step, so swapping them would fail both rows.
    system.timings.scLimit = 300ms;
    system.timings.elevatedLimit = 400ms;
    WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
    EXPECT_EQ(runTask(controller.start()), row.result) << row.name;
  }
}

TEST(ChildProcessLimits, HungPrinterQueryGivesTheFallbackListAndSaysWhy) {
  ScriptedRunner fake;
  fake.setHangs([](const QString&, const QStringList&) { return true; });
  // The explicit 200 ms replaces the 15 s limit that applies when none is passed, and the problem
  // text must quote it.
  const talvex::PrinterQuery query = runTask(talvex::queryPrinters(fake.runner(), 200ms));
  EXPECT_EQ(query.names, talvex::fallbackPrinters());
  EXPECT_TRUE(query.timedOut);
  ASSERT_TRUE(query.problem.has_value());
  EXPECT_TRUE(query.problem->startsWith("The printer list did not arrive within 200 ms"))
      << query.problem->toStdString();
}

// The real runner kills a program that outlives its limit, and the event loop is free meanwhile.
TEST(ChildProcessLimits, RealRunnerKillsAProgramAtItsLimit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString script = dir.filePath(QStringLiteral("hangs.sh"));
  {
    // The inner block closes the file before the run: Linux refuses to execute a file that is
    // still open for writing.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The shell records its own pid next to the script, prints a line and then hangs. exec turns
    // the shell itself into sleep under the same pid, so the recorded pid is the process that must
    // die; a plain sleep would be a child with another pid.
    f.write("#!/bin/sh\necho $$ > \"$0.pid\"\nprintf 'partial\\n'\nexec sleep 60\n");
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The support log records the kill (and only that: the program's output never reaches it).
  talvex::installSupportLog(
      std::make_shared<talvex::SupportLog>(dir.filePath(QStringLiteral("logs")), QStringLiteral("manager")));
  QElapsedTimer clock;
  clock.start();
  const ProcessResult result = runTask(talvex::defaultProcessRunner(script, {}, {500ms, OutputCodec::system}), 30000);
  // Detached before the ASSERT lines that follow, since a failed ASSERT leaves the test at once
  // and would keep a log installed whose directory is then deleted.
  talvex::installSupportLog(nullptr);
  QFile log(dir.filePath(QStringLiteral("logs/talvex.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no support log line for the timed-out program";
  const QString logged = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(logged.contains(QStringLiteral("process: hangs.sh did not finish within 500 ms and was ended")))
      << logged.toStdString();
  EXPECT_FALSE(logged.contains(QStringLiteral("partial")));
  EXPECT_LT(clock.elapsed(), 20000);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.stdOut, QStringLiteral("partial\n"));
  QFile pidFile(script + ".pid");
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  const pid_t pid = static_cast<pid_t>(pidFile.readAll().trimmed().toLong());
  // toLong() gives 0 for text that is not a number, and kill(0, 0) would address the test's own
  // process group and succeed.
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and just tests whether the pid exists. A killed but unreaped child
  // still exists, so this also needs the runner to have reaped it.
  EXPECT_NE(::kill(pid, 0), 0) << "the hung program is still running";
}

}  // namespace
