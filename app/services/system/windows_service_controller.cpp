#include "services/system/windows_service_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include "services/system/system_programs.h"
#include "services/settings/paths.h"
#include "services/system/elevated_services.h"
#include "services/system/elevation.h"
#include "services/system/windows_names.h"

// Every text is built in the plain helpers below and the coroutines only combine them: GCC 12 mishandles some
// string literals inside coroutine bodies.

namespace talvex {

namespace {

using windowsNames::kBridgeService;
using windowsNames::kWhatsAppService;
const QString& kBridgeExe = windowsNames::kBridgeExecutable;
const QString& kWhatsAppExe = windowsNames::kWhatsAppExecutable;

constexpr int kAccessDenied = 5;
constexpr int kAlreadyRunning = 1056;
constexpr int kServiceMissing = 1060;
constexpr int kNotStarted = 1062;
constexpr int kCancelledByUser = 1223;  // ERROR_CANCELLED: the consent prompt was declined

QString executableOf(const QString& service) { return service == kBridgeService ? kBridgeExe : kWhatsAppExe; }

// The outcome of one action from its work lists; the first rule that applies wins.
ServiceControlResult chooseResult(ServiceAction action, const QStringList& notInstalled, const QStringList& installable,
                                  const QStringList& failures) {
  const bool starting = action == ServiceAction::start;
  const QString verb = starting ? QStringLiteral("start") : QStringLiteral("stop");
  const QString past = starting ? QStringLiteral("started") : QStringLiteral("stopped");
  if (notInstalled.contains(kBridgeService)) {
    return {false,
            QStringLiteral("The \"TALVEX Terminal Bridge\" service is not installed. Please re-run the installer.")};
  }
  if (!failures.isEmpty()) {
    return {false,
            QStringLiteral("Could not ") + verb + QStringLiteral(" services: ") + failures.join(QStringLiteral("; "))};
  }
  if (!installable.isEmpty()) return {true, QStringLiteral("Services installed and started.")};
  if (!notInstalled.isEmpty()) {
    return {true, QStringLiteral("Services ") + past + QStringLiteral(" (not installed: ") +
                      notInstalled.join(QStringLiteral(", ")) + QStringLiteral(").")};
  }
  return {true, QStringLiteral("Services ") + past + u'.'};
}

QString elevationFailure(const QStringList& needsElevation, const QStringList& installable) {
  return QStringLiteral("Administrator permission was denied or the elevated command failed (") +
         (needsElevation + installable).join(QStringLiteral(", ")) + QStringLiteral(").");
}

QString serviceFailure(const QString& name, const QString& text) { return name + QStringLiteral(": ") + text; }

QString scCall(ServiceAction action, const QString& name) {
  return QStringLiteral("sc.exe ") +
         (action == ServiceAction::start ? QStringLiteral("start ") : QStringLiteral("stop ")) + name;
}

QString scTimedOut(std::chrono::milliseconds limit) {
  return QStringLiteral("sc.exe did not finish within ") + limitText(limit) + QStringLiteral(" and was stopped");
}

// An unelevated program cannot end an elevated one, and the prompt may still be open: never "stopped".
QString elevatedNoAnswer(std::chrono::milliseconds limit, const QStringList& names) {
  return QStringLiteral("The administrator step did not answer within ") + limitText(limit) +
         QStringLiteral(" and may still complete (") + names.join(QStringLiteral(", ")) +
         QStringLiteral("); the status shows what it did.");
}

QString elevatedCall() { return QStringLiteral("talvexctl.exe elevated services (administrator step)"); }

QString stoppedDuringStart(const QString& name, quint32 exitCode) {
  return name + QStringLiteral(": stopped during its start (exit code ") + QString::number(exitCode) + u')';
}

QString stillPending(const QString& name, bool starting, std::chrono::milliseconds waited) {
  return name + (starting ? QStringLiteral(": still starting after ") : QStringLiteral(": still stopping after ")) +
         limitText(waited);
}

QString sessionEndReason(ServiceAction action, bool restart) {
  if (restart) return QStringLiteral("Restarting the print bridge");
  return action == ServiceAction::start ? QStringLiteral("Starting the print bridge")
                                        : QStringLiteral("Stopping the print bridge");
}

ElevatedResult elevatedWithoutFolder() {
  return {ElevatedOutcome::notStarted, -1, QStringLiteral("the manager's folder is unknown")};
}

// The runner stands in for the prompt: its exit code 1223 is the declined prompt, its time limit the unanswered one.
ElevatedResult elevatedFromProcess(const ProcessResult& run) {
  if (run.startError) return {ElevatedOutcome::notStarted, -1, *run.startError};
  if (run.timedOut) return {ElevatedOutcome::noAnswer, -1, {}};
  if (run.exitCode == kCancelledByUser) return {ElevatedOutcome::declined, -1, {}};
  return {ElevatedOutcome::finished, run.exitCode, {}};
}

QStringList uniqueNames(const QStringList& names) {
  QStringList out;
  for (const QString& name : names) {
    if (!out.contains(name)) out << name;
  }
  return out;
}

ElevatedServicesRequest requestFor(ServiceAction action, bool restart, const QStringList& needsElevation,
                                   const QStringList& installable) {
  ElevatedServicesRequest request;
  request.action = restart
                       ? ElevatedServiceAction::restart
                       : (action == ServiceAction::start ? ElevatedServiceAction::start : ElevatedServiceAction::stop);
  // Bridge first, as the installer orders them.
  for (const QString& name : WindowsServiceController::serviceNames()) {
    if (needsElevation.contains(name) || installable.contains(name)) request.services << name;
    if (installable.contains(name)) request.toRegister << name;
  }
  return request;
}

// A 1056 right after our own stop means the service has not finished stopping; it will stop, not run.
QString stillStopping(const QString& name, bool waitedOut, std::chrono::milliseconds waited) {
  return name +
         (waitedOut ? QStringLiteral(": still stopping after ") + limitText(waited)
                    : QStringLiteral(": still stopping")) +
         QStringLiteral(", so it was not started again (exit code 1056)");
}

QString registrationRefused(const QStringList& names, const QString& problem) {
  return QStringLiteral("Not registered (") + names.join(QStringLiteral(", ")) + QStringLiteral("): ") + problem +
         QStringLiteral(
             ", and a service runs with full system rights. Install the services under Program Files "
             "and try again.");
}

// A service runs as LocalSystem: what would stop its registration from this folder, judged for an ordinary user
// and for the operator's own token.
std::optional<QString> filesProblem(const ServiceControlSystem& system, const QString& folder,
                                    const QStringList& names) {
  QStringList executables;
  for (const QString& name : names) executables << folder + QDir::separator() + executableOf(name);
  std::vector<AccessViewer> viewers;
  if (system.operatorView) {
    if (const auto me = system.operatorView()) viewers.push_back(*me);
  }
  return serviceFilesProblem(folder, executables, system.folderAccess, viewers);
}

QStringList scArguments(ServiceAction action, const QString& name) {
  return {action == ServiceAction::start ? QStringLiteral("start") : QStringLiteral("stop"), name};
}

}  // namespace

QString ServiceControlResult::toString() const {
  return QStringLiteral("ServiceControlResult(%1, %2)")
      .arg(success ? QStringLiteral("true") : QStringLiteral("false"), message);
}

const QStringList& WindowsServiceController::serviceNames() {
  static const QStringList names{kBridgeService, kWhatsAppService};
  return names;
}

WindowsServiceController::WindowsServiceController(ProcessRunner runner, std::optional<QString> executablePath,
                                                   ServiceControlSystem system)
    : runner(std::move(runner)), executablePathOverride_(std::move(executablePath)), system_(std::move(system)) {}

QCoro::Task<ProcessResult> WindowsServiceController::_defaultRunner(QString executable, QStringList arguments,
                                                                    ProcessOptions options) {
  return defaultProcessRunner(std::move(executable), std::move(arguments), options);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::start() {
  return applyWith(context(), ServiceAction::start);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::stop() { return applyWith(context(), ServiceAction::stop); }

QCoro::Task<ServiceControlResult> WindowsServiceController::_apply(ServiceAction action) {
  return applyWith(context(), action);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::restart() { return restartWith(context()); }

QCoro::Task<ServiceControlResult> WindowsServiceController::restartWith(Context context) {
  // Logoff or an upgrade between the stop and the start would leave the till without printing.
  const SessionEndHold hold(sessionEndReason(ServiceAction::stop, true));
  Phase stopPhase;
  stopPhase.restartStop = true;
  QCoro::Task<Applied> stopping = applyDetailed(context, ServiceAction::stop, std::move(stopPhase));
  const Applied stop = co_await std::move(stopping);
  const ServiceControlResult& stopped = stop.result;
  if (!stopped.success) co_return stopped;
  // `sc stop` returns once the stop is accepted; a service may stay STOP_PENDING for seconds, and a start
  // meanwhile is refused as "already running". Wait for each to report STOPPED (or to be beyond asking).
  const ServiceControlTimings timings = context.system.timings;
  QElapsedTimer clock;
  clock.start();
  QStringList stuck;
  for (const QString& name : serviceNames()) {
    if (stop.restartedElevated.contains(name)) continue;
    while (context.system.stateReader && context.system.stateReader(name) == ServiceRunState::stopping) {
      if (clock.elapsed() >= timings.stopWaitLimit.count()) {
        stuck << name;
        break;
      }
      co_await QCoro::sleepFor(timings.stopPollInterval);
    }
  }
  QTimer pause;  // precise: a coarse timer may fire up to 5% early
  pause.setTimerType(Qt::PreciseTimer);
  pause.setSingleShot(true);
  pause.start(timings.restartPause);
  co_await pause;
  // Named, never temporaries inside the co_await: GCC 12 mishandles those.
  Phase startPhase;
  startPhase.skip = stop.restartedElevated;
  startPhase.afterOwnStop = AfterOwnStop{stop.acted, stuck};
  QCoro::Task<Applied> starting = applyDetailed(context, ServiceAction::start, std::move(startPhase));
  Applied start = co_await std::move(starting);
  start.result.timedOut = stopped.timedOut + start.result.timedOut;
  co_return start.result;
}

QCoro::Task<ServiceControlResult> WindowsServiceController::applyWith(Context context, ServiceAction action) {
  const SessionEndHold hold(sessionEndReason(action, false));
  Phase phase;
  QCoro::Task<Applied> applying = applyDetailed(std::move(context), action, std::move(phase));
  const Applied applied = co_await std::move(applying);
  co_return applied.result;
}

std::optional<QString> WindowsServiceController::appDirFor(const std::optional<QString>& executablePath) {
  return parentFolderOf(executablePath ? *executablePath : runningExecutablePath());
}

std::optional<QString> WindowsServiceController::resolvedAppDir() const { return appDirFor(executablePathOverride_); }

bool WindowsServiceController::_checkFile(const QString& path) {
  if (path.isEmpty()) return false;
  return QFileInfo(path).isFile();
}

QString WindowsServiceController::_describe(const ProcessResult& result) {
  QString text = result.stdErr.trimmed();
  if (text.isEmpty()) text = result.stdOut.trimmed();
  const QString code = QString::number(result.exitCode);
  if (!text.isEmpty()) return text + QStringLiteral(" (exit code ") + code + u')';
  return QStringLiteral("exit code ") + code;
}

QCoro::Task<WindowsServiceController::Applied> WindowsServiceController::applyDetailed(Context context,
                                                                                       ServiceAction action,
                                                                                       Phase phase) {
  const bool starting = action == ServiceAction::start;
  const ServiceControlTimings timings = context.system.timings;
  const std::optional<AfterOwnStop>& afterOwnStop = phase.afterOwnStop;
  QStringList needsElevation, notInstalled, installable, failures, timedOut, acted;
  for (const QString& name : serviceNames()) {
    if (phase.skip.contains(name)) continue;
    const ProcessOptions scOptions{timings.scLimit, OutputCodec::oem};
    const ProcessResult run =
        co_await runCatching(context.runner, systemPrograms::scExecutable(), scArguments(action, name), scOptions);
    if (run.startError) {
      failures << serviceFailure(name, *run.startError);
      continue;
    }
    if (run.timedOut) {
      failures << serviceFailure(name, scTimedOut(timings.scLimit));
      timedOut << scCall(action, name);
      continue;
    }
    const int code = run.exitCode;
    if (code == 0) {
      // Accepted is not done: a bridge that dies in its start-up ends STOPPED.
      QCoro::Task<std::optional<QString>> settling = awaitSettled(context, action, name);
      const std::optional<QString> unsettled = co_await std::move(settling);
      if (unsettled) {
        failures << *unsettled;
      } else {
        acted << name;
      }
      continue;
    }
    if (starting && code == kAlreadyRunning && afterOwnStop && afterOwnStop->stopped.contains(name)) {
      failures << stillStopping(name, afterOwnStop->stuck.contains(name), timings.stopWaitLimit);
      continue;
    }
    if ((starting && code == kAlreadyRunning) || (!starting && code == kNotStarted)) continue;
    if (code == kAccessDenied) {
      needsElevation << name;
    } else if (code == kServiceMissing) {
      const std::optional<QString> appDir = starting ? appDirFor(context.executablePath) : std::nullopt;
      if (appDir && _checkFile(*appDir + QDir::separator() + executableOf(name))) {
        installable << name;
      } else {
        notInstalled << name;
      }
    } else {
      failures << serviceFailure(name, _describe(run));
    }
  }

  // A service runs as LocalSystem: never register one whose files ordinary users could replace.
  QStringList refused;
  const std::optional<QString> appDir = appDirFor(context.executablePath);
  if (!installable.isEmpty() && appDir && context.system.folderAccess) {
    const std::optional<QString> problem = filesProblem(context.system, *appDir, installable);
    if (problem) {
      failures << registrationRefused(installable, *problem);
      refused = installable;
      installable.clear();
    }
  }

  QStringList restartedElevated;
  if (!needsElevation.isEmpty() || !installable.isEmpty()) {
    // The stop of a restart that needs the administrator does the whole restart in that one step: one prompt.
    const bool restartWhole = phase.restartStop && !starting;
    ElevatedServicesRequest request = requestFor(action, restartWhole, needsElevation, installable);
    const QStringList names = uniqueNames(needsElevation + installable);
    QCoro::Task<ElevatedResult> elevating = runElevatedWith(context, std::move(request));
    const ElevatedResult elevated = co_await std::move(elevating);
    if (elevated.outcome == ElevatedOutcome::noAnswer) {
      failures << elevatedNoAnswer(timings.elevatedLimit, names);
      timedOut << elevatedCall();
    } else if (elevated.outcome != ElevatedOutcome::finished || elevated.exitCode != 0) {
      failures << elevationFailure(needsElevation, installable);
    } else {
      acted << needsElevation << installable;
      if (restartWhole) restartedElevated = needsElevation;
    }
  }
  ServiceControlResult result = chooseResult(action, notInstalled, installable, failures);
  result.timedOut = timedOut;
  co_return Applied{result, acted, restartedElevated};
}

ElevatedCommand WindowsServiceController::elevatedCommand(const QString& appDir, const ElevatedServicesRequest& request,
                                                          std::chrono::milliseconds timeLimit) {
  ElevatedCommand command;
  command.program = companionProgramIn(appDir);
  command.arguments = QStringList{QStringLiteral("elevated")} + elevatedServicesArguments(request);
  command.timeLimit = timeLimit;
  return command;
}

QCoro::Task<ElevatedResult> WindowsServiceController::_runElevated(ElevatedServicesRequest request) {
  return runElevatedWith(context(), std::move(request));
}

QCoro::Task<ElevatedResult> WindowsServiceController::runElevatedWith(Context context,
                                                                      ElevatedServicesRequest request) {
  const std::optional<QString> appDir = appDirFor(context.executablePath);
  if (!appDir) co_return elevatedWithoutFolder();
  const ElevatedCommand command = elevatedCommand(*appDir, request, context.system.timings.elevatedLimit);
  if (context.system.elevator) {
    QCoro::Task<ElevatedResult> elevating = context.system.elevator(command);
    co_return co_await std::move(elevating);
  }
  const ProcessOptions options{command.timeLimit, OutputCodec::oem};
  const ProcessResult run = co_await runCatching(context.runner, command.program, command.arguments, options);
  co_return elevatedFromProcess(run);
}

QCoro::Task<std::optional<QString>> WindowsServiceController::awaitSettled(Context context, ServiceAction action,
                                                                           QString name) {
  const bool starting = action == ServiceAction::start;
  const ServiceRunState pending = starting ? ServiceRunState::starting : ServiceRunState::stopping;
  const ServiceRunState wanted = starting ? ServiceRunState::running : ServiceRunState::stopped;
  const ServiceControlTimings timings = context.system.timings;
  PendingServiceWait wait(timings.pendingFallback);
  QElapsedTimer clock;
  clock.start();
  std::optional<QString> outcome;
  while (context.system.progressReader) {
    const ServiceProgress progress = context.system.progressReader(name);
    if (progress.state == wanted) break;
    if (starting && progress.state == ServiceRunState::stopped) {
      outcome = stoppedDuringStart(name, progress.exitCode);
      break;
    }
    // Running again or otherwise beyond waiting for (an older system, no rights to ask): sc.exe's word stands.
    if (progress.state != pending && progress.state != ServiceRunState::stopped) break;
    if (!wait.mayGoOn(progress, std::chrono::milliseconds(clock.elapsed()))) {
      outcome = stillPending(name, starting, wait.bound());
      break;
    }
    co_await QCoro::sleepFor(timings.pendingPollInterval);
  }
  co_return outcome;
}

}  // namespace talvex
