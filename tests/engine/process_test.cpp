// The real engine, plug-ins, application and launcher, run as separate processes.

#include <gtest/gtest.h>
#include <sched.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app_plugin_calls.h"
#include "build_settings.h"

namespace {

using json = nlohmann::json;

// The folder comes from a compile-time macro. The probe, the launcher and the plug-in library used
// below are looked up in it by name, so those targets must be built there before these tests run.
const QString kOut = QStringLiteral(TALVEX_TEST_OUT_DIR);
// Compared as a complete line of standard error, so a change in the launcher's wording, even of
// the full stop, must be made here too.
const QString kFailure = QStringLiteral("Failed to create view controller.");

// The default values describe a process that never started, so a caller can check the result
// without a separate error flag.
struct ProcessRun {
  // Stays -1 when the process did not start, was ended by a signal or was killed after the
  // timeout. A real exit code is stored only for a normal exit.
  int exitCode = -1;
  bool finished = false;
  QString out;
  QString err;
  // Null without such a line and a discarded value when its text is not valid JSON. is_object() is
  // false for both, so check it before reading keys.
  json probe;                // the PROBE line, when there is one
  QStringList consoleLines;  // standard output without the PROBE line
};

// Adds to the inherited environment rather than replacing it. The inserted values win over any set
// in the shell that runs the tests.
QProcessEnvironment headless() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A screen larger than the window, as on a desktop: the default offscreen screen is 800 x 600.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=" TALVEX_TEST_OFFSCREEN_CONFIG));
  // Turns off debug messages and everything from the platform plug-in categories, which would
  // otherwise mix with the text the tests capture.
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;qt.qpa.*=false"));
  return env;
}

// Blocks until the program has ended or been killed, then returns all it printed. It raises no
// test failure itself: callers judge the returned exit code, flag and texts.
ProcessRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& workingDir = QString(), int timeoutMs = 60000) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setProcessEnvironment(env);
  // An empty folder name would make QProcess start the child in the test's own working directory.
  // The temporary folder keeps a run from depending on where the tests were started.
  p.setWorkingDirectory(workingDir.isEmpty() ? QDir::tempPath() : workingDir);
  p.start();
  ProcessRun r;
  if (!p.waitForStarted(10000)) return r;
  r.finished = p.waitForFinished(timeoutMs);
  // The wait after the kill lets QProcess collect the ended child, so the exit status below is a
  // crash exit and the output printed so far can still be read.
  if (!r.finished) {
    p.kill();
    p.waitForFinished(5000);
  }
  // exitCode() means something only after a normal exit. A program stopped by a signal becomes -1
  // here and cannot pass for one that returned 0.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  // Blank lines are dropped here, so they never count as console output. The full text remains in
  // r.out.
  for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("PROBE "))) {
      // Skips the six characters of the prefix: PROBE {"a":1} is parsed from {"a":1}. The last
      // argument turns exceptions off, so broken JSON gives a discarded value instead of throwing.
      // If there are several such lines, the last one wins.
      r.probe = json::parse(line.mid(6).toStdString(), nullptr, false);
    } else {
      r.consoleLines << line;
    }
  }
  return r;
}

ProcessRun probe(const QStringList& args) {
  return run(QDir(kOut).filePath(QStringLiteral("engine_probe")), args, headless());
}

// --- start-up and window preparation --------------------------------------------------------------------

struct InitialState {
  // Used both as the option's value and as the test's name suffix, so it may hold only characters
  // that GoogleTest allows in names: "minimized" gives --initial-state=minimized and a test ending
  // in /minimized.
  const char* name;
};

class WindowStartTest : public ::testing::TestWithParam<InitialState> {};

