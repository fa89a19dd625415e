#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "services/folder_security.h"
#include "services/process_runner.h"
#include "services/service_state.h"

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
};

// What the controller asks the system besides running programs; the defaults ask the real one.
struct ServiceControlSystem {
  ServiceStateReader stateReader = readServiceState;
  FolderAccessReader folderAccess = readFolderAccess;
  ServiceControlTimings timings;
};

// Starts, stops and restarts the two services: sc.exe as the current user first, then one elevated
// PowerShell script for whatever needs administrator rights or registration.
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

  static QString buildElevatedScript(ServiceAction action, const QStringList& needsElevation,
                                     const std::optional<QString>& appDir, const QStringList& installable);
  static QString encodePowerShell(const QString& text);

  // Internals, public for tests.
  QCoro::Task<ServiceControlResult> _apply(ServiceAction action);
  QCoro::Task<bool> _runElevated(ServiceAction action, QStringList needsElevation, std::optional<QString> appDir,
                                 QStringList installable);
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
  struct ElevatedOutcome {
    bool succeeded = false;
    bool timedOut = false;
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
    QStringList acted;  // the services this action started or stopped itself
  };
  static QCoro::Task<ServiceControlResult> applyWith(Context context, ServiceAction action);
  static QCoro::Task<Applied> applyDetailed(Context context, ServiceAction action,
                                            std::optional<AfterOwnStop> afterOwnStop = std::nullopt);
  static QCoro::Task<ServiceControlResult> restartWith(Context context);
  static QCoro::Task<ElevatedOutcome> runElevatedWith(Context context, ServiceAction action,
                                                      QStringList needsElevation, std::optional<QString> appDir,
                                                      QStringList installable);
  static QCoro::Task<bool> succeeded(QCoro::Task<ElevatedOutcome> run);
  static std::optional<QString> appDirFor(const std::optional<QString>& executablePath);

  std::optional<QString> executablePathOverride_;
  ServiceControlSystem system_;
};

}  // namespace talvex
