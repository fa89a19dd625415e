#include "services/system/elevated_services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include "services/system/windows_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvex {

const QList<ServiceDefinition>& serviceDefinitions() {
  static const QList<ServiceDefinition> definitions{
      {QStringLiteral("bridge"), windowsNames::kBridgeService, windowsNames::kBridgeExecutable,
       QStringLiteral("Prints the till's receipts and reports on the printers (port 17890).")},
      {QStringLiteral("whatsapp"), windowsNames::kWhatsAppService, windowsNames::kWhatsAppExecutable,
       QStringLiteral("Sends the till's receipts and notices by WhatsApp (port 3100).")},
  };
  return definitions;
}

const ServiceDefinition* serviceDefinitionByName(const QString& name) {
  for (const ServiceDefinition& d : serviceDefinitions()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

const ServiceDefinition* serviceDefinitionByKey(const QString& key) {
  for (const ServiceDefinition& d : serviceDefinitions()) {
    if (d.key == key) return &d;
  }
  return nullptr;
}

QString quotedServicePath(const QString& folder, const QString& executable) {
  QString path = QString(folder).replace(u'/', u'\\');
  while (path.endsWith(u'\\') && path.size() > 3) path.chop(1);
  if (!path.endsWith(u'\\')) path += u'\\';
  return u'"' + path + executable + u'"';
}

FailureActionPlan failureActionPlan(const RecoveryActions& recovery) {
  FailureActionPlan plan;
  const auto delay =
      static_cast<quint32>(std::chrono::duration_cast<std::chrono::milliseconds>(recovery.restartDelay).count());
  for (int i = 0; i < recovery.restarts; ++i) plan.actions << FailureActionPlan::Action{1, delay};
  plan.actions << FailureActionPlan::Action{0, 0};
  plan.resetSeconds = static_cast<quint32>(recovery.resetPeriod.count());
  return plan;
}

namespace {

const QString kServices = QStringLiteral("services");
const QString kRegister = QStringLiteral("--register");

QString actionWord(ElevatedServiceAction action) {
  switch (action) {
    case ElevatedServiceAction::start: return QStringLiteral("start");
    case ElevatedServiceAction::stop: return QStringLiteral("stop");
    case ElevatedServiceAction::restart: return QStringLiteral("restart");
  }
  return {};
}

}  // namespace

QStringList elevatedServicesArguments(const ElevatedServicesRequest& request) {
  QStringList args{kServices, actionWord(request.action)};
  for (const QString& name : request.toRegister) {
    if (const auto* d = serviceDefinitionByName(name)) args << kRegister << d->key;
  }
  for (const QString& name : request.services) {
    if (const auto* d = serviceDefinitionByName(name)) args << d->key;
  }
  return args;
}

std::optional<ElevatedServicesRequest> parseElevatedServicesArguments(const QStringList& arguments) {
  if (arguments.size() < 3 || arguments[0] != kServices) return std::nullopt;
  ElevatedServicesRequest request;
  bool known = false;
  for (const auto action :
       {ElevatedServiceAction::start, ElevatedServiceAction::stop, ElevatedServiceAction::restart}) {
    if (arguments[1] == actionWord(action)) {
      request.action = action;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  for (qsizetype i = 2; i < arguments.size(); ++i) {
    const bool registering = arguments[i] == kRegister;
    if (registering && ++i >= arguments.size()) return std::nullopt;
    const ServiceDefinition* d = serviceDefinitionByKey(arguments[i]);
    if (!d) return std::nullopt;
    QStringList& list = registering ? request.toRegister : request.services;
    if (!list.contains(d->name)) list << d->name;
  }
  if (request.services.isEmpty()) return std::nullopt;
  // Registration is for starting; a stop never registers anything.
  if (request.action == ElevatedServiceAction::stop && !request.toRegister.isEmpty()) return std::nullopt;
  return request;
}

#ifdef _WIN32
namespace {

struct Handle {
  SC_HANDLE value = nullptr;
  explicit Handle(SC_HANDLE v) : value(v) {}
  ~Handle() {
    if (value) CloseServiceHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return value != nullptr; }
};

int lastError() {
  const DWORD error = GetLastError();
  return error == 0 ? 1 : static_cast<int>(error);
}

std::wstring wide(const QString& text) { return text.toStdWString(); }

bool setDescriptionAndRecovery(SC_HANDLE service, const ServiceDefinition& definition) {
  std::wstring description = wide(definition.description);
  SERVICE_DESCRIPTIONW about{description.data()};
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &about)) return false;
  const FailureActionPlan plan = failureActionPlan();
  std::vector<SC_ACTION> actions;
  for (const auto& action : plan.actions) {
    actions.push_back({action.type == 1 ? SC_ACTION_RESTART : SC_ACTION_NONE, action.delayMs});
  }
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = plan.resetSeconds;
  failure.cActions = static_cast<DWORD>(actions.size());
  failure.lpsaActions = actions.data();
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) return false;
  // Also when the service stops with an error of its own, not only when its process dies.
  SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
  ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag);  // best effort (wine lacks it)
  return true;
}

int registerService(SC_HANDLE manager, const ServiceDefinition& definition, const QString& folder) {
  const std::wstring name = wide(definition.name);
  const std::wstring path = wide(quotedServicePath(folder, definition.executable));
  Handle service(CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                nullptr, nullptr));
  if (!service) {
    if (GetLastError() != ERROR_SERVICE_EXISTS) return lastError();
    // Registered meanwhile (or by an older build): repair what it runs and how it starts.
    service.value = OpenServiceW(manager, name.c_str(), SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
    if (!service) return lastError();
    if (!ChangeServiceConfigW(service.value, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                              path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, name.c_str())) {
      return lastError();
    }
  }
  return setDescriptionAndRecovery(service.value, definition) ? 0 : lastError();
}

ServiceProgress progressOf(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed)) {
    return {};
  }
  return serviceProgressOf(status.dwCurrentState, status.dwCheckPoint, status.dwWaitHint, status.dwWin32ExitCode,
                           status.dwServiceSpecificExitCode);
}

