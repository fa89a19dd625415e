// Restart against services that take their time to stop, as the service manager reports them.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <map>

#include "services/system/windows_names.h"
#include "services/system/windows_service_controller.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::ProcessResult;
using talvex::ServiceControlResult;
using talvex::ServiceControlSystem;
using talvex::ServiceRunState;
using talvex::WindowsServiceController;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

const QString kBridge = talvex::windowsNames::kBridgeService;
const QString kWhatsApp = talvex::windowsNames::kWhatsAppService;

// A service manager with the two services: `sc stop` is accepted at once (exit 0) and the service stays
// STOP_PENDING for `stopMs`; `sc start` meanwhile is refused with 1056, as Windows refuses it.
class SlowStoppingServices {
 public:
  // Both services begin as running, and the clock started here is the time base for every stop
  // deadline.
  explicit SlowStoppingServices(qint64 stopMs) : stopMs_(stopMs) {
    clock_.start();
    for (const QString& name : {kBridge, kWhatsApp}) state_[name] = ServiceRunState::running;
  }

  // Answers one sc.exe call, given as the verb and then the service name. Any verb other than stop
  // is handled as a start. Due stops are settled first, so the answer fits the moment of the call.
  ProcessResult sc(const QStringList& args) {
    settle();
    ServiceRunState& state = state_[args.value(1)];
    if (args.value(0) == QLatin1String("stop")) {
      // These are Windows' own codes: 1062 says the service is not active, 1061 that it cannot
      // accept a control right now.
      if (state == ServiceRunState::stopped) return {.exitCode = 1062};
      if (state == ServiceRunState::stopping) return {.exitCode = 1061};
      state = ServiceRunState::stopping;
      // The deadline is fixed when the stop is accepted. A stop at 40 ms with stopMs 2000 ends at
      // 2040 ms on clock_.
      stoppedAt_[args.value(1)] = clock_.elapsed() + stopMs_;
      return {.exitCode = 0};
    }
    // Running and still stopping give the same 1056, so the code alone does not tell the
    // controller which of the two it met.
    if (state != ServiceRunState::stopped)
      return {.exitCode = 1056, .stdOut = QStringLiteral("[SC] StartService FAILED 1056:")};
    state = ServiceRunState::running;
    return {.exitCode = 0};
  }

  // The state reader's view of the same services that sc changes, so the controller's polling and
  // its commands agree.
  ServiceRunState read(const QString& name) {
    settle();
    return state_[name];
  }

  std::map<QString, ServiceRunState> states() {
    settle();
    return state_;
  }

 private:
  // No timer moves a service to stopped; the change is made when someone next asks. Each public
  // method that looks at state_ therefore has to call this first.
  void settle() {
    for (auto& [name, state] : state_) {
      // A service enters the stopping state in sc, which sets its deadline in the same step, so
      // the lookup finds a real value.
      if (state == ServiceRunState::stopping && clock_.elapsed() >= stoppedAt_[name]) state = ServiceRunState::stopped;
    }
  }

  qint64 stopMs_;
  QElapsedTimer clock_;
  std::map<QString, ServiceRunState> state_;
  // Milliseconds on clock_ at which a pending stop is over, by service name.
  std::map<QString, qint64> stoppedAt_;
};

// Ties a real controller to the simulated services: commands go through the scripted runner, state
// queries through the reader. The lambdas keep a pointer to this object, so a Rig must stay where
// it was built.
struct Rig {
  explicit Rig(qint64 stopMs, bool managerAnswers = true,
               std::chrono::milliseconds waitLimit = std::chrono::seconds(30))
      : services(stopMs), fake([this](const QString&, const QStringList& args) { return services.sc(args); }) {
    ServiceControlSystem system;
    // With managerAnswers false each query gives unknown, which leaves the controller without a
    // state to wait for.
    system.stateReader = managerAnswers
                             ? talvex::ServiceStateReader([this](const QString& name) { return services.read(name); })
                             : talvex::ServiceStateReader([](const QString&) { return ServiceRunState::unknown; });
    system.timings.stopWaitLimit = waitLimit;
    system.timings.stopPollInterval = std::chrono::milliseconds(50);
    controller =
        std::make_unique<WindowsServiceController>(fake.runner(), QStringLiteral("/opt/talvex/manager"), system);
  }
  // The controller comes last so that it is destroyed first, while the services and runner it
  // calls still exist.
  SlowStoppingServices services;
  ScriptedRunner fake;
  std::unique_ptr<WindowsServiceController> controller;
};

TEST(ServiceRestart, WaitsUntilBothServicesHaveStoppedThenStartsThem) {
  Rig rig(2000);  // longer than the pause before the start
  const ServiceControlResult result = runTask(rig.controller->restart(), 60000);
  EXPECT_EQ(result, (ServiceControlResult{true, "Services started."}));
  const std::map<QString, ServiceRunState> running{{kBridge, ServiceRunState::running},
                                                   {kWhatsApp, ServiceRunState::running}};
  EXPECT_EQ(rig.services.states(), running);
  const auto calls = rig.fake.calls();
  // The four calls are stop, stop, start, start, so calls[1] is the later stop and calls[2] the
  // first start.
  ASSERT_EQ(calls.size(), 4);
  EXPECT_EQ(calls[2].arguments, (QStringList{"start", kBridge}));
  // The second service needs 2000 ms from its own stop, so a smaller gap would mean the controller
  // started on the pause alone.
  EXPECT_GE(calls[2].atMs - calls[1].atMs, 2000) << "the start came before the stop had ended";
}

TEST(ServiceRestart, AServiceStillStoppingAtTheLimitIsAFailureThatNamesIt) {
  // A stop of one hour cannot end within the 600 ms limit. The start is still tried afterwards and
  // refused, which is why the expected text carries both the waiting time and exit code 1056.
  Rig rig(3600 * 1000, true, std::chrono::milliseconds(600));
  const ServiceControlResult result = runTask(rig.controller->restart(), 60000);
  EXPECT_EQ(result.toString().toStdString(),
            ServiceControlResult({false,
                                  "Could not start services: TALVEX Terminal Bridge: still stopping after 600 ms, so "
                                  "it was not started again (exit code 1056); TALVEX WhatsApp Service: still "
                                  "stopping after 600 ms, so it was not started again (exit code 1056)"})
                .toString()
                .toStdString());
}

TEST(ServiceRestart, AlreadyRunningRightAfterOurOwnStopIsNoSuccess) {
  // Without an answer from the service manager the start follows the pause; a 1056 then means "still stopping".
  Rig rig(3600 * 1000, false);
  const ServiceControlResult result = runTask(rig.controller->restart(), 60000);
  EXPECT_FALSE(result.success);
  // The text gives no waiting time here, unlike the case with a limit, since no state was there to
  // be waited on.
  EXPECT_EQ(result.message.toStdString(),
            "Could not start services: TALVEX Terminal Bridge: still stopping, so it was not started again (exit code "
            "1056); TALVEX WhatsApp Service: still stopping, so it was not started again (exit code 1056)");
}

TEST(ServiceRestart, PlainStartStillTakesAlreadyRunningAsSuccess) {
  // Both services are running from the outset, so both starts return 1056. No stop came before
  // them, and the code then means that the goal is already reached.
  Rig rig(0);
  EXPECT_EQ(runTask(rig.controller->start()), (ServiceControlResult{true, "Services started."}));
}

}  // namespace