// The expected end state is the same for every parameter: whatever state the window comes up in,
// preparation must undo it and leave one size, one minimum and a centred position.
TEST_P(WindowStartTest, endsAsNormalCentredWindowWithItsMinimumSize) {
  const ProcessRun r = probe({QStringLiteral("--initial-state=%1").arg(QLatin1String(GetParam().name))});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Must come before the lookups. Operator [] on a constant JSON value neither adds a missing key
  // nor reports it, so the probe has to print every key read below.
  ASSERT_TRUE(r.probe.is_object()) << r.out.toStdString();
  const json& w = r.probe;
  EXPECT_TRUE(w["started"].get<bool>()) << w.dump();
  // Without this check a run that ignored the requested state would pass as well, since the window
  // would then have been normal from the beginning.
  EXPECT_TRUE(w["initialStateApplied"].get<bool>()) << "the window did not come up in the state under test";
  EXPECT_EQ(w["title"], "TALVEX Terminal Bridge Manager");
  EXPECT_TRUE(w["visible"].get<bool>());
  EXPECT_TRUE(w["active"].get<bool>());
  EXPECT_FALSE(w["maximized"].get<bool>());
  EXPECT_FALSE(w["minimized"].get<bool>());
  EXPECT_FALSE(w["fullScreen"].get<bool>());
  EXPECT_EQ(w["width"], 1180);
  EXPECT_EQ(w["height"], 760);
  EXPECT_EQ(w["minWidth"], 980);
  EXPECT_EQ(w["minHeight"], 650);
  // One pixel of tolerance covers rounding: a window 760 high in an area 1001 high leaves 241 to
  // share, and half of that is 120.5, which no whole position can meet.
  EXPECT_LE(std::abs(w["centerDx"].get<int>()), 1) << w.dump();
  EXPECT_LE(std::abs(w["centerDy"].get<int>()), 1) << w.dump();
  EXPECT_FALSE(w["isDark"].get<bool>()) << "every start shows the day theme";
  EXPECT_TRUE(r.consoleLines.isEmpty()) << r.out.toStdString();
}

