#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "services/system/elevated_services.h"
#include "services/system/elevation.h"
#include "services/settings/folder_security.h"
#include "services/system/process_runner.h"
#include "services/system/service_state.h"

namespace talvex {

enum class ServiceAction { start, stop };

struct ServiceControlResult {
  bool success = false;
  QString message;
  // The child processes that were killed at their time limit ("sc.exe start TALVEX Terminal Bridge"), for the
  // support log; the message already tells the operator.
  QStringList timedOut;
  // "ServiceControlResult(true, ...)"
  [[nodiscard]] QString toString() const;
  bool operator==(const ServiceControlResult&) const = default;
};

// Time limits of the controller's child processes and of the wait for a stopping service.
struct ServiceControlTimings {
  // Above the service manager's own 30-second wait for a service to answer a start, so sc.exe reports that
  // (1053) itself rather than being killed.
  std::chrono::milliseconds scLimit{40000};
  // Includes the time the operator takes to answer the consent prompt.
  std::chrono::milliseconds elevatedLimit{120000};
  std::chrono::milliseconds stopWaitLimit{30000};
  std::chrono::milliseconds stopPollInterval{250};
  std::chrono::milliseconds restartPause{800};
  // After sc.exe's exit code 0 (the request accepted): how often the state is read until RUNNING or STOPPED, and
  // the wait's bound when the service gives no longer wait hint.
  std::chrono::milliseconds pendingPollInterval{250};
  std::chrono::milliseconds pendingFallback{30000};
};

// What the controller asks the system besides running programs; the defaults ask the real one.
struct ServiceControlSystem {
  ServiceStateReader stateReader = readServiceState;
  ServiceProgressReader progressReader = readServiceProgress;
  FolderAccessReader folderAccess = readFolderAccess;  // folders and files alike
  std::function<std::optional<AccessViewer>()> operatorView = talvex::operatorView;
  // The administrator step. Empty: its program runs through the controller's ProcessRunner, without a prompt
  // (elsewhere than Windows, and in tests that script it; exit code 1223 then stands for a declined prompt).
#ifdef _WIN32
  Elevator elevator = runElevatedCommand;
#else
  Elevator elevator;
#endif
  ServiceControlTimings timings;
};

// Starts, stops and restarts the two services: sc.exe as the current user first (then a wait until the service
// manager reports RUNNING or STOPPED), then one administrator step (talvexctl.exe elevated services ...) for
// whatever needs administrator rights or registration.
class WindowsServiceController {
 public:
  static const QStringList& serviceNames();  // bridge first, then the WhatsApp daemon

  // `executablePath` overrides the running executable's resolved path (tests); empty = the real one.
  explicit WindowsServiceController(ProcessRunner runner = _defaultRunner,
                                    std::optional<QString> executablePath = std::nullopt,
                                    ServiceControlSystem system = {});

  QCoro::Task<ServiceControlResult> start();
  QCoro::Task<ServiceControlResult> stop();
  QCoro::Task<ServiceControlResult> restart();

  [[nodiscard]] std::optional<QString> resolvedAppDir() const;

  // The administrator step for what needs it: its program (talvexctl beside the manager) and arguments.
  static ElevatedCommand elevatedCommand(const QString& appDir, const ElevatedServicesRequest& request,
                                         std::chrono::milliseconds timeLimit);

  // Internals, public for tests.
  QCoro::Task<ServiceControlResult> _apply(ServiceAction action);
  QCoro::Task<ElevatedResult> _runElevated(ElevatedServicesRequest request);
  static bool _checkFile(const QString& path);
  static QString _describe(const ProcessResult& result);
  static QCoro::Task<ProcessResult> _defaultRunner(QString executable, QStringList arguments, ProcessOptions options);

  ProcessRunner runner;

 private:
  struct Context {
    ProcessRunner runner;
    std::optional<QString> executablePath;
    ServiceControlSystem system;
  };
  // The coroutines work on copies of the context, never on `this` after an await, so an action in flight
  // survives its controller being destroyed.
  [[nodiscard]] Context context() const { return {runner, executablePathOverride_, system_}; }
  // The start of a restart: the services its stop stopped, and those still stopping when the wait ended.
  struct AfterOwnStop {
    QStringList stopped;
    QStringList stuck;
  };
  struct Applied {
    ServiceControlResult result;
    QStringList acted;              // the services this action started or stopped itself
    QStringList restartedElevated;  // a restart's stop: the services its administrator step restarted whole
  };
  // How a restart's phases differ from a plain stop and start.
  struct Phase {
    bool restartStop = false;  // the stop of a restart: what needs elevation is restarted in one step
    QStringList skip;          // the start of a restart: services already restarted by that step
    std::optional<AfterOwnStop> afterOwnStop;
  };
  static QCoro::Task<ServiceControlResult> applyWith(Context context, ServiceAction action);
  static QCoro::Task<Applied> applyDetailed(Context context, ServiceAction action, Phase phase);
  static QCoro::Task<ServiceControlResult> restartWith(Context context);
  static QCoro::Task<ElevatedResult> runElevatedWith(Context context, ElevatedServicesRequest request);
  // After sc.exe's 0: nothing when the service reached RUNNING (start) or STOPPED (stop), else why not.
  static QCoro::Task<std::optional<QString>> awaitSettled(Context context, ServiceAction action, QString name);
  static std::optional<QString> appDirFor(const std::optional<QString>& executablePath);

  std::optional<QString> executablePathOverride_;
  ServiceControlSystem system_;
};

}  // namespace talvex
