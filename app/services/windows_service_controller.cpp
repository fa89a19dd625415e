#include "services/windows_service_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "services/coroutine_text.h"
#include "services/paths.h"

// Every text is built in the plain helpers below and the coroutines only combine them
// (services/coroutine_text.h says why).

namespace talvex {

namespace {

const QString kBridgeService = QStringLiteral("TALVEX Terminal Bridge");
const QString kWhatsAppService = QStringLiteral("TALVEX WhatsApp Service");
const QString kBridgeExe = QStringLiteral("TALVEX.TerminalBridge.exe");
const QString kWhatsAppExe = QStringLiteral("TALVEX.WhatsAppService.exe");

constexpr int kAccessDenied = 5;
constexpr int kAlreadyRunning = 1056;
constexpr int kServiceMissing = 1060;
constexpr int kNotStarted = 1062;
constexpr int kRestartPauseMs = 800;

QString executableOf(const QString& service) { return service == kBridgeService ? kBridgeExe : kWhatsAppExe; }

// A PowerShell single-quoted literal. PowerShell also reads the typographic single quotes as quote
// characters, so they are doubled as well; nothing else is special inside such a literal.
QString psLiteral(const QString& text) {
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

QStringList serviceBlock(const QString& exeVar, const QString& pathVar, const QString& exe, const QString& name) {
  return {
      QStringLiteral("%1 = Join-Path $appDir \"%2\";").arg(exeVar, exe),
      QStringLiteral("if (Test-Path %1) {").arg(exeVar),
      QStringLiteral("  %1 = \"`\"%2`\"\";").arg(pathVar, exeVar),
      QStringLiteral("  if (-not (Get-Service -Name \"%1\" -ErrorAction SilentlyContinue)) {").arg(name),
      QStringLiteral("    New-Service -Name \"%1\" -BinaryPathName %2 -DisplayName \"%1\" -StartupType Automatic;")
          .arg(name, pathVar),
      QStringLiteral("  } else {"),
      QStringLiteral("    & sc.exe config \"%1\" binPath= %2 start= auto DisplayName= \"%1\";").arg(name, pathVar),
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

// A declined consent prompt is a non-terminating error of Start-Process: without -ErrorAction Stop, $p
// stays empty and `exit $p.ExitCode` exits 0, so nothing would run and the action would read as done.
QString outerCommand(const QString& encodedScript) {
  return QStringLiteral(
             "$p = Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
             "-ErrorAction Stop -ArgumentList '-NoProfile','-ExecutionPolicy','Bypass','-EncodedCommand','") +
         encodedScript + QStringLiteral("'; exit $p.ExitCode");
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

const QStringList& WindowsServiceController::serviceNames() {
  static const QStringList names{kBridgeService, kWhatsAppService};
  return names;
}

WindowsServiceController::WindowsServiceController(ProcessRunner runner, std::optional<QString> executablePath)
    : runner(std::move(runner)), executablePathOverride_(std::move(executablePath)) {}

QCoro::Task<ProcessResult> WindowsServiceController::_defaultRunner(QString executable, QStringList arguments) {
  return defaultProcessRunner(std::move(executable), std::move(arguments));
}

QCoro::Task<ServiceControlResult> WindowsServiceController::start() {
  return applyWith(runner, executablePathOverride_, ServiceAction::start);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::stop() {
  return applyWith(runner, executablePathOverride_, ServiceAction::stop);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::_apply(ServiceAction action) {
  return applyWith(runner, executablePathOverride_, action);
}

QCoro::Task<ServiceControlResult> WindowsServiceController::restart() {
  // Copies: the controller may be gone by the time the stop has finished.
  const ProcessRunner run = runner;
  const std::optional<QString> exePath = executablePathOverride_;
  ServiceControlResult stopped = co_await applyWith(run, exePath, ServiceAction::stop);
  if (!stopped.success) co_return stopped;
  QTimer pause;  // precise: a coarse timer may fire up to 5% early
  pause.setTimerType(Qt::PreciseTimer);
  pause.setSingleShot(true);
  pause.start(kRestartPauseMs);
  co_await pause;
  co_return co_await applyWith(run, exePath, ServiceAction::start);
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

QCoro::Task<ServiceControlResult> WindowsServiceController::applyWith(ProcessRunner runner,
                                                                      std::optional<QString> executablePath,
                                                                      ServiceAction action) {
  const bool starting = action == ServiceAction::start;
  QStringList needsElevation, notInstalled, installable, failures;
  for (const QString& name : serviceNames()) {
    const ProcessResult run = co_await runCatching(runner, coroutineText::scExecutable(), scArguments(action, name));
    if (run.startError) {
      failures << serviceFailure(name, *run.startError);
      continue;
    }
    const int code = run.exitCode;
    if (code == 0) continue;
    if ((starting && code == kAlreadyRunning) || (!starting && code == kNotStarted)) continue;
    if (code == kAccessDenied) {
      needsElevation << name;
    } else if (code == kServiceMissing) {
      const std::optional<QString> appDir = starting ? appDirFor(executablePath) : std::nullopt;
      if (appDir && _checkFile(*appDir + QDir::separator() + executableOf(name))) {
        installable << name;
      } else {
        notInstalled << name;
      }
    } else {
      failures << serviceFailure(name, _describe(run));
    }
  }

  if (!needsElevation.isEmpty() || !installable.isEmpty()) {
    const bool elevated =
        co_await runElevatedWith(runner, action, needsElevation, appDirFor(executablePath), installable);
    if (!elevated) failures << elevationFailure(needsElevation, installable);
  }
  co_return chooseResult(action, notInstalled, installable, failures);
}

QString WindowsServiceController::buildElevatedScript(ServiceAction action, const QStringList& needsElevation,
                                                      const std::optional<QString>& appDir,
                                                      const QStringList& installable) {
  QStringList lines{QStringLiteral("$ErrorActionPreference = \"Stop\";")};
  if (!installable.isEmpty() && appDir) {
    lines << QStringLiteral("$appDir = ") + psLiteral(*appDir) + u';';
    if (installable.contains(kBridgeService)) {
      lines << serviceBlock(QStringLiteral("$bExe"), QStringLiteral("$bPath"), kBridgeExe, kBridgeService);
    }
    if (installable.contains(kWhatsAppService)) {
      lines << serviceBlock(QStringLiteral("$wExe"), QStringLiteral("$wPath"), kWhatsAppExe, kWhatsAppService);
    }
  }
  QStringList names;
  for (const QString& name : needsElevation + installable) {
    if (!names.contains(name)) names << name;
  }
  if (!names.isEmpty()) {
    QStringList quoted;
    for (const QString& name : names) quoted << psLiteral(name);
    const QString verb = action == ServiceAction::start ? QStringLiteral("Start-Service")
                                                        : QStringLiteral("Stop-Service -Force");
    lines << verb + QStringLiteral(" -Name ") + quoted.join(u',');
  }
  return lines.join(u'\n');
}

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
  return runElevatedWith(runner, action, std::move(needsElevation), std::move(appDir), std::move(installable));
}

QCoro::Task<bool> WindowsServiceController::runElevatedWith(ProcessRunner runner, ServiceAction action,
                                                            QStringList needsElevation, std::optional<QString> appDir,
                                                            QStringList installable) {
  const QString command = outerCommand(encodePowerShell(buildElevatedScript(action, needsElevation, appDir, installable)));
  const ProcessResult run = co_await runCatching(runner, coroutineText::powerShellExecutable(), powerShellArguments(command));
  co_return !run.startError && run.exitCode == 0;
}

}  // namespace talvex
