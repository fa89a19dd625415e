// The shell's logic without widgets: probes, the state's change signals, the actions and their busy flags.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QCoro/QCoroTimer>
#include <memory>

#include "core/shell_controller.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/service_actions.h"
#include "support/settings_sandbox.h"

using namespace talvex;
using talvex::test::finishedAction;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;
using talvex::test::json;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;
using talvex::test::SettingsSandbox;
using talvex::test::throwingAction;
using namespace std::chrono_literals;

namespace {

// Each test gets its own responder, runner and settings sandbox, and builds its controller through
// make(). A controller is a local of the test body, so it is destroyed before these members and
// can keep using them for its whole life.
class ShellControllerTest : public ::testing::Test {
 protected:
  // These are the healthy answers. A test that needs others calls route() again for the same path
  // before it probes.
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    bridge_.route("/health", json(R"({"version":"2.4.1","defaultPrinter":"EPSON TM-T20III"})"));
    bridge_.route("/whatsapp/status", json(R"({"status":"READY","phone":"+15550100"})"));
  }

  // Both base URLs point at the one responder, so bridge and daemon requests differ only by path.
  // Passing programData moves the settings folder elsewhere, which the save test uses to make
  // writing impossible.
  std::unique_ptr<ShellController> make(const QString& programData = {}) {
    ShellController::Options o;
    o.api.bridgeBaseUrl = bridge_.baseUrl();
    o.api.daemonBaseUrl = bridge_.baseUrl();
    o.api.runner = runner_.runner();
    o.api.settingsEnvironment = sandbox_.environmentWith(programData.isEmpty() ? sandbox_.programData() : programData);
    // The hook holds its own share of the list instead of a pointer to the fixture, so the list
    // lives as long as any copy of the options that carries the hook.
    auto settles = settles_;
    // Stands in for the pause after an action. It records the length asked for, then sleeps 1 ms,
    // so a 1500 ms delay can be checked without waiting for it while the coroutine still suspends
    // and goes back through the event loop.
    o.settle = [settles](std::chrono::milliseconds d) -> QCoro::Task<void> {
      settles->append(d);
      co_await QCoro::sleepFor(1ms);
    };
    return std::make_unique<ShellController>(o);
  }

  HttpResponder bridge_;
  ScriptedRunner runner_;
  SettingsSandbox sandbox_;
  std::shared_ptr<QList<std::chrono::milliseconds>> settles_ = std::make_shared<QList<std::chrono::milliseconds>>();
};

}  // namespace

TEST_F(ShellControllerTest, ProbesAtOnceThenOnTheTimerAndSignalsOnlyWhatChanged) {
  auto c = make();
  QSignalSpy bridge(c.get(), &ShellController::bridgeStatusChanged);
  QSignalSpy whatsApp(c.get(), &ShellController::whatsAppStatusChanged);
  QSignalSpy settings(c.get(), &ShellController::settingsChanged);
  // Building the controller starts no timer; refreshing begins with startRefreshing().
  EXPECT_FALSE(c->statusTimer()->isActive());
  c->startRefreshing();
  EXPECT_EQ(c->statusTimer()->interval(), 4000);
  EXPECT_TRUE(c->statusTimer()->isActive());
  QTRY_COMPARE_WITH_TIMEOUT(whatsApp.count(), 1, 5000);
  // Stopped before anything is counted, since a tick during the checks below could start another
  // probe and add signals. The counts also rely on the bridge's answer being in by the time the
  // WhatsApp signal arrives.
  c->statusTimer()->stop();
  EXPECT_EQ(bridge.count(), 1);
  ASSERT_EQ(settings.count(), 1) << "the bridge's default printer went into the empty name";
  EXPECT_EQ(settings[0][0].value<SettingsField>(), SettingsField::printerName);
  EXPECT_EQ(c->settings().printerName, QStringLiteral("EPSON TM-T20III"));
  EXPECT_TRUE(c->isBridgeOnline());
  EXPECT_TRUE(c->whatsAppStatus().isReady);

  // The same answers again: the latency may change the bridge's record, nothing else changes.
  const int bridgeBefore = bridge.count();
  // Called directly and run to its end, so the counts can be read on the next line without waiting
  // for the timer.
  runTask(c->_refreshAllStatus());
  EXPECT_EQ(whatsApp.count(), 1);
  EXPECT_EQ(settings.count(), 1);
  EXPECT_LE(bridge.count(), bridgeBefore + 1);

  // Swapping READY for QR changes the record, so the second WhatsApp signal comes from this probe
  // and isReady falls back to false.
  bridge_.route("/whatsapp/status", json(R"({"status":"QR","qr":"abc"})"));
  runTask(c->_refreshAllStatus());
  EXPECT_EQ(whatsApp.count(), 2);
  EXPECT_FALSE(c->whatsAppStatus().isReady);
}

