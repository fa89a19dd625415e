// The real process path: fake sc.exe / powershell.exe scripts on PATH stand in for Windows.
#include "services/system/process_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "services/system/printer_discovery.h"
#include "services/system/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"

using talvex::defaultProcessRunner;
using talvex::ProcessResult;
using talvex::ServiceAction;
using talvex::ServiceControlResult;
using talvex::WindowsServiceController;
using talvex::test::runTask;

namespace {

// Records its arguments ("CALL" then one argument per line) to <name>.log beside itself and answers
// from <name>.out, <name>.err, <name>.sleep and <name>.exit when they exist.
const char* kFakeScript = R"SH(#!/bin/sh
here=$(dirname "$0")
name=$(basename "$0")
{ echo CALL; for a in "$@"; do printf '%s\n' "$a"; done; } >> "$here/$name.log"
[ -f "$here/$name.sleep" ] && sleep "$(cat "$here/$name.sleep")"
[ -f "$here/$name.out" ] && cat "$here/$name.out"
[ -f "$here/$name.err" ] && cat "$here/$name.err" >&2
[ -f "$here/$name.crash" ] && kill -9 $$
exit "$(cat "$here/$name.exit" 2>/dev/null || echo 0)"
)SH";

// Each test gets its own temporary folder, placed first on PATH and holding one copy of the script
// per program name. Tests write answer files there before the run and read the logs back
// afterwards, so the script, answer and recorded share that folder as their only link.
class FakeExecutables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"sc.exe", "powershell.exe"}) {
      QFile f(dir_.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(kFakeScript);
      f.close();
      // Without the execute bits the system would refuse to start the script.
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    }
    oldPath_ = qgetenv("PATH");
    // The folder goes in front so the fakes are found first. The old value has to stay behind it,
    // since the script itself needs dirname, basename, cat and sleep.
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
  }
  // The environment belongs to the whole test process, so later tests would otherwise search a
  // folder that no longer exists.
  void TearDown() override { qputenv("PATH", oldPath_); }

  // A fake talvexctl beside the (pretended) manager in the same folder.
  void plantCompanion() {
    QFile f(dir_.filePath("talvexctl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kFakeScript);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Here what is the suffix the script looks for: out, err, exit, sleep or crash. The file is
  // flushed and closed when f goes out of scope, so the content is complete before any process
  // starts.
  void answer(const QString& program, const char* what, const QByteArray& content) {
    QFile f(dir_.filePath(program + '.' + what));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }

  // Each call's argument list, in call order.
  QList<QStringList> recorded(const QString& program) {
    // A program that was never started has no log, and the result is then an empty list rather
    // than a failure.
    QFile f(dir_.filePath(program + ".log"));
    QList<QStringList> calls;
    if (!f.open(QIODevice::ReadOnly)) return calls;
    // The log is split by line, so an empty argument leaves no trace and one with a line break
    // would come back as two. Tests that compare arguments must use values without either.
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      // The lines CALL, start, X, CALL, stop, X become two lists, {start, X} and {stop, X}.
      if (line == QLatin1String("CALL")) {
        calls.append(QStringList{});
      } else if (!calls.isEmpty()) {
        calls.last().append(line);
      }
    }
    return calls;
  }

  // The folder and its content are removed with the fixture object, after TearDown has put PATH
  // back.
  QTemporaryDir dir_;
  QByteArray oldPath_;
};

// The administrator step is talvexctl beside the manager; without a consent prompt here it runs through the
// runner, and its arguments arrive as they were built.
TEST_F(FakeExecutables, AdministratorStepArrivesIntactThroughTheRealRunner) {
  // Exit code 5 is Windows' access denied, and it is what sends the controller on to the
  // administrator step.
  answer("sc.exe", "exit", "5");
  answer("sc.exe", "out", "[SC] StartService: OpenService FAILED 5:\n\nAccess is denied.\n");
  plantCompanion();
  answer("talvexctl", "exit", "0");
  // The second argument is the manager's pretended path. No such file is created; its folder is
  // what leads to the planted talvexctl.
  WindowsServiceController controller({}, dir_.filePath("talvex_manager"));
  controller.runner = WindowsServiceController::_defaultRunner;

  const ServiceControlResult result = runTask(controller.start());

  EXPECT_EQ(result, (ServiceControlResult{true, "Services started."}));
  // Both services are first tried one by one through sc.exe. A single elevated call then covers
  // the two, under their short names.
  EXPECT_EQ(recorded("sc.exe"),
            (QList<QStringList>{{"start", "TALVEX Terminal Bridge"}, {"start", "TALVEX WhatsApp Service"}}));
  EXPECT_EQ(recorded("talvexctl"), (QList<QStringList>{{"elevated", "services", "start", "bridge", "whatsapp"}}));
}

TEST_F(FakeExecutables, FailedAdministratorStepThroughTheRealRunner) {
  answer("sc.exe", "exit", "5");
  plantCompanion();
  // A value below 256 comes through the script's exit unchanged. As one elevated call stands for
  // both services, its failure names both in the message.
  answer("talvexctl", "exit", "67");  // exit codes are 8-bit here
  WindowsServiceController controller({}, dir_.filePath("talvex_manager"));
  controller.runner = WindowsServiceController::_defaultRunner;
  const ServiceControlResult result = runTask(controller.stop());
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message.toStdString(),
            "Could not stop services: Administrator permission was denied or the elevated command failed "
            "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).");
  EXPECT_EQ(recorded("talvexctl"), (QList<QStringList>{{"elevated", "services", "stop", "bridge", "whatsapp"}}));
}

