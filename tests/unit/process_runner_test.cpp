// The real process path: fake sc.exe / powershell.exe scripts on PATH stand in for Windows.
#include "services/process_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "services/printer_discovery.h"
#include "services/windows_service_controller.h"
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

// Puts scripts named like the Windows programs first on PATH, so code that starts a program by
// bare name runs them as real processes. A test prepares replies with answer(), runs the code,
// then reads back with recorded() what the scripts were given. Scripts, replies and logs share one
// temporary folder per test, so nothing carries over.
class FakeExecutables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"sc.exe", "powershell.exe"}) {
      QFile f(dir_.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(kFakeScript);
      f.close();
      // Without the execute bits the PATH search would not accept the script as a program.
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    }
    oldPath_ = qgetenv("PATH");
    // The old PATH stays behind the temporary folder because the script itself needs cat, sleep,
    // dirname and basename from it.
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
  }
  // The environment belongs to the whole process, so a PATH left changed would reach the tests
  // that run afterwards.
  void TearDown() override { qputenv("PATH", oldPath_); }

  // Writes the file that the script looks for: answer("sc.exe", "exit", "5") creates sc.exe.exit,
  // and from then on each sc.exe call exits with 5. The script reads these files afresh on each
  // call, so an answer holds until it is overwritten.
  void answer(const QString& program, const char* what, const QByteArray& content) {
    QFile f(dir_.filePath(program + '.' + what));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }

  // Each call's argument list, in call order.
  QList<QStringList> recorded(const QString& program) {
    QFile f(dir_.filePath(program + ".log"));
    QList<QStringList> calls;
    // No log means the program was never run, which is an empty list and not an error.
    if (!f.open(QIODevice::ReadOnly)) return calls;
    // The log has one argument per line, so this reading holds for arguments that are not empty,
    // contain no line break and are not the word CALL.
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      if (line == QLatin1String("CALL")) {
        calls.append(QStringList{});
      } else if (!calls.isEmpty()) {
        calls.last().append(line);
      }
    }
    return calls;
  }

  QTemporaryDir dir_;
  QByteArray oldPath_;
};

TEST_F(FakeExecutables, ElevatedScriptArrivesIntactThroughTheRealRunner) {
  // Both plain sc.exe calls fail with 5, access denied, which makes the controller fall back to
  // one elevated PowerShell command for the two services. That command exits with 0, so the
  // overall result is a success.
  answer("sc.exe", "exit", "5");
  answer("sc.exe", "out", "[SC] StartService: OpenService FAILED 5:\n\nAccess is denied.\n");
  answer("powershell.exe", "exit", "0");
  WindowsServiceController controller;  // the default runner

  const ServiceControlResult result = runTask(controller.start());

  EXPECT_EQ(result, (ServiceControlResult{true, "Services started."}));
  EXPECT_EQ(recorded("sc.exe"), (QList<QStringList>{{"start", "TALVEX Terminal Bridge"},
                                                    {"start", "TALVEX WhatsApp Service"}}));
  const auto ps = recorded("powershell.exe");
  ASSERT_EQ(ps.size(), 1);
  ASSERT_EQ(ps[0].size(), 3);
  EXPECT_EQ(ps[0][0], "-NoProfile");
  EXPECT_EQ(ps[0][1], "-Command");
  const QString prefix =
      "try { $p = Start-Process -FilePath (Join-Path $env:SystemRoot 'System32\\WindowsPowerShell\\v1.0\\powershell.exe') "
      "-Verb RunAs -Wait -PassThru -WindowStyle Hidden -ErrorAction Stop -ArgumentList "
      "'-NoProfile','-ExecutionPolicy','Bypass','-EncodedCommand','";
  // This tail decides the exit code: 1223 when Start-Process throws, 1 when the process object has
  // no exit code, otherwise the code of the elevated process.
  const QString suffix = "' } catch { exit 1223 }; if ($null -eq $p.ExitCode) { exit 1 }; exit $p.ExitCode";
  const QString outer = ps[0][2];
  ASSERT_TRUE(outer.startsWith(prefix) && outer.endsWith(suffix)) << outer.toStdString();
  // What lies between prefix and suffix is the Base64 text. PowerShell takes -EncodedCommand as
  // Base64 over little-endian UTF-16, hence two bytes per character unit in the next step.
  const QByteArray utf16 = QByteArray::fromBase64(outer.mid(prefix.size(), outer.size() - prefix.size() - suffix.size()).toLatin1());
  const QString script = QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
  EXPECT_EQ(script.toStdString(),
            "$ErrorActionPreference = \"Stop\";\n"
            "Start-Service -Name 'TALVEX Terminal Bridge','TALVEX WhatsApp Service'");
}