// Answers that give the same records every time (no latency to vary): the first probe changes the bridge's
// record, every later one changes nothing and so emits nothing.
TEST_F(ShellControllerTest, AProbeThatChangesNothingEmitsNothing) {
  // The bridge answers with an error instead of refusing the connection, so its record carries the
  // status code as text: 503 becomes "HTTP 503", and the body is not part of it.
  bridge_.route("/health", {.status = 503, .body = "down for an update"});
  bridge_.route("/whatsapp/status", {.status = 404, .body = "no such path"});
  bridge_.route("/api/status", {.status = 500, .body = "daemon failed"});
  auto c = make();
  QSignalSpy bridge(c.get(), &ShellController::bridgeStatusChanged);
  QSignalSpy whatsApp(c.get(), &ShellController::whatsAppStatusChanged);
  QSignalSpy settings(c.get(), &ShellController::settingsChanged);
  QSignalSpy selected(c.get(), &ShellController::selectedIndexChanged);
  QSignalSpy saving(c.get(), &ShellController::isSavingChanged);
  QSignalSpy busy(c.get(), &ShellController::isServiceBusyChanged);
  QSignalSpy finished(c.get(), &ShellController::actionFinished);
  runTask(c->_refreshAllStatus());
  EXPECT_EQ(c->bridgeStatus(), BridgeServiceStatus::offline("HTTP 503"));
  EXPECT_EQ(c->whatsAppStatus(), WhatsAppServiceStatus::offline());
  EXPECT_EQ(bridge.count(), 1);
  EXPECT_EQ(whatsApp.count(), 0) << "an offline record without error text is the one the controller starts with";
  // Three more probes, four in all, and the bridge's count must stay at the 1 that the first one
  // gave.
  for (int i = 0; i < 3; ++i) runTask(c->_refreshAllStatus());
  EXPECT_EQ(bridge.count(), 1);
  EXPECT_EQ(whatsApp.count(), 0);
  // The list holds pointers because a QSignalSpy cannot be copied. None of these five signals may
  // come from a status probe that failed.
  for (const QSignalSpy* spy : {&settings, &selected, &saving, &busy, &finished}) EXPECT_EQ(spy->count(), 0);
}

TEST_F(ShellControllerTest, SelectionAndEditsSignalOnceAndOnlyWhenTheyChange) {
  auto c = make();
  QSignalSpy selected(c.get(), &ShellController::selectedIndexChanged);
  QSignalSpy settings(c.get(), &ShellController::settingsChanged);
  c->_select(3);
  // Selecting the index that is already selected must not signal, so two calls give one signal.
  c->_select(3);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toInt(), 3);
  // Read by name through the meta-object, which also proves that the index is exposed as a Qt
  // property.
  EXPECT_EQ(c->property("selectedIndex").toInt(), 3);
  c->_changeSettings(c->settings().copyWith({.footerText = QStringLiteral("Merci!")}));
  // Hands back the record the controller already holds. No field differs, so the count stays at
  // the 1 from the footer edit.
  c->_changeSettings(c->settings());
  ASSERT_EQ(settings.count(), 1);
  EXPECT_EQ(settings[0][0].value<SettingsField>(), SettingsField::footerText);
  EXPECT_EQ(c->settings().footerText, QStringLiteral("Merci!"));
}

// A replacement of the whole record (a load, an undo, a preset) names each field it changed, once, in the
// field table's order, and each listener already sees the whole new record.
TEST_F(ShellControllerTest, AReplacementSignalsEachChangedFieldAfterTheWholeRecordIsIn) {
  auto c = make();
  const BridgeSettings next = c->settings().copyWith({.printerName = QStringLiteral("POS-58"),
                                                      .charsPerLine = 32,
                                                      .extraAllowedOrigins = QStringList{"http://localhost:3000"},
                                                      .footerText = QStringLiteral("Bye")});
  QList<SettingsField> fields;
  QList<BridgeSettings> seen;
  // Sender and receiver share a thread, so the lambda runs inside _changeSettings and both lists
  // are complete when that call returns. Reading settings() here catches a controller that signals
  // while the record is half replaced.
  QObject::connect(c.get(), &ShellController::settingsChanged, c.get(), [&](SettingsField field) {
    fields.append(field);
    seen.append(c->settings());
  });
  c->_changeSettings(next);
  EXPECT_EQ(fields, (QList<SettingsField>{SettingsField::printerName, SettingsField::charsPerLine,
                                          SettingsField::extraAllowedOrigins, SettingsField::footerText}));
  for (const BridgeSettings& s : seen) EXPECT_EQ(s, next);

  // The system origins are a field too: a record that differs only there still says so.
  fields.clear();
  // This record is built from the defaults, not from next, so fields such as the footer change
  // back as well. That is why the check asks whether allowedOrigins is among the fields instead of
  // comparing the whole list.
  c->_changeSettings(BridgeSettings(BridgeSettingsInit{.allowedOrigins = QStringList{"https://pos.mv"}}));
  EXPECT_TRUE(fields.contains(SettingsField::allowedOrigins));
  EXPECT_EQ(changedFields(next, next), QList<SettingsField>{});
}