TEST_F(FakeExecutables, OutputsExitCodeAndLiteralArguments) {
  answer("sc.exe", "exit", "42");  // exit codes are 8-bit here
  answer("sc.exe", "out", "Grüße\r\n");
  answer("sc.exe", "err", "späť\n");
  // Each entry holds something a shell would expand, split or unquote. Arriving unchanged in the
  // log shows that no shell sits between the runner and the program.
  const QStringList hostile{"$(touch pwned)", "; touch pwned2", "a b", "'q'\"", "`x`"};
  const ProcessResult result = runTask(defaultProcessRunner("sc.exe", hostile));
  EXPECT_FALSE(result.startError.has_value());
  EXPECT_EQ(result.exitCode, 42);
  EXPECT_EQ(result.stdOut, QString::fromUtf8("Grüße\r\n"));
  EXPECT_EQ(result.stdErr, QString::fromUtf8("späť\n"));
  EXPECT_EQ(recorded("sc.exe"), QList<QStringList>{hostile});
  // A touch run by a shell would create the file in the working directory of that shell, so both
  // the test's own directory and the fake folder are looked at.
  EXPECT_FALSE(QFile::exists("pwned"));
  EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));
}

TEST_F(FakeExecutables, CrashIsNeverExitCodeZero) {
  // The script tests for the file's existence, not its content, and then kills itself with signal
  // 9 before reaching its exit line.
  answer("sc.exe", "crash", "1");
  const ProcessResult result = runTask(defaultProcessRunner("sc.exe", {}));
  // The process did start, so a crash must show in the exit code and not as a start error.
  EXPECT_FALSE(result.startError.has_value());
  EXPECT_NE(result.exitCode, 0);
}

TEST_F(FakeExecutables, EventLoopKeepsRunningWhileAProcessRuns) {
  // Start calls sc.exe once per service, one after the other, so the run lasts about two seconds.
  // At 20 ms a tick that allows up to about 100 ticks, and the bound of 10 leaves room for a
  // loaded machine.
  answer("sc.exe", "sleep", "1");
  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start();
  WindowsServiceController controller;
  EXPECT_EQ(runTask(controller.start()), (ServiceControlResult{true, "Services started."}));
  // Two one-second processes: a blocked loop would give at most a tick or two.
  EXPECT_GE(ticks, 10);
}

// Printer names that the console's OEM code page cannot hold, as PowerShell writes them when asked for UTF-8.
TEST_F(FakeExecutables, PrinterNamesInUtf8ArriveIntact) {
  // The query starts the program as powershell, without the suffix the fixture's own copy carries,
  // so a further copy is planted under that name.
  QFile fake(dir_.filePath("powershell"));
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write(kFakeScript);
  fake.close();
  fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  answer("powershell", "out", QString::fromUtf8("Küchen-Drucker\r\nПринтер-Касса\r\n厨房打印机\r\n").toUtf8());
  const talvex::PrinterQuery query = runTask(talvex::queryPrinters(defaultProcessRunner));
  EXPECT_EQ(query.names, (QStringList{QString::fromUtf8("Küchen-Drucker"), QString::fromUtf8("Принтер-Касса"),
                                      QString::fromUtf8("厨房打印机")}));
  const auto calls = recorded("powershell");
  ASSERT_EQ(calls.size(), 1);
  // Index 2 is the command text. The encoding has to be set at its very start, before PowerShell
  // writes any name.
  EXPECT_TRUE(calls[0].value(2).startsWith("[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false); "))
      << calls[0].value(2).toStdString();
}

TEST(ProcessRunner, DecodesByTheProgramsCodec) {
  // The three leading bytes are the UTF-8 byte order mark, which must not end up in the text,
  // while C3 BC becomes ü. The literal is split after \xBC because the c of "che" would otherwise
  // be read as another hex digit.
  EXPECT_EQ(talvex::decodeOutput(QByteArray("\xEF\xBB\xBFK\xC3\xBC"
                                            "che\r\n"),
                                 talvex::OutputCodec::utf8),
            QString::fromUtf8("Küche\r\n"));
  EXPECT_EQ(talvex::decodeOutput(QByteArray("\xD0\x9F"), talvex::OutputCodec::utf8), QString::fromUtf8("П"));
  EXPECT_EQ(talvex::decodeOutput(QByteArray(), talvex::OutputCodec::oem), QString());
}

TEST(ProcessRunner, MissingProgramIsAStartErrorWithTheSystemText) {
  // Nothing runs here, so there is no exit code to judge by; the error text is what callers can
  // show.
  const ProcessResult result = runTask(defaultProcessRunner("talvex-no-such-program-here", {"x"}), 10000);
  ASSERT_TRUE(result.startError.has_value());
  EXPECT_FALSE(result.startError->isEmpty());
}

}  // namespace
