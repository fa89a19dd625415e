// sc.exe's exit code 0 means the request was accepted (START_PENDING, STOP_PENDING), not that the service runs or
// has stopped: the service manager's state decides the outcome.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <map>
#include <vector>

#include "services/system/elevation.h"
#include "services/system/windows_names.h"
#include "services/system/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using namespace std::chrono_literals;
using talvex::PendingServiceWait;
using talvex::ProcessResult;
using talvex::ServiceControlResult;
using talvex::ServiceControlSystem;
using talvex::ServiceProgress;
using talvex::ServiceRunState;
using talvex::WindowsServiceController;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

const QString kBridge = talvex::windowsNames::kBridgeService;
const QString kWhatsApp = talvex::windowsNames::kWhatsAppService;

// What the service manager answers, one answer per read, the last one repeated: as QueryServiceStatusEx reports a
// service that the request left pending.
struct Answers {
  std::map<QString, std::vector<ServiceProgress>> script;
  // How many times each service has been asked, so the two scripts advance independently of each
  // other.
  std::map<QString, size_t> read;
  // The position is held to the last entry: with three answers, reads 0, 1 and 2 take them in turn
  // and read 5 gets the third again. A script of one pending answer therefore stays pending for
  // good.
  ServiceProgress operator()(const QString& name) {
    auto& answers = script[name];
    // An empty list has no last entry, and size() - 1 would wrap to a huge index. The default
    // progress is returned instead.
    if (answers.empty()) return {};
    size_t& at = read[name];
    const ServiceProgress answer = answers[std::min(at, answers.size() - 1)];
    ++at;
    return answer;
  }
};

// A transitional state with no exit code. The defaults describe a service that reports neither a
// check point nor a wait hint.
ServiceProgress pending(ServiceRunState state, quint32 checkPoint = 0, std::chrono::milliseconds hint = 0ms) {
  return {state, checkPoint, hint, 0};
}
ServiceProgress stoppedWith(quint32 exitCode) { return {ServiceRunState::stopped, 0, 0ms, exitCode}; }
const ServiceProgress kRunning{ServiceRunState::running, 0, 0ms, 0};
const ServiceProgress kStopped{ServiceRunState::stopped, 0, 0ms, 0};

// Each row gives the direction, a script of answers per service and the expected result. Where one
// service fails, the message names that one alone, so a success of the other must not hide it or
// be listed with it.
TEST(ServiceSettle, TheServiceManagersStateDecidesAfterAnAcceptedRequest) {
  struct Row {
    const char* name;
    bool start;
    std::vector<ServiceProgress> bridge, whatsApp;
    ServiceControlResult result;
  } rows[] = {
      {"both run after a while",
       true,
       {pending(ServiceRunState::starting), pending(ServiceRunState::starting, 1), kRunning},
       {kRunning},
       {true, "Services started."}},
      // The bridge dies in its start-up (port 17890 taken: WSAEADDRINUSE as its own exit code).
      {"the bridge stops during its start",
       true,
       {pending(ServiceRunState::starting), stoppedWith(10048)},
       {kRunning},
       {false, "Could not start services: TALVEX Terminal Bridge: stopped during its start (exit code 10048)"}},
      {"a service never leaves START_PENDING",
       true,
       {kRunning},
       {pending(ServiceRunState::starting)},
       {false, "Could not start services: TALVEX WhatsApp Service: still starting after 300 ms"}},
      {"a longer wait hint is honoured",
       true,
       {pending(ServiceRunState::starting, 0, 600ms), pending(ServiceRunState::starting, 0, 600ms),
        pending(ServiceRunState::starting, 0, 600ms), pending(ServiceRunState::starting, 0, 600ms), kRunning},
       {kRunning},
       {true, "Services started."}},
      {"both stop after a while",
       false,
       {pending(ServiceRunState::stopping), kStopped},
       {kStopped},
       {true, "Services stopped."}},
      {"a service never leaves STOP_PENDING",
       false,
       {pending(ServiceRunState::stopping)},
       {kStopped},
       {false, "Could not stop services: TALVEX Terminal Bridge: still stopping after 300 ms"}},
      // No answer from the service manager (no rights to ask, an older system): sc.exe's word stands.
      {"no answer", true, {ServiceProgress{}}, {ServiceProgress{}}, {true, "Services started."}},
  };
  for (const Row& row : rows) {
    ScriptedRunner fake;  // sc.exe accepts every request
    // The reader may be copied as a std::function. Sharing the answers keeps one read position for
    // all copies; otherwise each copy could begin its script anew.
    auto answers = std::make_shared<Answers>();
    answers->script[kBridge] = row.bridge;
    answers->script[kWhatsApp] = row.whatsApp;
    ServiceControlSystem system;
    system.progressReader = [answers](const QString& name) { return (*answers)(name); };
    // Short limits keep the table quick: a service without a hint is polled every 100 ms and given
    // up at 300 ms. In the row with the 600 ms hint, four pending answers push the running state
    // to roughly 400 ms, past the fallback but within the hint.
    system.timings.pendingFallback = 300ms;
    system.timings.pendingPollInterval = 100ms;
    WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
    const ServiceControlResult result = runTask(row.start ? controller.start() : controller.stop(), 30000);
    EXPECT_EQ(result.success, row.result.success) << row.name;
    // Compared as std::string so that a mismatch prints readable text, with the row's name beside
    // it.
    EXPECT_EQ(result.message.toStdString(), row.result.message.toStdString()) << row.name;
  }
}