// Runs three outcomes through the same controller, which also shows that a failed or throwing
// action leaves it able to run the next one.
TEST_F(ShellControllerTest, AnActionIsBusyUntilItsRefreshAndEndsWithItsMessage) {
  // delay is what the caller passes in; settles says whether the controller is expected to wait
  // for it.
  struct Row {
    const char* what;
    std::function<QCoro::Task<ServiceControlResult>()> action;
    std::chrono::milliseconds delay;
    bool success;
    QString message;
    bool settles;
  };
  // Only the success row settles. The thrown row passes 1500 ms too, yet expects no wait, so the
  // outcome decides and not the length. Its message is the exception's own text.
  const Row rows[] = {
      {"success",
       [] {
         return finishedAction({true, QStringLiteral("Services started.")});
       },
       1500ms, true, QStringLiteral("Services started."), true},
      {"failure",
       [] {
         return finishedAction({false, QStringLiteral("Access is denied.")});
       },
       600ms, false, QStringLiteral("Access is denied."), false},
      {"thrown", [] { return throwingAction(); }, 1500ms, false, QStringLiteral("sc.exe vanished from System32"),
       false},
  };
  auto c = make();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The list is shared by the whole fixture, so the delay left by the previous row has to go
    // first. The spies are made anew in each pass and start at zero.
    settles_->clear();
    QSignalSpy busy(c.get(), &ShellController::isServiceBusyChanged);
    QSignalSpy finished(c.get(), &ShellController::actionFinished);
    bool busyAtProbe = false;
    // The responder reports a request as it comes in, which lets the test sample the busy flag in
    // the middle of the refresh.
    auto probe = QObject::connect(&bridge_, &HttpResponder::requestReceived, [&](const QByteArray& path) {
      if (path == "/health") busyAtProbe = c->isServiceBusy();
    });
    runTask(c->_runServiceAction(row.action, row.delay));
    // The lambda refers to busyAtProbe, which ends with this pass of the loop, while bridge_ lives
    // on. Left connected, the next row's request would write to a dead variable.
    QObject::disconnect(probe);
    EXPECT_TRUE(busyAtProbe) << "the refresh runs while busy";
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy[0][0].toBool());
    EXPECT_FALSE(busy[1][0].toBool());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toString(), row.message);
    EXPECT_EQ(finished[0][1].toBool(), row.success);
    // For the success row the list is exactly {1500ms}: one wait, of the length passed in. The
    // other two rows leave it empty.
    EXPECT_EQ(*settles_,
              row.settles ? QList<std::chrono::milliseconds>{row.delay} : QList<std::chrono::milliseconds>{});
  }
}

TEST_F(ShellControllerTest, ASecondActionWhileOneRunsIsDroppedSilently) {
  auto c = make();
  QSignalSpy finished(c.get(), &ShellController::actionFinished);
  // A QCoro task starts running when it is called and returns at its first suspension, so the busy
  // flag is already set on the next line, before any event is processed.
  auto first = c->_runServiceAction([] { return finishedAction({true, QStringLiteral("first")}, 300); }, 600ms);
  ASSERT_TRUE(c->isServiceBusy());
  int secondCalls = 0;
  // The action is passed as a function so that a dropped one is never even started: secondCalls
  // stays 0.
  runTask(c->_runServiceAction(
      [&] {
        ++secondCalls;
        return finishedAction({true, QStringLiteral("second")});
      },
      600ms));
  // The Stop button's path is held back by the same flag, so no process reaches the runner.
  runTask(c->_handleStop());
  EXPECT_EQ(secondCalls, 0);
  EXPECT_TRUE(runner_.calls().isEmpty());
  EXPECT_EQ(finished.count(), 0);
  runTask(std::move(first));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toString(), QStringLiteral("first"));
}

