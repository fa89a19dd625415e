// The support log: the lines of a save, a service action and an online/offline
// change, no secret in any line, and rotation that bounds its size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <utility>
#include <vector>

#include "services/http/bridge_api_service.h"
#include "services/support/support_log.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"

using namespace talvex;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// Made distinctive enough to search for in raw log bytes. The second save in the test below uses
// it with "-2" added, so one search for kKey finds either key.
const QString kKey = QStringLiteral("TILL-7-SECRET-KEY-93e1");

// The code under test takes no log as a parameter and writes to whichever one is installed for the
// process. Each test therefore installs its own, which writes into the logs folder of its own
// sandbox under the program name "manager".
class SupportLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    installSupportLog(std::make_shared<SupportLog>(logs(), QStringLiteral("manager")));
  }
  // Uninstalls before the sandbox_ member is destroyed; otherwise the process would keep a log
  // that points into this test's folder.
  void TearDown() override { installSupportLog(nullptr); }

  QString logs() const { return sandbox_.path("logs"); }
  SettingsFileEnvironment env(const QString& programData) const { return sandbox_.environmentWith(programData); }
  // The events of every log file, oldest first, without their time and program.
  QStringList events() const {
    QStringList out;
    QStringList files = QDir(logs()).entryList({"talvex*.log"}, QDir::Files);
    // Longer names go first and equal lengths in descending order, so talvex.2.log, talvex.1.log,
    // talvex.log come out oldest to newest. Comparing the length first matters from ten files on:
    // as plain text "talvex.9.log" sorts above "talvex.10.log", although the tenth is older.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
      return a.size() > b.size() || (a.size() == b.size() && a > b);
    });
    // Anchored at the line start, so a matching text inside an event survives. A line without the
    // expected prefix is returned whole and then fails the caller's comparison.
    static const QRegularExpression prefix(QStringLiteral("^\\S+ manager\\[\\d+\\] "));
    for (const QString& name : files) {
      QFile f(QDir(logs()).filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      // Dropping empty parts removes the piece after the last newline, but it would hide a blank
      // line in the log too. A test that cares about this has to count newlines in allBytes().
      for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        out << QString(line).remove(prefix);
      }
    }
    return out;
  }
  // Reads whatever lies in the logs folder, not just talvex*.log, and keeps the prefixes, so a
  // search for a secret misses no file. The files are not put in order of age; use events() where
  // order matters.
  QByteArray allBytes() const {
    QByteArray bytes;
    for (const QString& name : QDir(logs()).entryList(QDir::Files)) {
      QFile f(QDir(logs()).filePath(name));
      if (f.open(QIODevice::ReadOnly)) bytes += f.readAll();
    }
    return bytes;
  }

  test::SettingsSandbox sandbox_;
};