// Waits while the service is in `pending`; gives the state it ended in.
ServiceRunState waitWhile(SC_HANDLE service, ServiceRunState pending) {
  PendingServiceWait wait;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const ServiceProgress progress = progressOf(service);
    if (progress.state != pending) return progress.state;
    if (!wait.mayGoOn(progress, std::chrono::milliseconds(clock.elapsed()))) return pending;
    // A tenth of the hint, between a quarter second and a second.
    const auto hint = progress.waitHint.count() / 10;
    QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(hint, 250, 1000)));
  }
}

int stopService(SC_HANDLE manager, const QString& name) {
  const std::wstring id = wide(name);
  Handle service(OpenServiceW(manager, id.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) return lastError();
  SERVICE_STATUS status{};
  if (!ControlService(service.value, SERVICE_CONTROL_STOP, &status)) {
    const DWORD error = GetLastError();
    if (error != ERROR_SERVICE_NOT_ACTIVE) return static_cast<int>(error);
  }
  const ServiceRunState state = waitWhile(service.value, ServiceRunState::stopping);
  if (state == ServiceRunState::stopped) return 0;
  return kElevatedStillPending;
}

int startService(SC_HANDLE manager, const QString& name) {
  const std::wstring id = wide(name);
  Handle service(OpenServiceW(manager, id.c_str(), SERVICE_START | SERVICE_QUERY_STATUS));
  if (!service) return lastError();
  if (!StartServiceW(service.value, 0, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_SERVICE_ALREADY_RUNNING) return static_cast<int>(error);
    // Running, or still stopping from an earlier stop: wait that out and start it then.
    if (waitWhile(service.value, ServiceRunState::stopping) == ServiceRunState::stopped &&
        !StartServiceW(service.value, 0, nullptr)) {
      return lastError();
    }
  }
  const ServiceRunState state = waitWhile(service.value, ServiceRunState::starting);
  if (state == ServiceRunState::running) return 0;
  if (state == ServiceRunState::stopped) return kElevatedStoppedDuringStart;
  return kElevatedStillPending;
}

}  // namespace

int runElevatedServices(const ElevatedServicesRequest& request, const QString& folder) {
  const bool registering = !request.toRegister.isEmpty();
  Handle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | (registering ? SC_MANAGER_CREATE_SERVICE : 0)));
  if (!manager) return lastError();
  // Every service is dealt with even after a failure; the first failure is the exit code.
  int first = 0;
  const auto note = [&first](int code) {
    if (first == 0) first = code;
  };
  for (const QString& name : request.toRegister) {
    if (const auto* d = serviceDefinitionByName(name)) note(registerService(manager.value, *d, folder));
  }
  if (request.action != ElevatedServiceAction::start) {
    for (const QString& name : request.services) note(stopService(manager.value, name));
    if (request.action == ElevatedServiceAction::stop) return first;
    if (first != 0) return first;  // never start what did not stop
  }
  for (const QString& name : request.services) note(startService(manager.value, name));
  return first;
}
#else
int runElevatedServices(const ElevatedServicesRequest&, const QString&) { return kElevatedNotSupported; }
#endif

}  // namespace talvex