TEST_F(ShellControllerTest, SaveIsBusyWhileWritingAndTellsWhetherTheFileWasWritten) {
  // A plain file stands where the ProgramData folder should be. No folder can be made beneath it,
  // so the save fails without any change to permissions.
  QFile blocker(sandbox_.path("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "blocked");
    auto c = make(writable ? QString() : blocker.fileName());
    QSignalSpy saving(c.get(), &ShellController::isSavingChanged);
    QSignalSpy finished(c.get(), &ShellController::actionFinished);
    const BridgeSettings edited = c->settings().copyWith({.footerText = QStringLiteral("See you soon")});
    c->_changeSettings(edited);
    runTask(c->_handleSave());
    ASSERT_EQ(saving.count(), 2);
    EXPECT_TRUE(saving[0][0].toBool());
    EXPECT_FALSE(c->isSaving());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toString(), writable ? ShellController::savedText() : ShellController::notSavedText());
    EXPECT_EQ(finished[0][1].toBool(), writable);
    // Holds for both passes: a failed write keeps the edit in memory, so the user can try again.
    EXPECT_EQ(c->settings(), edited);
  }
}

TEST_F(ShellControllerTest, DestroyedWithWorkInFlightSignalsNothingAfterwards) {
  // The late answers keep the work unfinished when the controller goes away below.
  bridge_.route("/health", json(R"({"defaultPrinter":"EPSON"})", 200, 300));
  runner_.setDelayMs(200);
  auto c = make();
  int emitted = 0;
  QObject::connect(c.get(), &ShellController::bridgeStatusChanged, [&emitted] { ++emitted; });
  QObject::connect(c.get(), &ShellController::bridgeOnlineChanged, [&emitted] { ++emitted; });
  QObject::connect(c.get(), &ShellController::whatsAppStatusChanged, [&emitted] { ++emitted; });
  QObject::connect(c.get(), &ShellController::settingsChanged, [&emitted] { ++emitted; });
  QObject::connect(c.get(), &ShellController::actionFinished, [&emitted] { ++emitted; });
  // The three tasks are started but not awaited. Keeping them in variables lets the test run each
  // to its end once the controller is gone.
  auto refresh = c->_refreshAllStatus();
  auto action = c->_handleStart();
  auto save = c->_handleSave();
  const int beforeClose = emitted;  // the save may have finished at once
  c.reset();
  // Each task still has to finish after its controller was destroyed; one that never resumed would
  // hang here.
  runTask(std::move(refresh));
  runTask(std::move(action));
  runTask(std::move(save));
  // Gives late replies and queued events time to arrive before the final count.
  QTest::qWait(400);
  EXPECT_EQ(emitted, beforeClose);
}

// The first save of a run that would replace other settings asks; the answer decides, and Undo puts back what a
// save replaced. Without widgets: the question is the controller's seam.
TEST_F(ShellControllerTest, TheFirstSaveThatReplacesOtherSettingsAsksAndUndoPutsThemBack) {
  auto c = make();
  const QString path = sandbox_.settingsPath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  const QByteArray earlier = settingsDocument(BridgeSettings(BridgeSettingsInit{.footerText = "earlier"}));
  {
    // The inner scope closes the file, so its bytes are on disk before the controller reads them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
  }
  // Opens the file anew on each call, so a comparison sees what is on disk now. A file that cannot
  // be opened gives empty bytes, which match no settings document.
  const auto bytes = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  QList<SaveReplacement> questions;
  bool answer = false;
  c->setReplaceQuestion([&](const SaveReplacement& r) {
    questions << r;
    return answer;
  });
  QSignalSpy finished(c.get(), &ShellController::actionFinished);
  QSignalSpy undoOffered(c.get(), &ShellController::saveUndoOffered);

  runTask(c->_handleSave());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0].kind, SaveReplacement::Kind::differs);
  EXPECT_EQ(questions[0].path, path);
  EXPECT_EQ(questions[0].differences,
            QStringList{"ReceiptLayout.FooterText: \"earlier\" -> \"Thank you for shopping with us!\""});
  EXPECT_EQ(bytes(), earlier) << "Cancel writes nothing";
  EXPECT_EQ(finished.size(), 0) << "and shows no notice";
  EXPECT_FALSE(c->isSaving());

  answer = true;
  // The cancelled save did not count as the run's first, so the question comes again and the total
  // reaches 2.
  runTask(c->_handleSave());
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(bytes(), settingsDocument(c->settings()));
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished[0][0].toString(), ShellController::savedText());
  EXPECT_EQ(undoOffered.size(), 1);
  EXPECT_TRUE(c->canUndoSave());

  // A later save of the run replaces only this run's own file: no question, and nothing different to undo.
  c->_changeSettings(c->settings().copyWith({.footerText = QStringLiteral("later")}));
  runTask(c->_handleSave());
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(undoOffered.size(), 2) << "it replaced a different file (the first save's)";
  c->_undoSave();
  // The file holds the defaults that the first save wrote, not "earlier": the second save replaced
  // what Undo would restore. After that there is nothing further to go back to.
  EXPECT_EQ(bytes(), settingsDocument(BridgeSettings())) << "Undo goes back one save";
  EXPECT_FALSE(c->canUndoSave());
  EXPECT_EQ(finished.last()[0].toString(), ShellController::undoneText());
}