// powershell.exe ends as PowerShell does when the prompt is declined (the cancellation is a
// statement-terminating error): the command text decides its exit code.
TEST_F(FakeExecutables, DeclinedConsentThroughTheRealRunner) {
  answer("sc.exe", "exit", "5");
  // SetUp has already put the general script under this name, and QFile::link does not replace an
  // existing file.
  QFile::remove(dir_.filePath("powershell.exe"));
  ASSERT_TRUE(QFile::link(QStringLiteral(DECLINING_POWERSHELL), dir_.filePath("powershell.exe")));
  WindowsServiceController controller;
  const ServiceControlResult result = runTask(controller.stop());
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message.toStdString(),
            "Could not stop services: Administrator permission was denied or the elevated command failed "
            "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).");
}

TEST_F(FakeExecutables, OutputsExitCodeAndLiteralArguments) {
  answer("sc.exe", "exit", "42");  // exit codes are 8-bit here
  // The umlauts show that the bytes are decoded as UTF-8, and the CRLF must come through
  // unchanged. Different text on each stream shows that the two are not mixed.
  answer("sc.exe", "out", "Grüße\r\n");
  answer("sc.exe", "err", "späť\n");
  // Each of these would change if a shell saw the command line: substitution, a second command,
  // splitting at the space, quote removal and backticks. Passed on literally, they reach the log
  // exactly as written here.
  const QStringList hostile{"$(touch pwned)", "; touch pwned2", "a b", "'q'\"", "`x`"};
  const ProcessResult result = runTask(defaultProcessRunner("sc.exe", hostile));
  EXPECT_FALSE(result.startError.has_value());
  EXPECT_EQ(result.exitCode, 42);
  EXPECT_EQ(result.stdOut, QString::fromUtf8("Grüße\r\n"));
  EXPECT_EQ(result.stdErr, QString::fromUtf8("späť\n"));
  EXPECT_EQ(recorded("sc.exe"), QList<QStringList>{hostile});
  // Had a shell run the first argument, the file would appear in the working directory; the folder
  // of the script is checked as well.
  EXPECT_FALSE(QFile::exists("pwned"));
  EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));
}

TEST_F(FakeExecutables, CrashIsNeverExitCodeZero) {
  // Only the existence of this file counts: the script then kills itself with signal 9 and never
  // reaches its exit line. Such a process did start, so startError stays empty and the exit code
  // alone has to show the failure.
  answer("sc.exe", "crash", "1");
  const ProcessResult result = runTask(defaultProcessRunner("sc.exe", {}));
  EXPECT_FALSE(result.startError.has_value());
  EXPECT_NE(result.exitCode, 0);
}

TEST_F(FakeExecutables, EventLoopKeepsRunningWhileAProcessRuns) {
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
  // The printer query starts "powershell" without the extension, so it needs a script of its own.
  // The script derives its log and answer names from the name it is called by.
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
  // The command text follows -NoProfile and -Command. value(2) gives an empty string if it is
  // absent, so a shorter list fails the check instead of asserting inside Qt.
  EXPECT_TRUE(calls[0].value(2).startsWith("[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false); "))
      << calls[0].value(2).toStdString();
}

TEST(ProcessRunner, DecodesByTheProgramsCodec) {
  // The leading byte order mark must not show up in the text. The literal is split after \xBC
  // because the "c" of "che" would otherwise be read as another hex digit.
  EXPECT_EQ(talvex::decodeOutput(QByteArray("\xEF\xBB\xBFK\xC3\xBC" "che\r\n"), talvex::OutputCodec::utf8),
            QString::fromUtf8("Küche\r\n"));
  EXPECT_EQ(talvex::decodeOutput(QByteArray("\xD0\x9F"), talvex::OutputCodec::utf8), QString::fromUtf8("П"));
  // Empty input has the same result in any OEM code page, so this check does not depend on the
  // machine.
  EXPECT_EQ(talvex::decodeOutput(QByteArray(), talvex::OutputCodec::oem), QString());
}

TEST(ProcessRunner, MissingProgramIsAStartErrorWithTheSystemText) {
  // A program that cannot be started is reported through startError and not through an exit code,
  // so callers have to look at startError first.
  const ProcessResult result = runTask(defaultProcessRunner("talvex-no-such-program-here", {"x"}), 10000);
  ASSERT_TRUE(result.startError.has_value());
  EXPECT_FALSE(result.startError->isEmpty());
}

}  // namespace