// The last argument names each test after its state instead of its index, so a failure shows the
// state at once.
INSTANTIATE_TEST_SUITE_P(InitialStates, WindowStartTest,
                         ::testing::Values(InitialState{"normal"}, InitialState{"maximized"}, InitialState{"minimized"},
                                           InitialState{"fullscreen"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStart, refusesResizesBelowTheMinimum) {
  // The requested size is below the 980 x 650 minimum in both directions, so width and height must
  // each be raised. The probe reports the size after two separate attempts.
  const ProcessRun r = probe({QStringLiteral("--resize=500x400")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const json& w = r.probe;
  EXPECT_EQ(w["afterDirectResize"], (json{{"width", 980}, {"height", 650}}));
  // Asking for too small a size is not an error: the call must succeed, and the size recorded
  // after it must still be the minimum.
  EXPECT_TRUE(w["setSizeCall"]["ok"].get<bool>()) << w["setSizeCall"].dump();
  EXPECT_EQ(w["afterSetSize"], (json{{"width", 980}, {"height", 650}}));
}

// Qt's own command-line options in the application's arguments change nothing and abort nothing: the toolkit
// never sees them.
TEST(WindowStart, leavesToolkitOptionsInTheArgumentsToTheApplication) {
  // Each option would leave a trace if Qt read it: an unknown platform stops a Qt program at
  // start, -style would change the style name and -reverse the layout direction. The checks below
  // look for those traces.
  const ProcessRun r = probe({QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("nosuchplatform"),
                              QStringLiteral("-style"), QStringLiteral("windows"), QStringLiteral("-reverse")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const json& w = r.probe;
  // The platform set by headless() must still hold. Qt would let a -platform argument override
  // that environment variable.
  EXPECT_EQ(w["platform"], "offscreen");
  EXPECT_EQ(w["style"], "fusion");
  EXPECT_FALSE(w["rightToLeft"].get<bool>());
  EXPECT_TRUE(w["appBuilt"].get<bool>()) << w.dump();
}

// --- plug-ins missing at start --------------------------------------------------------------------------

class AbsentPluginTest : public ::testing::TestWithParam<const char*> {};

// A missing plug-in is a warning and not a failure: one console line names it, and the application
// is still built and its window shown.
TEST_P(AbsentPluginTest, printsOneLineAndStillOpensTheWindow) {
  const QString plugin = QString::fromLatin1(GetParam());
  const ProcessRun r = probe({QStringLiteral("--skip=") + plugin});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Stops the test here if the count is wrong, because the next lines read element 0 of the list.
  ASSERT_EQ(r.consoleLines.size(), 1) << r.out.toStdString();
  EXPECT_TRUE(r.consoleLines[0].contains(plugin)) << r.consoleLines[0].toStdString();
  EXPECT_TRUE(r.consoleLines[0].contains(QLatin1String("may not work as expected")));
  EXPECT_TRUE(r.probe["started"].get<bool>()) << r.probe.dump();
  EXPECT_TRUE(r.probe["visible"].get<bool>());
  EXPECT_TRUE(r.probe["appBuilt"].get<bool>());
}

// With no name function given, these tests are numbered /0 and /1 in this order, so adding a value
// at the front changes which plug-in a number means.
INSTANTIATE_TEST_SUITE_P(Plugins, AbsentPluginTest, ::testing::Values("url_launcher", "window_manager"));

// --- plug-in interfaces through the engine ----------------------------------------------------------------

TEST(PluginInterfaces, answerTheirDocumentedShapesAndRefuseBadCalls) {
  // Results are checked by position: calls[i] belongs to the i-th --call below. Add new calls at
  // the end, or shift every index that follows and the expected count.
  const ProcessRun r = probe({
      QStringLiteral(R"x(--call=url_launcher.canLaunch={"url":"http://127.0.0.1:17890/preview/receipt"})x"),
      QStringLiteral(R"x(--call=url_launcher.canLaunch={"url":"not a url"})x"),
      QStringLiteral(R"x(--call=url_launcher.canLaunch={"url":"javascript:alert(1)"})x"),
      QStringLiteral(R"x(--call=url_launcher.canLaunch={"url":""})x"),
      QStringLiteral(R"x(--call=url_launcher.launch={"url":7})x"),
      QStringLiteral(R"x(--call=window_manager.setSize={"width":-5,"height":100})x"),
      QStringLiteral(R"x(--call=window_manager.setSize=[1,2])x"),
      QStringLiteral(R"x(--call=window_manager.fly={})x"),
      QStringLiteral(R"x(--call=window_manager.getMinimumSize=)x"),
      QStringLiteral(R"x(--call=window_manager.getTitle=)x"),
      QStringLiteral(R"x(--call=screen_info.getDisplays={})x"),
      QStringLiteral(R"x(--call=no_such_plugin.anything={})x"),
  });
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const json& calls = r.probe["calls"];
  // Guards the fixed indexes below, the highest of which is 11.
  ASSERT_EQ(calls.size(), 12u) << r.probe.dump();
  // A string that cannot be launched is still a valid question, so calls 1 to 3 are answered with
  // false. Call 4 passes a number where a string belongs and must fail as a bad argument instead.
  EXPECT_EQ(calls[0]["result"], true);
  EXPECT_EQ(calls[1]["result"], false);
  EXPECT_EQ(calls[2]["result"], false);
  EXPECT_EQ(calls[3]["result"], false);
  // In order: a number as the address, a negative width, and an array where named arguments are
  // expected.
  for (int i : {4, 5, 6}) {
    EXPECT_FALSE(calls[i]["ok"].get<bool>()) << calls[i].dump();
    // Calling rfind with position 0 tests for a prefix: it gives 0 only when the text starts with
    // it. The rest of the message is left free to change.
    EXPECT_EQ(calls[i]["error"].get<std::string>().rfind("bad arguments: ", 0), 0u) << calls[i].dump();
  }
  // An unknown method on an existing plug-in is an error that names the method, while a call to an
  // unknown plug-in, the last one here, is marked as missing.
  EXPECT_EQ(calls[7]["error"], "unknown method: fly");
  EXPECT_EQ(calls[8]["result"], (json{{"width", 980}, {"height", 650}}));
  EXPECT_EQ(calls[9]["result"], "TALVEX Terminal Bridge Manager");
  const json& displays = calls[10]["result"];
  // The list must hold at least one display before its first entry is read.
  ASSERT_TRUE(displays.is_array() && !displays.empty()) << calls[10].dump();
  EXPECT_TRUE(displays[0]["isPrimary"].get<bool>());
  EXPECT_GT(displays[0]["width"].get<int>(), 0);
  EXPECT_GT(displays[0]["scaleFactor"].get<double>(), 0.0);
  EXPECT_TRUE(calls[11]["missing"].get<bool>());
}

// The Qt back ends answer every method the application calls (none is an unknown method to them).
TEST(PluginInterfaces, answerEveryMethodTheApplicationCalls) {
  // One option is built per table row, so a method added to the table is covered here with no
  // change to this test.
  QStringList args;
  for (const talvex::test::AppPluginCall& c : talvex::test::kAppPluginCalls) {
    args << QStringLiteral("--call=%1.%2=%3")
                .arg(QLatin1String(c.interfaceName), QLatin1String(c.method), QString::fromUtf8(c.args));
  }
  const ProcessRun r = probe(args);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const json& calls = r.probe["calls"];
  // One answer is needed per row. Without this check, calls dropped on the way would go unnoticed,
  // because the loop below looks only at answers that exist.
  ASSERT_EQ(calls.size(), std::size(talvex::test::kAppPluginCalls)) << r.probe.dump();
  // value() with a default counts an answer that has no "ok" key as a failure.
  for (const json& call : calls) EXPECT_TRUE(call.value("ok", false)) << call.dump();
}

// The application sets the background it already has while it prepares the window; repainting the whole
// window for that would cost a frame at every start.
TEST(PluginInterfaces, windowBackgroundRepaintsOnlyWhenItsColourChanges) {
  const ProcessRun r = probe({
      QStringLiteral("--watch-repaints"),
      QStringLiteral(R"x(--call=window_manager.setBackgroundColor={"argb":0})x"),
      QStringLiteral(R"x(--call=window_manager.setBackgroundColor={"argb":4281545523})x"),
      QStringLiteral(R"x(--call=window_manager.setBackgroundColor={"argb":4281545523})x"),
      QStringLiteral(R"x(--call=window_manager.setBackgroundColor={"argb":0})x"),
  });
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const json& calls = r.probe["calls"];
  ASSERT_EQ(calls.size(), 4u) << r.probe.dump();
  // Follows the four calls: 0 is the colour already set, so no repaint; 4281545523 (0xFF333333, an
  // opaque dark grey) is new; the same grey again is not; going back to 0 is a change once more.
  const bool expected[] = {false, true, false, true};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i]["ok"].get<bool>()) << calls[i].dump();
    EXPECT_EQ(calls[i]["repainted"], expected[i]) << calls[i].dump();
  }
}

// --- the launcher ---------------------------------------------------------------------------------------

// A copy of the launcher in a folder of its own, with `prepare` filling its data/ folder.
class LauncherCopy {
 public:
  // QFile::copy keeps the file's permissions, so the copy can be executed. The data folder is left
  // empty, which is already the "missing" case.
  LauncherCopy() {
    program_ = dir_.filePath(QStringLiteral("talvex_manager"));
    QFile::copy(QDir(kOut).filePath(QStringLiteral("talvex_manager")), program_);
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
  }
  // Only builds the path. Creating the file is up to the caller.
  QString dataFile(const QString& name) const { return QDir(dir_.path()).filePath(QStringLiteral("data/") + name); }
  // Blocks until the launcher ends, at most 30 seconds, so the temporary folder is still there for
  // the whole run.
  ProcessRun start(const QString& workingDir) const {
    QProcessEnvironment env = headless();
    // The copy is away from the engine and plug-in libraries it links.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), kOut);
    return run(program_, {}, env, workingDir, 30000);
  }
  QString path() const { return dir_.path(); }

 private:
  // Deletes the folder, with the launcher copy and the data in it, when the object goes.
  QTemporaryDir dir_;
  QString program_;
};

struct BrokenApp {
  const char* name;
  // A plain function pointer, so the lambdas in the list below cannot capture anything. Whatever
  // they need comes from the LauncherCopy argument.
  void (*prepare)(const LauncherCopy&);
};

class LauncherFailureTest : public ::testing::TestWithParam<BrokenApp> {};

// The launcher must fail in the same way whatever is wrong with app.so: exit code 1, the failure
// line exactly once and last on standard error, and nothing on standard output.
TEST_P(LauncherFailureTest, reportsTheViewControllerAndExitsWithOne) {
  LauncherCopy copy;
  // A failed ASSERT inside prepare returns only from prepare. The launcher still runs afterwards,
  // but the test is already marked as failed.
  GetParam().prepare(copy);
  const ProcessRun r = copy.start(copy.path());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1);
  const QStringList errLines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(errLines.count(kFailure), 1) << r.err.toStdString();
  // Other lines may come before the failure line, but none may follow it.
  EXPECT_TRUE(r.err.endsWith(kFailure + QLatin1Char('\n'))) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BrokenApps, LauncherFailureTest,
                         ::testing::Values(BrokenApp{"missing", [](const LauncherCopy&) {}},
                                           BrokenApp{"notALibrary",
                                                     [](const LauncherCopy& c) {
                                                       // The file is closed, and its text written out, when
                                                       // f goes out of scope at the end of the lambda,
                                                       // before the launcher starts.
                                                       QFile f(c.dataFile(QStringLiteral("app.so")));
                                                       ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                                       f.write("this is not a shared library\n");
                                                     }},
                                           BrokenApp{"noEntry",
                                                     [](const LauncherCopy& c) {
                                                       // A real library, but not an application: it exports no entry.
                                                       ASSERT_TRUE(QFile::copy(
                                                           QDir(kOut).filePath(QStringLiteral("libscreen_info.so")),
                                                           c.dataFile(QStringLiteral("app.so"))));
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts Xvfb on a free display; the display number comes back on its standard output.
class VirtualDisplay {
 public:
  // Every early return leaves display_ empty. The tests read that as "no display" and skip instead
  // of failing.
  VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    server_.start(xvfb,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(10000)) return;
    // The number may arrive in pieces, so reading goes on until the newline: "1" followed by
    // "02\n" must give 102 and not 1. Each wait for more is limited to 15 seconds.
    QByteArray number;
    while (!number.contains('\n') && server_.waitForReadyRead(15000)) number += server_.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return;
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  }
  ~VirtualDisplay() {
    // Asks the server to end first, which lets it remove its lock file and socket, and kills it
    // only if that takes over 5 seconds. The last wait keeps QProcess from being destroyed with a
    // running child.
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(5000)) server_.kill();
      server_.waitForFinished(5000);
    }
  }
  QString display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

TEST(Launcher, findsTheApplicationBesideItselfFromAnotherFolderAndExitsZeroWhenClosed) {
  // Declared first so that it is destroyed last: the processes declared after it are gone before
  // their display is.
  VirtualDisplay screen;
  if (screen.display().isEmpty()) GTEST_SKIP() << "Xvfb is not available";
  QTemporaryDir elsewhere;
  QTemporaryDir programData;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  ASSERT_TRUE(QDir(programData.path()).mkpath(QStringLiteral("TALVEX Terminal Bridge")));  // as the installer does
  // Gives this run a log folder of its own, so the log read at the end holds only what this
  // launcher wrote.
  env.insert(QStringLiteral("ProgramData"), programData.path());
  env.insert(QStringLiteral("DISPLAY"), screen.display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;qt.qpa.*=false"));

  QProcess launcher;
  launcher.setProgram(QDir(kOut).filePath(QStringLiteral("talvex_manager")));
  launcher.setProcessEnvironment(env);
  launcher.setWorkingDirectory(elsewhere.path());  // no data/ here
  launcher.start();
  ASSERT_TRUE(launcher.waitForStarted(10000));

  // The minimum size comes from the application, so seeing it proves app.so was found and ran.
  QProcess closer;
  closer.setProcessEnvironment(env);
  closer.start(QStringLiteral(TALVEX_TEST_X11_CLOSE),
               {QStringLiteral("TALVEX Terminal Bridge Manager"), QStringLiteral("30000"), QStringLiteral("980"),
                QStringLiteral("650")});
  ASSERT_TRUE(closer.waitForFinished(40000));
  EXPECT_EQ(closer.exitCode(), 0) << "the prepared window never appeared";

  // The result is kept before the clean-up, so a launcher that had to be killed still counts as
  // not ended, and no process is left behind when the ASSERT below returns.
  const bool ended = launcher.waitForFinished(20000);
  if (!ended) {
    launcher.kill();
    launcher.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "closing the window must end the launcher";
  EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
  // The text after << is evaluated only when the check fails. On a pass, standard error is still
  // unread for the next line, which needs it.
  EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
  EXPECT_FALSE(launcher.readAllStandardError().contains(kFailure.toUtf8()));

  // The support log has the start and the exit, each with the version.
  QFile log(programData.filePath(QStringLiteral("TALVEX Terminal Bridge/logs/talvex.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString lines = QString::fromUtf8(log.readAll());
  const QString version = QString::fromLatin1(talvex::build::versionWithBuild);  // "1.1.8+1"
  // Only the text from the closing bracket on is compared, so whatever stands before it in a log
  // line may vary. The exit line must also be the last one in the file.
  EXPECT_TRUE(lines.contains("] manager " + version + " started\n")) << lines.toStdString();
  EXPECT_TRUE(lines.endsWith("] manager " + version + " exited\n")) << lines.toStdString();
}

// Runs a helper on the display; its exit code, or -1 when it did not end in time.
int runOnDisplay(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                 QByteArray* output = nullptr) {
  QProcess helper;
  helper.setProcessEnvironment(env);
  helper.start(program, args);
  // The wait also returns false when the helper could not be started, so that case ends in -1 too.
  if (!helper.waitForFinished(60000)) {
    helper.kill();
    helper.waitForFinished(5000);
    return -1;
  }
  // Written only when the helper ended by itself. After a timeout the caller's array is unchanged.
  if (output) *output = helper.readAllStandardOutput();
  return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
}

// A graphical session on `screen` whose runtime folder (where the running manager listens) is `runtime`.
QProcessEnvironment sessionOn(const VirtualDisplay& screen, const QTemporaryDir& runtime) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), screen.display());
  // A fresh folder keeps the test apart from a manager already running on the desktop. Starts that
  // share this environment belong to one session and can find each other. The folder must outlive
  // them.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;qt.qpa.*=false"));
  return env;
}

// Runs through one session: a first manager loses the focus, a second start hands over to it and
// ends, the first is closed, and a third start must then become the manager.
TEST(Launcher, aSecondStartInTheSessionBringsTheRunningOneToTheFrontAndExitsZero) {
  VirtualDisplay screen;
  if (screen.display().isEmpty()) GTEST_SKIP() << "Xvfb is not available";
  QTemporaryDir runtime;  // the session's runtime folder, where the running manager listens
  const QProcessEnvironment env = sessionOn(screen, runtime);
  const QString program = QDir(kOut).filePath(QStringLiteral("talvex_manager"));
  const QString title = QStringLiteral("TALVEX Terminal Bridge Manager");
  const QString focusTool = QStringLiteral(TALVEX_TEST_X11_FOCUS);

  QProcess first;
  first.setProgram(program);
  first.setProcessEnvironment(env);
  first.start();
  ASSERT_TRUE(first.waitForStarted(10000));
  // Once the application has focused its window, the operator turns to something else.
  EXPECT_EQ(runOnDisplay(env, focusTool, {QStringLiteral("blur"), title, QStringLiteral("40000")}), 0)
      << "the first manager's window never took the focus";

  QProcess second;
  second.setProgram(program);
  second.setProcessEnvironment(env);
  second.start();
  ASSERT_TRUE(second.waitForStarted(10000));
  const bool secondEnded = second.waitForFinished(20000);
  // The comma makes both calls part of the if: the process is killed and then collected, with no
  // braces needed.
  if (!secondEnded) second.kill(), second.waitForFinished(5000);
  EXPECT_TRUE(secondEnded) << "a second start must end by itself";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // The window lost the focus before the second start, so getting it back shows that the second
  // start reached the running manager.
  EXPECT_EQ(runOnDisplay(env, focusTool, {QStringLiteral("wait"), title, QStringLiteral("20000")}), 0)
      << "the running manager's window did not come to the front";
  QByteArray windows;
  EXPECT_EQ(runOnDisplay(env, focusTool, {QStringLiteral("count"), title}, &windows), 0);
  EXPECT_EQ(windows.trimmed(), "1") << "one manager window in the session";
  EXPECT_EQ(first.state(), QProcess::Running);

  QProcess closer;
  closer.setProcessEnvironment(env);
  closer.start(QStringLiteral(TALVEX_TEST_X11_CLOSE), {title, QStringLiteral("10000")});
  // The result is not checked here, since a window that was not closed shows up below as a first
  // manager that did not end.
  closer.waitForFinished(20000);
  const bool firstEnded = first.waitForFinished(20000);
  if (!firstEnded) first.kill(), first.waitForFinished(5000);
  EXPECT_TRUE(firstEnded);
  EXPECT_EQ(first.exitCode(), 0);

  // With the first gone, its socket goes too: the next start is the session's manager.
  QProcess next;
  next.setProgram(program);
  next.setProcessEnvironment(env);
  next.start();
  ASSERT_TRUE(next.waitForStarted(10000));
  // Here a false result is the good one: still running after 3 seconds means this start did not
  // hand over and exit.
  EXPECT_FALSE(next.waitForFinished(3000)) << "a start after the first has ended must run";
  // A QProcess can be started again once its earlier run has ended, and it keeps the environment
  // set before.
  closer.start(QStringLiteral(TALVEX_TEST_X11_CLOSE), {title, QStringLiteral("30000")});
  closer.waitForFinished(40000);
  if (!next.waitForFinished(20000)) next.kill(), next.waitForFinished(5000);
  EXPECT_EQ(next.exitCode(), 0);
}

// Keeps every core this process may run on busy while it lives, as the rest of a slow till's work does.
class BusyMachine {
 public:
  BusyMachine() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Counts the cores this process is allowed to use, not all in the machine, and falls back to 2
    // if the call fails. With at least two threads, one allowed core still gets 2 and eight get 8.
    const int count = ::sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 2;
    for (int i = 0; i < std::max(count, 2); ++i) {
      spinners_.emplace_back([this] {
        // volatile forces a real read and write on each turn, so the compiler cannot drop the
        // counting.
        volatile unsigned long turns = 0;
        while (!stop_.load(std::memory_order_relaxed)) turns = turns + 1;
      });
    }
  }
  // The flag must be set before joining, or join would wait for ever. The joins are needed because
  // destroying a std::thread that is still joinable ends the program.
  ~BusyMachine() {
    stop_ = true;
    for (std::thread& spinner : spinners_) spinner.join();
  }
  // The threads hold a pointer to this object and read its flag, so it must stay where it was
  // built. Deleting the copy operations also leaves it without move operations.
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

// The operator double-clicks the shortcut again and again while the first manager is still loading on a busy
// till: every later start ends by itself, and one manager window is left.
TEST(Launcher, manyStartsAtOnceOnABusyMachineLeaveOneManagerAndTheOthersEnd) {
  VirtualDisplay screen;
  if (screen.display().isEmpty()) GTEST_SKIP() << "Xvfb is not available";
  QTemporaryDir runtime;
  const QProcessEnvironment env = sessionOn(screen, runtime);
  const QString program = QDir(kOut).filePath(QStringLiteral("talvex_manager"));
  const QString title = QStringLiteral("TALVEX Terminal Bridge Manager");
  const QString focusTool = QStringLiteral(TALVEX_TEST_X11_FOCUS);

  // Four starts at once: which one holds the session is the scheduler's choice, so each is told apart by how it
  // ends. Three hand over and end by themselves (a later start waits up to a minute for a manager that is still
  // loading); one runs the manager.
  std::vector<std::unique_ptr<QProcess>> starts;
  // Counts the starts that QProcess knows to have ended. It captures the vector by reference, so
  // it sees starts added later.
  const auto ended = [&starts] {
    return std::count_if(starts.begin(), starts.end(),
                         [](const auto& p) { return p->state() == QProcess::NotRunning; });
  };
  {
    // The load covers the starts and the wait for three of them to end. It stops at the closing
    // brace, before the window is checked.
    const BusyMachine busy;
    for (int i = 0; i < 4; ++i) {
      // A QProcess can be neither copied nor moved, so the vector holds pointers. The objects also
      // stay in place when the vector grows.
      auto start = std::make_unique<QProcess>();
      start->setProgram(program);
      start->setProcessEnvironment(env);
      start->start();
      ASSERT_TRUE(start->waitForStarted(30000));
      starts.push_back(std::move(start));
    }
    // The macro handles events between its checks, which lets QProcess notice ended children. The
    // test is "at least 3", so if all four end the wait stops at once and the exact count below
    // reports it.
    QTRY_VERIFY_WITH_TIMEOUT(ended() >= 3, 150000);
  }
  ASSERT_EQ(ended(), 3) << "one manager runs";
  // Points at a process owned by starts, so it is valid only while that vector keeps it.
  QProcess* manager = nullptr;
  for (size_t i = 0; i < starts.size(); ++i) {
    QProcess& start = *starts[i];
    if (start.state() != QProcess::NotRunning) {
      manager = &start;
      continue;
    }
    // The three that ended must have done so cleanly: a crash or an error code would also have
    // satisfied the count above.
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit) << "start " << i;
    EXPECT_EQ(start.exitCode(), 0) << "start " << i << ": " << start.readAllStandardError().toStdString();
  }
  ASSERT_NE(manager, nullptr);
  // Looks for the window only now, because the other starts may have ended before the manager had
  // shown it.
  EXPECT_EQ(runOnDisplay(env, focusTool, {QStringLiteral("wait"), title, QStringLiteral("60000")}), 0)
      << "the manager's window never showed";
  QByteArray windows;
  EXPECT_EQ(runOnDisplay(env, focusTool, {QStringLiteral("count"), title}, &windows), 0);
  EXPECT_EQ(windows.trimmed(), "1") << "one manager window in the session";

  QProcess closer;
  closer.setProcessEnvironment(env);
  closer.start(QStringLiteral(TALVEX_TEST_X11_CLOSE), {title, QStringLiteral("30000")});
  closer.waitForFinished(40000);
  // Only the surviving manager is still to end. As in the other tests, the result is stored before
  // a kill, so a forced end is still reported.
  const bool managerEnded = manager->waitForFinished(30000);
  if (!managerEnded) manager->kill(), manager->waitForFinished(5000);
  EXPECT_TRUE(managerEnded);
  EXPECT_EQ(manager->exitCode(), 0) << manager->readAllStandardError().toStdString();
}

}  // namespace
