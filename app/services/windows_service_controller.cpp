/*
 * Starts, stops and restarts a fixed set of Windows services through sc.exe, with one elevated
 * PowerShell script for those that need more rights or are not registered yet. applyDetailed sorts
 * the services into work lists by sc.exe's exit code, drops registrations the folder check
 * refuses, runs the elevated step for what is left and lets chooseResult make one message of the
 * lists. A restart is a stop, a bounded wait for the services to finish stopping, and a start that
 * is told which ones the stop acted on. The coroutines take their runner, path and timings from a
 * Context passed by value.
 */
#include "services/windows_service_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include "services/system_programs.h"
#include "services/paths.h"

// Every text is built in the plain helpers below and the coroutines only combine them: GCC 12 mishandles some
// string literals inside coroutine bodies.

namespace talvex {

namespace {

const QString kBridgeService = QStringLiteral("TALVEX Terminal Bridge");
const QString kWhatsAppService = QStringLiteral("TALVEX WhatsApp Service");
const QString kBridgeExe = QStringLiteral("TALVEX.TerminalBridge.exe");
const QString kWhatsAppExe = QStringLiteral("TALVEX.WhatsAppService.exe");

// Windows error codes. applyDetailed compares sc.exe's exit code with the first four, so no
// decision rests on its output text, which depends on the system language.
constexpr int kAccessDenied = 5;
constexpr int kAlreadyRunning = 1056;
constexpr int kServiceMissing = 1060;
constexpr int kNotStarted = 1062;
constexpr int kCancelledByUser = 1223;  // ERROR_CANCELLED: the consent prompt was declined

// Any name but the bridge's gets the WhatsApp program, so another service would need its own
// branch here.
QString executableOf(const QString& service) { return service == kBridgeService ? kBridgeExe : kWhatsAppExe; }

// A PowerShell single-quoted literal. PowerShell also reads the typographic single quotes as quote
// characters, so they are doubled as well; nothing else is special inside such a literal.
QString psLiteral(const QString& text) {
  // The folder C:\It's becomes 'C:\It''s'. The two extra characters reserved are the outer quotes.
  QString out;
  out.reserve(text.size() + 2);
  out += u'\'';
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\'' || u == 0x2018 || u == 0x2019 || u == 0x201A || u == 0x201B) out += c;
    out += c;
  }
  out += u'\'';
  return out;
}

// PowerShell lines that register one service, or update its path and start type if it already
// exists; they do nothing when the program file is absent. The path gets quotes of its own, as
// Windows can misread an unquoted service path that has spaces. `exe` and `name` go unescaped into
// double-quoted strings, so they must hold no quote, dollar sign or backtick; the callers pass
// constants.
QStringList serviceBlock(const QString& exeVar, const QString& pathVar, const QString& exe, const QString& name) {
  return {
      QStringLiteral("%1 = Join-Path $appDir \"%2\";").arg(exeVar, exe),
      QStringLiteral("if (Test-Path -LiteralPath %1) {").arg(exeVar),
      QStringLiteral("  %1 = \"`\"%2`\"\";").arg(pathVar, exeVar),
      QStringLiteral("  if (-not (Get-Service -Name \"%1\" -ErrorAction SilentlyContinue)) {").arg(name),
      QStringLiteral("    New-Service -Name \"%1\" -BinaryPathName %2 -DisplayName \"%1\" -StartupType Automatic;")
          .arg(name, pathVar),
      QStringLiteral("  } else {"),
      QStringLiteral("    & \"$env:SystemRoot\\System32\\sc.exe\" config \"%1\" binPath= %2 start= auto DisplayName= \"%1\";")
          .arg(name, pathVar),
      QStringLiteral("  }"),
      QStringLiteral("}"),
  };
}