TEST_F(SupportLogTest, ALineCarriesTheLocalTimeWithItsOffsetTheProgramAndOneEvent) {
  // The carriage return and the line feed each become a space, hence the two spaces before "third"
  // in the pattern.
  logSupportEvent("first\nsecond\r\nthird");
  QFile f(QDir(logs()).filePath("talvex.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  const QRegularExpression line(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)"
                     " manager\\[\\d+\\] first second  third\\n$"));
  EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

// Whatever breaks a line for a reader of the file (a text editor takes U+2028 and U+2029 as line breaks too)
// becomes a space, so one event is always one line.
TEST_F(SupportLogTest, EveryLineBreakOfAnEventBecomesASpace) {
  struct Row {
    const char* name;
    QString event;
    QString logged;
  };
  // Breaks are replaced one for one and neither merged nor trimmed. The last row shows it: U+2029
  // gives the leading space, the carriage return and U+2028 give the two between x and y, and the
  // final line feed gives the trailing one.
  const Row rows[] = {
      {"line feed", QStringLiteral("a\nb"), QStringLiteral("a b")},
      {"carriage return and line feed", QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
      {"line separator", QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a b")},
      {"paragraph separator", QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b"), QStringLiteral("a b")},
      {"all of them", QString(QChar(0x2029)) + QStringLiteral("x\r") + QChar(0x2028) + QStringLiteral("y\n"),
       QStringLiteral(" x  y ")},
  };
  for (const Row& row : rows) logSupportEvent(row.event);
  QStringList expected;
  for (const Row& row : rows) expected << row.logged;
  EXPECT_EQ(events(), expected);
  const QString text = QString::fromUtf8(allBytes());
  // One newline per row, five here, proves what events() cannot show, since it skips blank lines.
  // The loop below then looks for the breaks that events() does not split at.
  EXPECT_EQ(text.count(u'\n'), qsizetype(std::size(rows)));
  for (const QChar c : {QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) EXPECT_FALSE(text.contains(c)) << int(c.unicode());
}

TEST_F(SupportLogTest, EachSaveNamesItsFileAndOutcomeButNeverTheKey) {
  ASSERT_TRUE(sandbox_.makeProgramFolders());
  const BridgeSettings settings(BridgeSettingsInit{.registrationKey = kKey});
  const QString file = sandbox_.path("pd/TALVEX Terminal Bridge/appsettings.terminal.json");
  ASSERT_TRUE(saveSettingsFile(settings, env(sandbox_.path("pd"))));
  // A changed key saved over the file just written covers an update as well as a first write; both
  // must log the same text.
  ASSERT_TRUE(
      saveSettingsFile(BridgeSettings(BridgeSettingsInit{.registrationKey = kKey + "-2"}), env(sandbox_.path("pd"))));
  // A settings folder that cannot be made (a plain file is in its way) fails
  // the save at once.
  QFile plain(sandbox_.path("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // The plain file stands where the program data folder should be, so no folder can be made
  // beneath it. The line then names the folder that failed instead of the settings file.
  ASSERT_FALSE(saveSettingsFile(settings, env(sandbox_.path("plain"))));

  EXPECT_EQ(events(), (QStringList{"save: wrote " + file, "save: wrote " + file,
                                   "save: failed, the settings folder " + sandbox_.path("plain") +
                                       "/TALVEX Terminal Bridge could not be created"}));
  EXPECT_FALSE(allBytes().contains(kKey.toUtf8()));
}

TEST_F(SupportLogTest, AServiceActionNamesItsOutcomeAndTheExitCodesBehindIt) {
  // The bridge is refused for lack of rights, the daemon is already running;
  // the administrator step then works.
  ScriptedRunner fake([](const QString& exe, const QStringList& args) {
    if (exe.contains("talvexctl")) return ProcessResult{.exitCode = 0};
    // The service name is the second argument, after the verb. The bridge's 5 sends it to the
    // administrator step, while 1056 already counts as success for the other service, so the
    // step's arguments name the bridge alone.
    return ProcessResult{.exitCode = args.value(1) == "TALVEX Terminal Bridge" ? 5 : 1056};
  });
  BridgeApiConfig config;
  config.runner = fake.runner();
  BridgeApiService api(config);
  const ServiceControlResult started = runTask(api.startAllServices());
  ASSERT_TRUE(started.success);
  fake.setAnswer(
      [](const QString&, const QStringList&) { return ProcessResult{.exitCode = 1053, .stdErr = "timed out"}; });
  ASSERT_FALSE(runTask(api.stopAllServices()).success);
  // A program that never ran has no exit code, so the log says "not started" with the reason.
  // Restart gives up after the failed stop, which is why its line speaks of stopping and lists no
  // start.
  fake.setAnswer([](const QString&, const QStringList&) { return ProcessResult{.startError = "No such file"}; });
  ASSERT_FALSE(runTask(api.restartAllServices()).success);

  EXPECT_EQ(events(), (QStringList{"service start: succeeded: Services started. [sc.exe start TALVEX "
                                   "Terminal Bridge: exit code 5; "
                                   "sc.exe start TALVEX WhatsApp Service: exit code 1056; "
                                   "talvexctl elevated services start bridge: exit code 0]",
                                   "service stop: failed: Could not stop services: TALVEX Terminal "
                                   "Bridge: timed out (exit code 1053); "
                                   "TALVEX WhatsApp Service: timed out (exit code 1053) [sc.exe stop "
                                   "TALVEX Terminal Bridge: exit code "
                                   "1053; sc.exe stop TALVEX WhatsApp Service: exit code 1053]",
                                   "service restart: failed: Could not stop services: TALVEX Terminal "
                                   "Bridge: No such file; TALVEX "
                                   "WhatsApp Service: No such file [sc.exe stop TALVEX Terminal Bridge: "
                                   "not started (No such file); "
                                   "sc.exe stop TALVEX WhatsApp Service: not started (No such file)]"}));
  EXPECT_FALSE(allBytes().contains("EncodedCommand"));
}

// A separate coroutine, so that the runner lambda below is an ordinary function: it records the
// call at once, and no suspended coroutine depends on the lambda's captures.
QCoro::Task<ProcessResult> answeredZero() { co_return ProcessResult{.exitCode = 0}; }

// Logging a service action must not change how its programs run: sc.exe keeps its time limit and code page.
TEST_F(SupportLogTest, ALoggedServiceActionKeepsEachProgramsLimitAndCodePage) {
  std::vector<std::pair<QString, talvex::ProcessOptions>> seen;
  BridgeApiConfig config;
  config.runner = [&seen](QString exe, QStringList, talvex::ProcessOptions options) {
    seen.emplace_back(exe, options);
    return answeredZero();
  };
  BridgeApiService api(config);
  ASSERT_TRUE(runTask(api.startAllServices()).success);
  // Without this the loop would pass on an empty list. With each program answering 0 no
  // administrator step is needed, so the recorded calls are those to sc.exe.
  ASSERT_FALSE(seen.empty());
  for (const auto& [exe, options] : seen) {
    EXPECT_EQ(options.codec, talvex::OutputCodec::oem) << exe.toStdString();
    EXPECT_EQ(options.timeLimit, std::chrono::seconds(40)) << exe.toStdString();
  }
}

TEST_F(SupportLogTest, OnlineAndOfflineChangesAreLoggedNotEachProbe) {
  HttpResponder bridge;
  const HttpRoute health = test::json(R"({"version":"2.4.1","defaultPrinter":"POS-80"})");
  bridge.route("/health", health);
  bridge.route("/whatsapp/status", test::json(R"({"status":"READY","phone":"+44 7700 900123"})"));
  BridgeApiConfig config;
  config.bridgeBaseUrl = bridge.baseUrl();
  // Nothing listens on this port, so READY can only arrive through the bridge's own
  // /whatsapp/status route. The reply also carries a phone number, which the expected line leaves
  // out.
  config.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
  BridgeApiService api(config);

  for (int probe = 0; probe < 3; ++probe) {
    runTask(api.checkBridgeHealth());
    runTask(api.checkWhatsAppStatus());
  }
  HttpRoute down;
  down.status = 503;
  bridge.route("/health", down);
  bridge.route("/whatsapp/status", down);
  for (int probe = 0; probe < 3; ++probe) {
    runTask(api.checkBridgeHealth());
    runTask(api.checkWhatsAppStatus());
  }
  bridge.route("/health", health);
  runTask(api.checkBridgeHealth());

  const QStringList lines = events();
  // Thirteen probes give five lines: two for the first answers, two when both routes turn to 503,
  // and one when the bridge alone recovers. A line per probe, or none for the first state, would
  // change the count.
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "state: print bridge online (version 2.4.1)");
  EXPECT_EQ(lines[1], "state: WhatsApp daemon online (READY)");
  EXPECT_TRUE(lines[2].startsWith("state: print bridge offline (")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].startsWith("state: WhatsApp daemon offline")) << lines[3].toStdString();
  EXPECT_EQ(lines[4], "state: print bridge online (version 2.4.1)");
}

TEST_F(SupportLogTest, ATimedOutChildProcessIsNamedWithItsLimit) {
  // The log shortens the path to the program's file name and gives the limit in milliseconds, so
  // 30 seconds reads as 30000 ms.
  logChildProcessTimedOut("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", std::chrono::seconds(30));
  EXPECT_EQ(events(), QStringList{"process: powershell.exe did not finish "
                                  "within 30000 ms and was ended"});
}

TEST(SupportLogRotation, BoundsTheSizeAndKeepsTheNewestLines) {
  QTemporaryDir root;
  // Built directly and never installed, so the small limits touch no other test. The logs folder
  // does not exist yet and has to be created by the writing.
  const SupportLog log(root.filePath("logs"), "talvexctl", {.maxFileBytes = 2000, .rotatedFiles = 2});
  // Padding to four digits keeps the events equally long. A line takes at least 49 bytes with its
  // prefix, so 500 of them come to over 24,000 bytes, far more than the 6,000 that three files may
  // hold.
  for (int i = 0; i < 500; ++i) log.write(QStringLiteral("event %1").arg(i, 4, 10, QChar('0')));
  const QDir dir(root.filePath("logs"));
  EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name), (QStringList{"talvex.1.log", "talvex.2.log", "talvex.log"}));
  qint64 total = 0;
  for (const QString& name : dir.entryList(QDir::Files)) {
    const qint64 size = QFileInfo(dir.filePath(name)).size();
    EXPECT_LE(size, 2000) << name.toStdString();
    // The current file may have been started a moment ago, so the lower bound applies to the
    // rotated ones alone. Lines are short against 2000 bytes, so a file below 1000 would have been
    // rotated too early.
    if (name != "talvex.log") {
      EXPECT_GT(size, 1000) << name.toStdString() << " was rotated only when full";
    }
    total += size;
  }
  EXPECT_LE(total, 3 * 2000);
  QFile newest(dir.filePath("talvex.log"));
  ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
  EXPECT_TRUE(newest.readAll().endsWith("event 0499\n"));
}

}  // namespace
