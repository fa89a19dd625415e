/*
 * Turns service actions and status probes into support-log lines. For an action, the controller's
 * process runner is swapped for a wrapper that notes each process in a shared list, and one line
 * is written from that list once the action has finished. For probes, the last seen state of each
 * service is remembered and compared, so only a change is logged.
 */
#include "services/support/service_event_log.h"

#include <QStringList>
#include <exception>
#include <memory>

#include "services/support/support_log.h"

namespace talvex {

namespace {

// Both separators are accepted: "C:\Windows\System32\sc.exe" and "tools/sc.exe" each give
// "sc.exe".
QString programName(const QString& executable) { return QString(executable).replace(u'\\', u'/').section(u'/', -1); }

// "sc.exe start TALVEX Terminal Bridge"; PowerShell's command line is the
// encoded script, so only its name.
QString processLabel(const QString& executable, const QStringList& arguments) {
  const QString name = programName(executable);
  if (name.startsWith(QLatin1String("powershell"), Qt::CaseInsensitive))
    return name + QStringLiteral(" (elevated script)");
  return (QStringList{name} + arguments).join(u' ');
}

// The returned lambda is a coroutine, and its captures live in the function object, not in the
// coroutine frame. Whoever calls it must keep that object alive until the task has finished.
ProcessRunner recordingRunner(ProcessRunner inner, std::shared_ptr<QStringList> record) {
  // The caller's options (time limit, output code page) pass through unchanged.
  return [inner = std::move(inner), record](QString executable, QStringList arguments,
                                            ProcessOptions options) -> QCoro::Task<ProcessResult> {
    // Built before the call below, which moves both strings away.
    const QString label = processLabel(executable, arguments);
    try {
      // Thrown inside the try, so an empty runner is recorded like any other failed start before
      // the exception travels on.
      if (!inner) throw std::bad_function_call();
      ProcessResult result = co_await inner(std::move(executable), std::move(arguments), options);
      *record << (result.startError ? label + QStringLiteral(": not started (") + *result.startError + u')'
                                    : label + QStringLiteral(": exit code ") + QString::number(result.exitCode));
      co_return result;
    } catch (...) {
      *record << label + QStringLiteral(": not started");
      throw;
    }
  };
}

QString onlineWord(bool online) { return online ? QStringLiteral("online") : QStringLiteral("offline"); }

}  // namespace

QCoro::Task<ServiceControlResult> loggedServiceAction(
    QString action, WindowsServiceController& controller,
    QCoro::Task<ServiceControlResult> (WindowsServiceController::*run)()) {
  auto record = std::make_shared<QStringList>();
  // The controller's actions copy the runner before their first await, so it is
  // put back at once.
  const ProcessRunner original = controller.runner;
  controller.runner = recordingRunner(original, record);
  // A QCoro task starts running at the call and returns at its first suspension, so the action has
  // taken its copy of the recording runner by the time the next line restores the original.
  QCoro::Task<ServiceControlResult> task = (controller.*run)();
  controller.runner = original;
  const ServiceControlResult result = co_await std::move(task);
  // The four texts are filled in by one arg() call, so a "%1" inside a message is not taken for a
  // placeholder.
  logSupportEvent(QStringLiteral("service %1: %2: %3 [%4]")
                      .arg(action, result.success ? QStringLiteral("succeeded") : QStringLiteral("failed"),
                           result.message,
                           record->isEmpty() ? QStringLiteral("no process ran") : record->join(QStringLiteral("; "))));
  co_return result;
}

void OnlineStateLog::observe(const BridgeServiceStatus& status) {
  // An empty optional equals neither true nor false, so the first probe passes this test. A new
  // version or error text without a change of state writes nothing.
  if (bridgeOnline_ == status.isOnline) return;
  bridgeOnline_ = status.isOnline;
  QString line = QStringLiteral("state: print bridge ") + onlineWord(status.isOnline);
  if (status.isOnline && !status.version.isEmpty()) line += QStringLiteral(" (version ") + status.version + u')';
  if (!status.isOnline && status.error) line += QStringLiteral(" (") + *status.error + u')';
  logSupportEvent(line);
}

void OnlineStateLog::observe(const WhatsAppServiceStatus& status) {
  if (whatsAppOnline_ == status.isOnline) return;
  whatsAppOnline_ = status.isOnline;
  QString line = QStringLiteral("state: WhatsApp daemon ") + onlineWord(status.isOnline);
  if (status.isOnline) line += QStringLiteral(" (") + status.status + u')';
  if (!status.isOnline && status.error) line += QStringLiteral(" (") + *status.error + u')';
  logSupportEvent(line);
}

}  // namespace talvex