// The outcome of one action from its work lists; the first rule that applies wins.
ServiceControlResult chooseResult(ServiceAction action, const QStringList& notInstalled, const QStringList& installable,
                                  const QStringList& failures) {
  const bool starting = action == ServiceAction::start;
  const QString verb = starting ? QStringLiteral("start") : QStringLiteral("stop");
  const QString past = starting ? QStringLiteral("started") : QStringLiteral("stopped");
  // Outranks the rest: without the bridge the action fails even if the other service did what was
  // asked. Another missing service is only mentioned in a success message further down.
  if (notInstalled.contains(kBridgeService)) {
    return {false,
            QStringLiteral("The \"TALVEX Terminal Bridge\" service is not installed. Please re-run the installer.")};
  }
  if (!failures.isEmpty()) {
    return {false,
            QStringLiteral("Could not ") + verb + QStringLiteral(" services: ") + failures.join(QStringLiteral("; "))};
  }
  // A list that is still filled here was registered and started: had the elevated step failed or
  // timed out, `failures` would have ended this above.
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

// Declining the consent prompt makes Start-Process raise a statement-terminating error, which -ErrorAction does
// not govern: without the try, the next statement would run with $p empty and `exit $p.ExitCode` exit 0. An
// exit code PowerShell could not read is no success either. The inner PowerShell by its full path, never
// through PATH.
QString outerCommand(const QString& encodedScript) {
  // -Wait and -PassThru are what make the inner exit code readable; the inner output is not passed
  // on. The script needs no escaping between the single quotes, because Base64 has no quote
  // character. Whatever makes Start-Process fail ends in the catch, so that exit code is not
  // limited to a declined prompt.
  return QStringLiteral(
             "try { $p = Start-Process -FilePath (Join-Path $env:SystemRoot "
             "'System32\\WindowsPowerShell\\v1.0\\powershell.exe') -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
             "-ErrorAction Stop -ArgumentList '-NoProfile','-ExecutionPolicy','Bypass','-EncodedCommand','") +
         encodedScript + QStringLiteral("' } catch { exit ") + QString::number(kCancelledByUser) +
         QStringLiteral(" }; if ($null -eq $p.ExitCode) { exit 1 }; exit $p.ExitCode");
}

QString scCall(ServiceAction action, const QString& name) {
  return QStringLiteral("sc.exe ") + (action == ServiceAction::start ? QStringLiteral("start ") : QStringLiteral("stop ")) +
         name;
}

QString scTimedOut(std::chrono::milliseconds limit) {
  return QStringLiteral("sc.exe did not finish within ") + limitText(limit) + QStringLiteral(" and was stopped");
}

QString elevatedTimedOut(std::chrono::milliseconds limit, const QStringList& needsElevation,
                         const QStringList& installable) {
  return QStringLiteral("The elevated command did not finish within ") + limitText(limit) +
         QStringLiteral(" and was stopped (") + (needsElevation + installable).join(QStringLiteral(", ")) +
         QStringLiteral(").");
}

QString elevatedCall() { return QStringLiteral("powershell.exe (elevated service script)"); }

// A 1056 right after our own stop means the service has not finished stopping; it will stop, not run.
QString stillStopping(const QString& name, bool waitedOut, std::chrono::milliseconds waited) {
  // `waitedOut` is true when the restart used up its waiting time on this service; otherwise the
  // wait had ended and the start was refused all the same.
  return name + (waitedOut ? QStringLiteral(": still stopping after ") + limitText(waited) : QStringLiteral(": still stopping")) +
         QStringLiteral(", so it was not started again (exit code 1056)");
}

// `who` is the account that the folder check found able to write, and `names` are the services
// that were about to be registered.
QString registrationRefused(const QStringList& names, const QString& folder, const QString& who) {
  return QStringLiteral("Not registered (") + names.join(QStringLiteral(", ")) + QStringLiteral("): ") + who +
         QStringLiteral(" can change the files in ") + folder +
         QStringLiteral(", and a service runs with full system rights. Install the services under Program Files "
                        "and try again.");
}

QStringList scArguments(ServiceAction action, const QString& name) {
  return {action == ServiceAction::start ? QStringLiteral("start") : QStringLiteral("stop"), name};
}

QStringList powerShellArguments(const QString& command) {
  return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), command};
}

}  // namespace

