/*
 * Drives a real shell window against local HTTP responders, a scripted command runner and a
 * settings sandbox, then checks what the window probes, shows, saves and repaints. Addresses and
 * the settings folder must be chosen before makeShell(), because options() reads them when the
 * window is built, while responder routes can still change afterwards. Many tests then call
 * settleFirstRefresh(), which stops the polling timer, and run the controller's coroutines to
 * their end with runTask(). Settle waits last one millisecond and go into a log shared by fixture
 * and shell, so tests can assert their requested length and order without sitting through them.
 * The repaint test adds a barrier widget that waits for pending paints and an application-wide
 * recorder of later ones.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <algorithm>

#include "shell/chrome/header_bar.h"
#include "shell/chrome/header_button.h"
#include "shell/chrome/sidebar.h"
#include "support/http_responder.h"
#include "pages/diagnostics_page.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/service_actions.h"
#include "support/settings_sandbox.h"
#include "shell/main_shell.h"
#include "shell/shell_notice.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;
using talvex::test::finishedAction;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;
using talvex::test::json;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;
using talvex::test::throwingAction;
using namespace std::chrono_literals;

namespace {

// Notice backgrounds for success and failure, written as 0xAARRGGBB with a leading FF for full
// opacity.
const QColor kGreen = QColor::fromRgba(0xFF16A34A);
const QColor kRed = QColor::fromRgba(0xFFDC2626);

// The header's buttons by their object names.
HeaderButton* headerButton(const MainShell& shell, const char* name) {
  // The search covers the whole subtree and gives null when no HeaderButton carries that object
  // name, so renaming a button in the header breaks the callers that dereference the result at
  // once.
  return shell.headerBar()->findChild<HeaderButton*>(QString::fromLatin1(name));
}
ThemeSwitch* themeSwitch(const MainShell& shell) {
  return shell.headerBar()->findChild<ThemeSwitch*>(QStringLiteral("themeSwitch"));
}

// What the shell's settle waits were asked for, and how many health probes had been sent by then.
struct SettleLog {
  QList<std::chrono::milliseconds> delays;
  // Runs parallel to delays: entry i is the count of /health requests received when wait i was
  // asked for.
  QList<qsizetype> probesBefore;
  const HttpResponder* bridge = nullptr;
};

// The log is taken by value so that the coroutine's frame shares ownership while it is suspended.
// Both entries are written before the first suspension, which fixes the probe count at the moment
// the wait begins.
QCoro::Task<void> recordSettle(std::shared_ptr<SettleLog> log, std::chrono::milliseconds delay) {
  log->delays.append(delay);
  log->probesBefore.append(log->bridge->requestsFor("/health").size());
  // Stands in for the requested delay, but still suspends, so the caller resumes through the event
  // loop as it would after a real wait.
  co_await QCoro::sleepFor(1ms);
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    settle_->bridge = &bridge_;
    // Defaults: bridge online with a default printer and the daemon ready through the bridge.
    bridge_.route("/health", json(R"({"version":"2.4.1","defaultPrinter":"EPSON TM-T20III"})"));
    bridge_.route("/whatsapp/status", json(R"({"status":"READY","phone":"+15550100"})"));
    // Answers differently from the bridge's WhatsApp route on purpose of comparison: a "Ready"
    // label can only come from the bridge's READY, not from this QR.
    daemon_.route("/api/status", json(R"({"status":"QR"})"));
  }

  // The window goes while the responders, runner and sandbox it was given are still alive.
  void TearDown() override { shell_.reset(); }

  MainShell::Options options() {
    MainShell::Options o;
    // An empty override means the fixture's own responder; offlineBridge() and offlineDaemon()
    // fill the overrides in.
    o.api.bridgeBaseUrl = bridgeUrl_.isEmpty() ? bridge_.baseUrl() : bridgeUrl_;
    o.api.daemonBaseUrl = daemonUrl_.isEmpty() ? daemon_.baseUrl() : daemonUrl_;
    o.api.runner = runner_.runner();
    o.api.executablePath = sandbox_.executablePath();
    o.api.settingsEnvironment =
        sandbox_.environmentWith(programDataValue_.isEmpty() ? sandbox_.programData() : programDataValue_);
    // The lambda holds its own share of the log instead of the fixture pointer, so a settle wait
    // does not depend on the fixture's member.
    auto log = settle_;
    o.settle = [log](std::chrono::milliseconds d) { return recordSettle(log, d); };
    return o;
  }

  MainShell* makeShell() {
    shell_ = std::make_unique<MainShell>(nullptr, options());
    QObject::connect(shell_.get(), &MainShell::themeToggleRequested, [this] { ++themeToggles_; });
    shell_->resize(1180, 760);
    shell_->show();
    return shell_.get();
  }

  // Waits for the refresh started at creation, then stops the timer so the test drives every further one.
  void settleFirstRefresh() {
    // A request having arrived shows only that the first refresh has begun. The refresh run below
    // is awaited, so at least one has completed when this returns.
    QTRY_VERIFY_WITH_TIMEOUT(!bridge_.requestsFor("/health").isEmpty(), 5000);
    shell_->controller()->statusTimer()->stop();
    runTask(shell_->controller()->_refreshAllStatus());
  }

  // Points the shell at a loopback port where nothing listens, so the probe fails to connect. It
  // affects only windows built afterwards.
  void offlineBridge() { bridgeUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort()); }
  void offlineDaemon() { daemonUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort()); }

  HttpResponder bridge_, daemon_;
  ScriptedRunner runner_;
  test::SettingsSandbox sandbox_;
  QString programDataValue_;
  QString bridgeUrl_;
  QString daemonUrl_;
  std::shared_ptr<SettleLog> settle_ = std::make_shared<SettleLog>();
  std::unique_ptr<MainShell> shell_;
  int themeToggles_ = 0;
};

// An opaque pixel: its repaint touches nothing else, and since a window paints all that is due in one pass, its
// paint tells that every update asked for before it has been painted.
class PaintBarrier : public QWidget {
 public:
  explicit PaintBarrier(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sits in the parent's bottom right corner: for a 1180 by 760 window that is pixel (1179,
    // 759). The position is taken once and does not follow a resize.
    setGeometry(parent->width() - 1, parent->height() - 1, 1, 1);
    show();
    raise();
  }
  // Asks for one repaint and runs the event loop until the paint count has risen, for at most five
  // seconds. Comparing with the count taken beforehand keeps an earlier paint from satisfying the
  // wait.
  void pass() {
    const int before = paints_;
    update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints_ > before; }, 5000)) << "the barrier was not painted";
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints_;
    QPainter(this).fillRect(rect(), Qt::black);
  }

 private:
  int paints_ = 0;
};

// The paints of a window's widgets (the barrier's aside), as rectangles in the window's coordinates.
class WindowPaints : public QObject {
 public:
  WindowPaints(QWidget* window, QWidget* barrier) : window_(window), barrier_(barrier) {
    // Installed on the application, the filter sees events for widgets at any depth, including
    // children created later, without being installed on each.
    qApp->installEventFilter(this);
  }
  ~WindowPaints() override { qApp->removeEventFilter(this); }
  QList<QPair<QString, QRect>> paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    // The cast gives null for receivers that are not widgets. The remaining tests keep the window
    // itself and its descendants, and leave out the barrier, whose paints the test causes itself.
    if (event->type() == QEvent::Paint && w && w != barrier_ && (w == window_ || window_->isAncestorOf(w))) {
      const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                     : w->objectName();
      // By rectangle of the region: one pass may paint both pills' dots, whose bounding box spans the gap.
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
        // Moves the rectangle from widget to window coordinates: a region at (3, 4) in a widget
        // placed at (10, 20) is stored at (13, 24).
        paints.append({name, QRect(w->mapTo(window_, r.topLeft()), r.size())});
      }
    }
    // Returning false lets the event go on to its receiver, so recording does not suppress the
    // painting.
    return false;
  }

 private:
  QWidget* window_;
  QWidget* barrier_;
};

}  // namespace

// A probe repaints what it changed and nothing else: offline twice over nothing at all; online with a new
// latency only the bridge pill (its label), besides the dots' pulse. The status box, the header's commands and
// the page stay as they are.
TEST_F(ShellTest, ARefreshRepaintsOnlyWhatItChanged) {
  struct Case {
    const char* name;
    bool online;
  };
  for (const Case& c : {Case{"both offline", false}, Case{"both online, new latencies", true}}) {
    SCOPED_TRACE(c.name);
    if (!c.online) {
      offlineBridge();
      offlineDaemon();
    }
    auto* shell = makeShell();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell));
    // A tick during the recording would add a refresh the test did not ask for.
    shell->controller()->statusTimer()->stop();
    // These refreshes carry the shell past its starting state, so that the repaints of the first
    // probe results are over before recording starts.
    runTask(shell->controller()->_refreshAllStatus());
    runTask(shell->controller()->_refreshAllStatus());
    ASSERT_EQ(shell->controller()->bridgeStatus().isOnline, c.online);
    ASSERT_EQ(shell->controller()->whatsAppStatus().isReady, c.online);
    auto* barrier = new PaintBarrier(shell);  // the shell's child
    barrier->pass();

    QSignalSpy bridgeChanges(shell->controller(), &ShellController::bridgeStatusChanged);
    WindowPaints recorded(shell, barrier);
    // Different answer delays give clearly different latencies, roughly 5, 40 and 80 ms, so the
    // online status changes between refreshes. In the offline case the shell points elsewhere and
    // never sees these routes.
    for (int delayMs : {5, 40, 80}) {
      bridge_.route("/health", json(R"({"version":"2.4.1","defaultPrinter":"EPSON TM-T20III"})", 200, delayMs));
      runTask(shell->controller()->_refreshAllStatus());
    }
    // Flushes the repaints the last refresh asked for; without it they could still be pending when
    // the list is read.
    barrier->pass();
    // Recording stops here, before the results are examined. The destructor removes the filter
    // again, which Qt ignores when it is no longer installed.
    qApp->removeEventFilter(&recorded);
    // Compares two truths: online needs two or more changes, offline needs fewer than two. This
    // keeps the online case from passing merely because no latency changed.
    EXPECT_EQ(bridgeChanges.count() >= 2, c.online) << bridgeChanges.count();

    const QList<QRect> pills = {
        QRect(shell->sidebar()->bridgePill()->mapTo(shell, QPoint()), shell->sidebar()->bridgePill()->size()),
        QRect(shell->sidebar()->whatsAppPill()->mapTo(shell, QPoint()), shell->sidebar()->whatsAppPill()->size())};
    for (const auto& [name, rect] : recorded.paints) {
      // The rectangle must lie wholly inside one pill; a paint that only overlaps a pill, or spans
      // the gap between the two, fails.
      const bool inPill = std::any_of(pills.begin(), pills.end(), [&](const QRect& p) { return p.contains(rect); });
      // Offline the condition is false for whatever was recorded, so a single paint fails the
      // case.
      EXPECT_TRUE(c.online && inPill) << name.toStdString() << " repainted " << rect.x() << "," << rect.y() << " "
                                      << rect.width() << "x" << rect.height();
    }
    shell_.reset();
    // Cleared overrides send the next case back to the live responders.
    bridgeUrl_.clear();
    daemonUrl_.clear();
  }
}

TEST_F(ShellTest, StartsOfflineAndProbesAtOnceThenEveryFourSeconds) {
  // The 300 ms delay opens a measurable gap between the bridge probe and the daemon probe that has
  // to wait for its answer.
  bridge_.route("/health", json(R"({"version":"2.4.1","defaultPrinter":"EPSON"})", 200, 300));
  QElapsedTimer clock;
  qint64 healthAt = -1, whatsAppAt = -1;
  QObject::connect(&bridge_, &HttpResponder::requestReceived, [&](const QByteArray& path) {
    // The check for a negative value keeps the first arrival only; later polls leave the time
    // alone.
    if (path == "/health" && healthAt < 0) healthAt = clock.elapsed();
    if (path == "/whatsapp/status" && whatsAppAt < 0) whatsAppAt = clock.elapsed();
  });
  clock.start();
  auto* shell = makeShell();
  QSignalSpy ticks(shell->controller()->statusTimer(), &QTimer::timeout);

  // Right after start: both offline, Start available.
  EXPECT_EQ(shell->sidebar()->bridgePill()->label(), QStringLiteral("Bridge: Offline"));
  EXPECT_EQ(shell->sidebar()->whatsAppPill()->label(), QStringLiteral("WhatsApp: Offline"));
  EXPECT_TRUE(headerButton(*shell, "startButton")->isEnabled());
  EXPECT_FALSE(headerButton(*shell, "stopButton")->isEnabled());
  EXPECT_EQ(shell->controller()->statusTimer()->interval(), 4000);
  EXPECT_TRUE(shell->controller()->statusTimer()->isActive());

  // The first probe comes before the timer's first tick, and the daemon probe only after the bridge answered.
  QTRY_VERIFY_WITH_TIMEOUT(healthAt >= 0, 5000);
  EXPECT_EQ(ticks.count(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->bridgeStatus().isOnline, 5000);
  // Allows 10 ms of timing slack on the 300 ms answer: with the health request seen at 20 ms, the
  // WhatsApp request must not be seen before 310 ms.
  EXPECT_GE(whatsAppAt - healthAt, 290);
  EXPECT_TRUE(shell->sidebar()->bridgePill()->label().startsWith(QStringLiteral("Bridge: ")));
  EXPECT_TRUE(shell->sidebar()->bridgePill()->label().endsWith(QStringLiteral("ms")));
  EXPECT_EQ(shell->sidebar()->whatsAppPill()->label(), QStringLiteral("WhatsApp: Ready"));
  EXPECT_FALSE(headerButton(*shell, "startButton")->isEnabled());
  EXPECT_TRUE(headerButton(*shell, "stopButton")->isEnabled());

  // The timer keeps probing on its own.
  QTRY_VERIFY_WITH_TIMEOUT(bridge_.requestsFor("/health").size() >= 2, 9000);
  EXPECT_GE(ticks.count(), 1);
}

TEST_F(ShellTest, DefaultPrinterIsAdoptedOnlyIntoAnEmptyNameFromAnOnlineBridge) {
  struct Row {
    const char* what;
    bool online;
    QByteArray health;
    QString before;
    QString after;
  };
  // An online bridge that names no printer, by a missing key or by null, still fills an empty
  // name, with "None". The offline row keeps a printer in the responder's answer to show that it
  // never gets through.
  const Row rows[] = {
      {"online, empty name", true, R"({"defaultPrinter":"EPSON TM-T20III"})", "", "EPSON TM-T20III"},
      {"online, no default printer reported", true, R"({})", "", "None"},
      {"online, null default printer", true, R"({"defaultPrinter":null})", "", "None"},
      {"online, name already set", true, R"({"defaultPrinter":"EPSON TM-T20III"})", "Kitchen", "Kitchen"},
      {"offline", false, R"({"defaultPrinter":"EPSON TM-T20III"})", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    bridgeUrl_.clear();
    if (!row.online) offlineBridge();
    bridge_.route("/health", json(row.health));
    auto* shell = makeShell();
    // Set before the first refresh can have finished: nothing has run the event loop yet. The printer
    // page, which fills an empty name from its own discovery, makes way for one that leaves it alone.
    shell->controller()->_select(4);
    shell->controller()->_changeSettings(shell->controller()->settings().copyWith({.printerName = row.before}));
    // Either request proves that the first refresh is past its bridge probe: WhatsApp is asked
    // through the bridge when that is online and at the daemon directly when it is not.
    QTRY_VERIFY_WITH_TIMEOUT(
        !daemon_.requestsFor("/api/status").isEmpty() || !bridge_.requestsFor("/whatsapp/status").isEmpty(), 5000);
    shell->controller()->statusTimer()->stop();
    runTask(shell->controller()->_refreshAllStatus());
    EXPECT_EQ(shell->controller()->bridgeStatus().isOnline, row.online);
    EXPECT_EQ(shell->controller()->settings().printerName, row.after);
    shell_.reset();
    // Without this the next row's wait would be met at once by requests this row left in the log.
    bridge_.clearRequests();
    daemon_.clearRequests();
  }
}

TEST_F(ShellTest, AdoptedPrinterDoesNotFollowLaterChangesOfTheBridge) {
  auto* shell = makeShell();
  shell->controller()->_select(4);  // away from the printer page's own discovery
  settleFirstRefresh();
  ASSERT_EQ(shell->controller()->settings().printerName, QStringLiteral("EPSON TM-T20III"));
  // The name is no longer empty after the first adoption, so the new default must be ignored even
  // though the bridge is online.
  bridge_.route("/health", json(R"({"defaultPrinter":"Star TSP100"})"));
  runTask(shell->controller()->_refreshAllStatus());
  EXPECT_EQ(shell->controller()->settings().printerName, QStringLiteral("EPSON TM-T20III"));
  // Confirms that index 4 really put the diagnostics page on screen, on which the test relies to
  // keep printer discovery out of the result.
  EXPECT_NE(qobject_cast<DiagnosticsPage*>(shell->activePage()), nullptr);
}

TEST_F(ShellTest, SettleDelayOnlyAfterSuccessAndTheNoticeFollowsTheRefresh) {
  struct Row {
    const char* what;
    bool success;
    std::chrono::milliseconds delay;
  };
  const Row rows[] = {
      {"start ok", true, ShellController::startSettle},
      {"stop ok", true, ShellController::stopSettle},
      {"failed", false, ShellController::restartSettle},
  };
  auto* shell = makeShell();
  settleFirstRefresh();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    settle_->delays.clear();
    settle_->probesBefore.clear();
    // A notice left from the previous row would otherwise be mistaken for one shown during this
    // refresh.
    shell->notice()->hide();
    const qsizetype probes = bridge_.requestsFor("/health").size();
    // What the shell shows at the moment its refresh probes the bridge.
    bool noticeDuringRefresh = true, busyDuringRefresh = false;
    auto conn = QObject::connect(&bridge_, &HttpResponder::requestReceived, [&](const QByteArray& path) {
      if (path != "/health") return;
      noticeDuringRefresh = shell->notice()->isShowing();
      busyDuringRefresh = shell->controller()->isServiceBusy();
    });
    const QString message = row.success ? QStringLiteral("Services started.") : QStringLiteral("Access is denied.");
    int calls = 0;
    runTask(shell->controller()->_runServiceAction(
        [&] {
          return finishedAction({row.success, message}, 0, &calls);
        },
        row.delay));
    // The lambda refers to this row's locals, so it must not outlive the iteration.
    QObject::disconnect(conn);

    EXPECT_EQ(calls, 1);
    if (row.success) {
      ASSERT_EQ(settle_->delays.size(), 1);
      EXPECT_EQ(settle_->delays[0], row.delay);
      // If two probes had arrived before the action, the log must read 2 at the wait, and the
      // total must be 3 once the action has ended.
      EXPECT_EQ(settle_->probesBefore[0], probes) << "the wait comes before the refresh";
    } else {
      EXPECT_TRUE(settle_->delays.isEmpty());
    }
    // Exactly one refresh follows the action, after a failure as well as after a success.
    EXPECT_EQ(bridge_.requestsFor("/health").size(), probes + 1);
    EXPECT_FALSE(noticeDuringRefresh);
    EXPECT_TRUE(busyDuringRefresh);
    EXPECT_FALSE(shell->controller()->isServiceBusy());
    EXPECT_TRUE(shell->notice()->isShowing());
    EXPECT_EQ(shell->notice()->text(), message);
    EXPECT_EQ(shell->notice()->background(), row.success ? kGreen : kRed);
  }
}

TEST_F(ShellTest, HeaderCommandsUseTheirSettleDelaysThroughTheController) {
  struct Row {
    const char* button;
    std::chrono::milliseconds delay;
    QString verb;
  };
  auto* shell = makeShell();
  settleFirstRefresh();
  // Bridge online: Stop is the enabled one of Start and Stop.
  for (const Row& row : {Row{"stopButton", 600ms, "stop"}, Row{"restartButton", 1500ms, "start"}}) {
    SCOPED_TRACE(row.button);
    settle_->delays.clear();
    auto* button = shell->headerBar()->findChild<QWidget*>(QString::fromLatin1(row.button));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    // Checked with no event loop turn after the click: the action must mark the shell busy and
    // grey out the service commands within the click itself. Save is independent of it and stays
    // enabled.
    EXPECT_TRUE(shell->controller()->isServiceBusy());
    EXPECT_FALSE(headerButton(*shell, "startButton")->isEnabled());
    EXPECT_FALSE(headerButton(*shell, "stopButton")->isEnabled());
    EXPECT_FALSE(headerButton(*shell, "restartButton")->isEnabled());
    EXPECT_TRUE(headerButton(*shell, "saveButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!shell->controller()->isServiceBusy(), 15000);
    ASSERT_EQ(settle_->delays.size(), 1);
    EXPECT_EQ(settle_->delays[0], row.delay);
    EXPECT_EQ(shell->notice()->background(), kGreen);
    EXPECT_FALSE(shell->notice()->text().isEmpty());
    bool sawVerb = false;
    for (const auto& call : runner_.calls()) sawVerb = sawVerb || call.arguments.contains(row.verb);
    EXPECT_TRUE(sawVerb);
  }
  // Offline: Start is the one; its settle is 1500 ms.
  bridge_.route("/health", HttpRoute{.status = 503});
  runTask(shell->controller()->_refreshAllStatus());
  ASSERT_TRUE(headerButton(*shell, "startButton")->isEnabled());
  settle_->delays.clear();
  runTask(shell->controller()->_handleStart());
  ASSERT_EQ(settle_->delays.size(), 1);
  EXPECT_EQ(settle_->delays[0], 1500ms);
}

TEST_F(ShellTest, SecondActionWhileOneRunsIsDroppedSilently) {
  auto* shell = makeShell();
  settleFirstRefresh();
  int firstCalls = 0, secondCalls = 0;
  // The task starts running when it is called and suspends in its 300 ms action, so the shell is
  // already busy when the call returns.
  auto first = shell->controller()->_runServiceAction(
      [&] {
        return finishedAction({true, QStringLiteral("first")}, 300, &firstCalls);
      },
      600ms);
  ASSERT_TRUE(shell->controller()->isServiceBusy());
  // A second activation before the header has been redrawn, and one through the handler.
  runTask(shell->controller()->_runServiceAction(
      [&] {
        return finishedAction({true, QStringLiteral("second")}, 0, &secondCalls);
      },
      600ms));
  // _handleStop() takes the same way as the button, so the absence of a "stop" call in the runner
  // shows it was dropped before reaching the service command.
  runTask(shell->controller()->_handleStop());
  EXPECT_EQ(secondCalls, 0);
  // The first action has not ended and the dropped ones report nothing, so no notice may be up
  // yet.
  EXPECT_FALSE(shell->notice()->isShowing());
  for (const auto& call : runner_.calls()) EXPECT_FALSE(call.arguments.contains(QStringLiteral("stop")));
  // Dropping the others must not disturb the first, which still runs to its end and shows its own
  // notice.
  runTask(std::move(first));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(shell->notice()->text(), QStringLiteral("first"));
  EXPECT_FALSE(shell->controller()->isServiceBusy());
}

TEST_F(ShellTest, ThrownActionGivesARedNoticeWithItsText) {
  auto* shell = makeShell();
  settleFirstRefresh();
  // The exception must be caught inside the action: it skips the settle wait like a reported
  // failure, its text becomes the notice, and the busy state is released.
  runTask(shell->controller()->_runServiceAction([] { return throwingAction(); }, 1500ms));
  EXPECT_TRUE(settle_->delays.isEmpty());
  EXPECT_FALSE(shell->controller()->isServiceBusy());
  EXPECT_TRUE(shell->notice()->isShowing());
  EXPECT_EQ(shell->notice()->text(), QStringLiteral("sc.exe vanished from System32"));
  EXPECT_EQ(shell->notice()->background(), kRed);
  EXPECT_TRUE(headerButton(*shell, "restartButton")->isEnabled());
}

TEST_F(ShellTest, SaveWritesTheFileAndShowsTheGreenNotice) {
  auto* shell = makeShell();
  settleFirstRefresh();
  shell->controller()->_changeSettings(
      shell->controller()->settings().copyWith({.footerText = QStringLiteral("Merci!")}));
  runTask(shell->controller()->_handleSave());
  EXPECT_FALSE(shell->controller()->isSaving());
  EXPECT_EQ(shell->notice()->text(), ShellController::savedText());
  // The literal pins the wording; the comparison above would still hold if savedText() itself were
  // changed.
  EXPECT_EQ(shell->notice()->text(), QStringLiteral("✅ Settings saved successfully to application configuration!"));
  EXPECT_EQ(shell->notice()->background(), kGreen);
  EXPECT_EQ(headerButton(*shell, "saveButton")->shownText(), QStringLiteral("Save Settings"));
}

TEST_F(ShellTest, FailedSaveShowsTheWarningAndKeepsTheEdits) {
  // ProgramData names a file, so the settings folder cannot be created.
  QFile blocker(sandbox_.path("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Must be set before makeShell(), which passes it on as the settings environment.
  programDataValue_ = blocker.fileName();
  auto* shell = makeShell();
  settleFirstRefresh();
  const BridgeSettings edited = shell->controller()->settings().copyWith(
      {.printerName = QStringLiteral("Bar Printer"), .footerText = QStringLiteral("See you soon")});
  shell->controller()->_changeSettings(edited);
  runTask(shell->controller()->_handleSave());
  EXPECT_EQ(shell->notice()->text(),
            QStringLiteral("⚠️ Settings updated in memory; permissions required to persist file."));
  EXPECT_EQ(shell->notice()->background(), kRed);
  // A failed write does not roll back: the whole edited value stays in memory, not just the two
  // changed fields.
  EXPECT_EQ(shell->controller()->settings(), edited);
  EXPECT_FALSE(shell->controller()->isSaving());
}

TEST_F(ShellTest, NoticeFloatsAtTheBottomInSemiBoldForFourSeconds) {
  auto* shell = makeShell();
  settleFirstRefresh();
  QElapsedTimer shown;  // started before the save, so it never reads less than the notice was up
  shown.start();
  runTask(shell->controller()->_handleSave());
  auto* notice = shell->notice();
  const qint64 afterSave = shown.elapsed();
  // Read before the checks below, so their run time does not eat into the remaining time that is
  // compared with 3000 ms.
  const int remainingAfterSave = notice->remainingMs();
  ASSERT_TRUE(notice->isShowing());
  EXPECT_EQ(notice->font().weight(), QFont::DemiBold);
  // In a window 760 pixels high, the notice must start below 380 and end at 720 or lower. At a
  // width of 1180 it must be wider than 590.
  EXPECT_GT(notice->geometry().top(), shell->height() / 2);
  EXPECT_LE(shell->height() - notice->geometry().bottom(), 40);
  EXPECT_GT(notice->width(), shell->width() / 2);
  QTRY_VERIFY_WITH_TIMEOUT(!notice->isShowing(), 10000);
  EXPECT_GT(remainingAfterSave, 3000);
  EXPECT_GE(shown.elapsed(), ShellNotice::durationMs)
      << "after save " << afterSave << " remaining " << remainingAfterSave;
}

TEST_F(ShellTest, PagesFollowTheSelectionAndKeepTheirObjectAcrossRefreshes) {
  auto* shell = makeShell();
  settleFirstRefresh();
  for (int i = 0; i < shellPages().size(); ++i) {
    shell->sidebar()->navItem(i)->click();
    EXPECT_EQ(shell->controller()->selectedIndex(), i);
    EXPECT_EQ(shell->headerBar()->titleLabel()->text(), shellPages().at(i).title);
    EXPECT_EQ(shell->headerBar()->subtitleLabel()->text(), shellPages().at(i).subtitle);
  }
  EXPECT_EQ(shellPages().at(0).title, QStringLiteral("Printer Setup & Alignment"));
  EXPECT_EQ(shellPages().at(4).subtitle,
            QStringLiteral("Live socket probes, hardware discovery, and system telemetry reports"));

  // QPointer turns null when the page is destroyed, which a plain pointer could not show.
  QPointer<QWidget> diagnostics = shell->activePage();
  runTask(shell->controller()->_refreshAllStatus());
  EXPECT_EQ(shell->activePage(), diagnostics.data()) << "a refresh passes new inputs to the same page";
  shell->sidebar()->navItem(4)->click();
  EXPECT_EQ(shell->activePage(), diagnostics.data()) << "selecting the active page again keeps it";
  shell->sidebar()->navItem(0)->click();
  // Carries out pending deleteLater() calls at once, so the check does not depend on a later event
  // loop turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(diagnostics.isNull()) << "leaving a page discards it";
  shell->sidebar()->navItem(4)->click();
  EXPECT_NE(qobject_cast<DiagnosticsPage*>(shell->activePage()), nullptr);
}

// A tick starts its refresh while an earlier one is still waiting; each applies its result when it ends,
// so the one that ends last decides.
TEST_F(ShellTest, OverlappingRefreshesTheLaterToFinishWinsAndATickDoesNotWait) {
  bridge_.route("/health", json(R"({"version":"earlier"})", 200, 900));
  auto* shell = makeShell();
  // The slow route may be replaced only after its request has arrived; otherwise the first refresh
  // could get the fast answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge_.requestsFor("/health").size() == 1; }, 5000));
  shell->controller()->statusTimer()->stop();
  bridge_.route("/health", json(R"({"version":"later"})"));

  // timeout is a private signal of QTimer and cannot be emitted directly, so it is invoked by
  // name. The timer itself is stopped, which makes this the only tick.
  ASSERT_TRUE(QMetaObject::invokeMethod(shell->controller()->statusTimer(), "timeout"));  // one tick
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->controller()->bridgeStatus().version == "later"; }, 5000))
      << "the tick's refresh waited for the earlier one";
  EXPECT_EQ(bridge_.requestsFor("/health").size(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shell->controller()->bridgeStatus().version == "earlier"; }, 5000))
      << "the earlier refresh, finishing last, was not applied";
  // Still two requests: neither refresh started another when it ended.
  EXPECT_EQ(bridge_.requestsFor("/health").size(), 2);
}

// The engine deletes the view and then runs the deferred deletions, nothing more: the client's network
// manager must be gone by then, even with a probe still waiting for its answer.
TEST_F(ShellTest, ClosingWithAProbeInFlightLeavesNoNetworkManagerBehind) {
  // The count at the end covers the whole process, so managers still closing down from earlier
  // tests must be gone first.
  ASSERT_TRUE(finishNetworkClients(30s)) << "managers of earlier tests";
  // The route accepts the request but holds back the answer, so the probe is certain to be in
  // flight when the window closes.
  bridge_.route("/health", {.stall = true});
  makeShell();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bridge_.requestsFor("/health").isEmpty(); }, 5000));
  shell_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(liveNetworkManagers(), 0);
}

TEST_F(ShellTest, TheThemeSwitchAsksTheRootAndFollowsTheThemeInForce) {
  auto* shell = makeShell();
  themeSwitch(*shell)->click();
  // A click only emits the request; the tooltip changes when TalvexStyle::setTheme() is called,
  // and it names the theme the switch would lead to.
  EXPECT_EQ(themeToggles_, 1);
  TalvexStyle::setTheme(true);
  EXPECT_EQ(themeSwitch(*shell)->toolTip(), QStringLiteral("Switch to Day Theme"));
  TalvexStyle::setTheme(false);
  EXPECT_EQ(themeSwitch(*shell)->toolTip(), QStringLiteral("Switch to Night Theme"));
}

// A theme change reaches the page on screen: colours it sets on its own widgets follow.
TEST_F(ShellTest, TheActivePageFollowsAThemeChange) {
  auto* shell = makeShell();
  shell->controller()->_select(4);
  auto* report = shell->activePage()->findChild<QWidget*>(QStringLiteral("reportBox"));
  ASSERT_NE(report, nullptr);
  // The panel beside the text, inside its rounded corners.
  const auto panel = [report] { return report->grab().toImage().pixelColor(6, report->height() / 2); };
  TalvexStyle::setTheme(true);
  EXPECT_EQ(panel(), TalvexTheme::dark().reportPanel);
  // Besides being the second check, this leaves the application-wide theme light for tests that
  // follow.
  TalvexStyle::setTheme(false);
  EXPECT_EQ(panel(), TalvexTheme::light().reportPanel);
}

TEST_F(ShellTest, ClosingDuringWorkInFlightShowsNothingAndDoesNotCrash) {
  // A refresh whose bridge probe is still waiting.
  bridge_.route("/health", json(R"({"defaultPrinter":"EPSON"})", 200, 400));
  makeShell();
  QTRY_VERIFY_WITH_TIMEOUT(!bridge_.requestsFor("/health").isEmpty(), 5000);
  shell_.reset();
  // Outlasts the 400 ms answer, so it falls due after the window has been destroyed.
  QTest::qWait(700);

  // A service action still running, and a save started in the same turn as the close.
  runner_.setDelayMs(300);
  auto* shell = makeShell();
  // The tasks are held here, not by the shell, so they can be run to their end after it has gone.
  auto action = shell->controller()->_handleStart();
  auto save = shell->controller()->_handleSave();
  shell_.reset();
  runTask(std::move(action));
  runTask(std::move(save));
  QTest::qWait(100);
  // A notice or dialog raised by the finished work would show up as a visible top-level widget.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}