// The rules for how long a pending state may last, checked with times handed in as numbers, so
// that minutes of waiting cost nothing.
TEST(ServiceSettle, PendingWaitFollowsTheWaitHintAndTheCheckPoint) {
  // One question to the wait: the progress seen, the time since the wait began, and whether
  // waiting may continue. A limit is exclusive: with no hint 29 s passes and 30 s does not.
  struct Step {
    ServiceProgress progress;
    std::chrono::milliseconds at;
    bool goOn;
  };
  // In the progress row the check point moves from 1 to 2 at 25 s, so the 30 s count starts over
  // and ends at 55 s; 50 s still passes. In the last row even a new check point at 120 s does not
  // help, as the total is capped there.
  struct Row {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"no hint: the fallback",
       {{pending(ServiceRunState::starting), 0ms, true},
        {pending(ServiceRunState::starting), 29s, true},
        {pending(ServiceRunState::starting), 30s, false}}},
      {"a longer hint",
       {{pending(ServiceRunState::starting, 0, 45s), 0ms, true},
        {pending(ServiceRunState::starting, 0, 45s), 40s, true},
        {pending(ServiceRunState::starting, 0, 45s), 45s, false}}},
      {"progress restarts the count",
       {{pending(ServiceRunState::stopping, 1), 0ms, true},
        {pending(ServiceRunState::stopping, 2), 25s, true},
        {pending(ServiceRunState::stopping, 2), 50s, true},
        {pending(ServiceRunState::stopping, 2), 55s, false}}},
      {"never beyond the cap",
       {{pending(ServiceRunState::starting, 1), 0ms, true},
        {pending(ServiceRunState::starting, 2), 100s, true},
        {pending(ServiceRunState::starting, 3), 120s, false}}},
  };
  for (const Row& row : rows) {
    // The wait remembers the last check point and when it changed, so a row's steps share one
    // object and must run in order, while each row needs a fresh one.
    PendingServiceWait wait;
    for (const Step& step : row.steps) {
      EXPECT_EQ(wait.mayGoOn(step.progress, step.at), step.goOn) << row.name << " at " << step.at.count() << " ms";
    }
  }
}

TEST(ServiceSettle, StatusFieldsAsTheServiceManagerGivesThem) {
  // The first argument is Windows' numeric service state: 1 stopped, 2 start pending, 3 stop
  // pending, 4 running, 7 paused.
  EXPECT_EQ(talvex::serviceProgressOf(4, 0, 0, 0, 0).state, ServiceRunState::running);
  EXPECT_EQ(talvex::serviceProgressOf(2, 3, 2000, 0, 0).state, ServiceRunState::starting);
  EXPECT_EQ(talvex::serviceProgressOf(2, 3, 2000, 0, 0).waitHint, 2000ms);
  EXPECT_EQ(talvex::serviceProgressOf(3, 0, 0, 0, 0).state, ServiceRunState::stopping);
  EXPECT_EQ(talvex::serviceProgressOf(7, 0, 0, 0, 0).state, ServiceRunState::other);  // paused
  // ERROR_SERVICE_SPECIFIC_ERROR: the service's own code is the one that says what happened.
  EXPECT_EQ(talvex::serviceProgressOf(1, 0, 0, 1066, 10048).exitCode, 10048u);
  // Any other Windows code stands for itself, so 1067 is kept and the service's own 9 is ignored.
  EXPECT_EQ(talvex::serviceProgressOf(1, 0, 0, 1067, 9).exitCode, 1067u);
}

// While an action runs the end of the session is held; once it has ended, let go.
TEST(ServiceSettle, SessionEndIsHeldWhileAnActionRuns) {
  // Holds the number of active holds as seen from inside each sc.exe call, the moment at which the
  // hold matters.
  QList<int> heldAtCalls;
  ScriptedRunner fake([&heldAtCalls](const QString&, const QStringList& args) {
    heldAtCalls << talvex::SessionEndHold::active();
    // Stop answers that the service is not active and start that it already runs. As no stop was
    // accepted, nothing can be left stopping, and the 1056 counts as success even within a
    // restart.
    return ProcessResult{.exitCode = args.value(0) == QLatin1String("stop") ? 1062 : 1056};
  });
  ServiceControlSystem system;
  // Shortens the pause between stop and start, which would otherwise only lengthen the test.
  system.timings.restartPause = 10ms;
  WindowsServiceController controller(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
  EXPECT_EQ(talvex::SessionEndHold::active(), 0);
  EXPECT_TRUE(runTask(controller.restart()).success);
  EXPECT_TRUE(runTask(controller.stop()).success);
  // Restart makes two stops and two starts, and the stop after it two more calls, six in all. Each
  // sees exactly 1, so a restart does not stack a second hold for its inner steps.
  EXPECT_EQ(heldAtCalls, (QList<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(talvex::SessionEndHold::active(), 0);
}

}  // namespace