QString ServiceControlResult::toString() const {
  return QStringLiteral("ServiceControlResult(%1, %2)").arg(success ? QStringLiteral("true") : QStringLiteral("false"),
                                                            message);
}

// The loops over services run in this order, and so do the names in the messages.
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

// start, stop and _apply differ only in the action; they share the one path through applyWith.
QCoro::Task<ServiceControlResult> WindowsServiceController::start() { return applyWith(context(), ServiceAction::start); }

QCoro::Task<ServiceControlResult> WindowsServiceController::stop() { return applyWith(context(), ServiceAction::stop); }

QCoro::Task<ServiceControlResult> WindowsServiceController::_apply(ServiceAction action) {
  return applyWith(context(), action);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::restart() { return restartWith(context()); }

QCoro::Task<ServiceControlResult> WindowsServiceController::restartWith(Context context) {
  std::optional<AfterOwnStop> none;
  QCoro::Task<Applied> stopping = applyDetailed(context, ServiceAction::stop, std::move(none));
  const Applied stop = co_await std::move(stopping);
  const ServiceControlResult& stopped = stop.result;
  // A failed stop ends the restart with nothing started. A service that was already stopped is no
  // failure, so restarting stopped services starts them.
  if (!stopped.success) co_return stopped;
  // `sc stop` returns once the stop is accepted; a service may stay STOP_PENDING for seconds, and a start
  // meanwhile is refused as "already running". Wait for each to report STOPPED (or to be beyond asking).
  const ServiceControlTimings timings = context.system.timings;
  // One clock for all services, so the limit bounds the whole wait. If the first service uses it
  // up, the next is asked once and, if still stopping, goes straight to `stuck`.
  QElapsedTimer clock;
  clock.start();
  QStringList stuck;
  for (const QString& name : serviceNames()) {
    // Only `stopping` is worth waiting for: `unknown` or `missing` would not change by waiting,
    // and without a reader there is nothing to ask.
    while (context.system.stateReader && context.system.stateReader(name) == ServiceRunState::stopping) {
      if (clock.elapsed() >= timings.stopWaitLimit.count()) {
        // Being stuck does not cancel the start, since the service may still finish during the
        // pause. It only changes the message if the start is refused.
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
  std::optional<AfterOwnStop> afterOwnStop = AfterOwnStop{stop.acted, stuck};
  QCoro::Task<Applied> starting = applyDetailed(context, ServiceAction::start, std::move(afterOwnStop));
  Applied start = co_await std::move(starting);
  start.result.timedOut = stopped.timedOut + start.result.timedOut;
  co_return start.result;
}

// The list of services acted on matters only to a restart, so it is dropped here.
QCoro::Task<ServiceControlResult> WindowsServiceController::applyWith(Context context, ServiceAction action) {
  std::optional<AfterOwnStop> none;
  QCoro::Task<Applied> applying = applyDetailed(std::move(context), action, std::move(none));
  const Applied applied = co_await std::move(applying);
  co_return applied.result;
}

// An explicit path takes precedence over the running program's. Service programs are looked for in
// this folder.
std::optional<QString> WindowsServiceController::appDirFor(const std::optional<QString>& executablePath) {
  return parentFolderOf(executablePath ? *executablePath : runningExecutablePath());
}

std::optional<QString> WindowsServiceController::resolvedAppDir() const { return appDirFor(executablePathOverride_); }

bool WindowsServiceController::_checkFile(const QString& path) {
  if (path.isEmpty()) return false;
  // A folder with the program's name does not count.
  return QFileInfo(path).isFile();
}

// Standard error comes first, then standard output, where sc.exe prints its own errors. With
// neither, the result is just "exit code 2" or the like.
QString WindowsServiceController::_describe(const ProcessResult& result) {
  QString text = result.stdErr.trimmed();
  if (text.isEmpty()) text = result.stdOut.trimmed();
  const QString code = QString::number(result.exitCode);
  if (!text.isEmpty()) return text + QStringLiteral(" (exit code ") + code + u')';
  return QStringLiteral("exit code ") + code;
}

// Each service is tried even if an earlier one failed. One that is already in the wanted state
// enters no list, so `acted` names only those this call really started or stopped. `afterOwnStop`
// is set only for the start half of a restart.
QCoro::Task<WindowsServiceController::Applied> WindowsServiceController::applyDetailed(
    Context context, ServiceAction action, std::optional<AfterOwnStop> afterOwnStop) {
  const bool starting = action == ServiceAction::start;
  const ServiceControlTimings timings = context.system.timings;
  QStringList needsElevation, notInstalled, installable, failures, timedOut, acted;
  for (const QString& name : serviceNames()) {
    const ProcessOptions scOptions{timings.scLimit, OutputCodec::oem};
    const ProcessResult run =
        co_await runCatching(context.runner, systemPrograms::scExecutable(), scArguments(action, name), scOptions);
    // The exit code means something only if the process started and ended by itself, so these two
    // cases are handled before it is read.
    if (run.startError) {
      failures << serviceFailure(name, *run.startError);
      continue;
    }
    if (run.timedOut) {
      failures << serviceFailure(name, scTimedOut(timings.scLimit));
      // Recorded twice on purpose: `failures` makes the message, while `timedOut` gives the caller
      // the bare list of calls that ran too long.
      timedOut << scCall(action, name);
      continue;
    }
    const int code = run.exitCode;
    if (code == 0) {
      acted << name;
      continue;
    }
    // Must come before the next test, which takes 1056 as "already running" and would report
    // success for a service about to stop.
    if (starting && code == kAlreadyRunning && afterOwnStop && afterOwnStop->stopped.contains(name)) {
      failures << stillStopping(name, afterOwnStop->stuck.contains(name), timings.stopWaitLimit);
      continue;
    }
    // Already as asked: no failure, but nothing this call did either.
    if ((starting && code == kAlreadyRunning) || (!starting && code == kNotStarted)) continue;
    if (code == kAccessDenied) {
      // Collected rather than elevated at once, so that all services share a single consent
      // prompt.
      needsElevation << name;
    } else if (code == kServiceMissing) {
      // Only a start registers a missing service, and only if its program file lies beside this
      // one. For a stop the folder stays empty, so the service counts as not installed.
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
    // Yields the account that could write there, or nothing if there is none.
    if (const auto writer = nonAdministratorWriter(context.system.folderAccess(*appDir))) {
      failures << registrationRefused(installable, *appDir, *writer);
      refused = installable;
      // Emptied after the message has used the names. The elevated step then registers nothing,
      // yet still runs for services that merely need more rights.
      installable.clear();
    }
  }

  // With both lists empty the user sees no prompt.
  if (!needsElevation.isEmpty() || !installable.isEmpty()) {
    const ElevatedOutcome elevated = co_await runElevatedWith(context, action, needsElevation, appDir, installable);
    if (elevated.timedOut) {
      failures << elevatedTimedOut(timings.elevatedLimit, needsElevation, installable);
      timedOut << elevatedCall();
    } else if (!elevated.succeeded) {
      failures << elevationFailure(needsElevation, installable);
    } else {
      // The script gives one exit code for all its services, so they succeed or fail together.
      acted << needsElevation << installable;
    }
  }
  ServiceControlResult result = chooseResult(action, notInstalled, installable, failures);
  result.timedOut = timedOut;
  co_return Applied{result, acted};
}

QString WindowsServiceController::buildElevatedScript(ServiceAction action, const QStringList& needsElevation,
                                                      const std::optional<QString>& appDir,
                                                      const QStringList& installable) {
  // Makes a cmdlet error end the script with a nonzero exit code. By default PowerShell would
  // carry on after many of them, and a failed start could pass for success.
  QStringList lines{QStringLiteral("$ErrorActionPreference = \"Stop\";")};
  if (!installable.isEmpty() && appDir) {
    // A folder name may hold quotes or dollar signs, so it goes in as a literal.
    lines << QStringLiteral("$appDir = ") + psLiteral(*appDir) + u';';
    if (installable.contains(kBridgeService)) {
      lines << serviceBlock(QStringLiteral("$bExe"), QStringLiteral("$bPath"), kBridgeExe, kBridgeService);
    }
    if (installable.contains(kWhatsAppService)) {
      lines << serviceBlock(QStringLiteral("$wExe"), QStringLiteral("$wPath"), kWhatsAppExe, kWhatsAppService);
    }
  }
  QStringList names;
  // Services registered above are started by the same script, so registration has to come first. A
  // name found in both lists is used once.
  for (const QString& name : needsElevation + installable) {
    if (!names.contains(name)) names << name;
  }
  if (!names.isEmpty()) {
    QStringList quoted;
    for (const QString& name : names) quoted << psLiteral(name);
    // Stop-Service refuses to stop a service with running dependents unless -Force is given. A
    // finished line reads: Start-Service -Name 'TALVEX Terminal Bridge','TALVEX WhatsApp Service'.
    const QString verb = action == ServiceAction::start ? QStringLiteral("Start-Service")
                                                        : QStringLiteral("Stop-Service -Force");
    lines << verb + QStringLiteral(" -Name ") + quoted.join(u',');
  }
  return lines.join(u'\n');
}

// -EncodedCommand expects Base64 of UTF-16 with the low byte first, whatever the host's byte
// order: "A" gives the bytes 41 00 and so "QQA=". Characters outside the basic plane pass through
// as their two units. In this form the script's quotes and line breaks survive two command lines.
QString WindowsServiceController::encodePowerShell(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    bytes.append(static_cast<char>(unit & 0xFF));
    bytes.append(static_cast<char>(unit >> 8));
  }
  return QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<bool> WindowsServiceController::_runElevated(ServiceAction action, QStringList needsElevation,
                                                         std::optional<QString> appDir, QStringList installable) {
  return succeeded(runElevatedWith(context(), action, std::move(needsElevation), std::move(appDir), std::move(installable)));
}

QCoro::Task<bool> WindowsServiceController::succeeded(QCoro::Task<ElevatedOutcome> run) {
  const ElevatedOutcome outcome = co_await std::move(run);
  co_return outcome.succeeded;
}

// Runs two PowerShells: an ordinary one that asks for elevation and waits, and the elevated one
// that runs the script. The time limit is set on the outer one, so it also covers the time the
// consent prompt stays open.
QCoro::Task<WindowsServiceController::ElevatedOutcome> WindowsServiceController::runElevatedWith(
    Context context, ServiceAction action, QStringList needsElevation, std::optional<QString> appDir,
    QStringList installable) {
  const QString command = outerCommand(encodePowerShell(buildElevatedScript(action, needsElevation, appDir, installable)));
  const ProcessOptions options{context.system.timings.elevatedLimit, OutputCodec::oem};
  const ProcessResult run =
      co_await runCatching(context.runner, systemPrograms::powerShellExecutable(), powerShellArguments(command), options);
  // Each of the three conditions is needed. A declined prompt arrives as exit code 1223 with
  // `timedOut` false, so applyDetailed reports it as denied and not as too slow.
  co_return ElevatedOutcome{.succeeded = !run.startError && !run.timedOut && run.exitCode == 0,
                            .timedOut = run.timedOut};
}

}  // namespace talvex
