#include "services/system/service_state.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvex {

#ifdef _WIN32
ServiceRunState readServiceState(const QString& serviceName) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return ServiceRunState::unknown;
  const std::wstring name = serviceName.toStdWString();
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  ServiceRunState state = ServiceRunState::unknown;
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) state = ServiceRunState::missing;
  } else {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                             &needed)) {
      switch (status.dwCurrentState) {
        case SERVICE_STOPPED: state = ServiceRunState::stopped; break;
        case SERVICE_STOP_PENDING: state = ServiceRunState::stopping; break;
        case SERVICE_RUNNING: state = ServiceRunState::running; break;
        case SERVICE_START_PENDING: state = ServiceRunState::starting; break;
        default: state = ServiceRunState::other; break;
      }
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return state;
}

ServiceProgress readServiceProgress(const QString& serviceName) {
  ServiceProgress progress;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return progress;
  const std::wstring name = serviceName.toStdWString();
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) progress.state = ServiceRunState::missing;
  } else {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                             &needed)) {
      progress = serviceProgressOf(status.dwCurrentState, status.dwCheckPoint, status.dwWaitHint,
                                   status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return progress;
}
#else
ServiceRunState readServiceState(const QString&) { return ServiceRunState::unknown; }
ServiceProgress readServiceProgress(const QString&) { return {}; }
#endif

ServiceProgress serviceProgressOf(quint32 currentState, quint32 checkPoint, quint32 waitHintMs, quint32 win32ExitCode,
                                  quint32 serviceExitCode) {
  ServiceProgress progress;
  switch (currentState) {
    case 1: progress.state = ServiceRunState::stopped; break;   // SERVICE_STOPPED
    case 2: progress.state = ServiceRunState::starting; break;  // SERVICE_START_PENDING
    case 3: progress.state = ServiceRunState::stopping; break;  // SERVICE_STOP_PENDING
    case 4: progress.state = ServiceRunState::running; break;   // SERVICE_RUNNING
    default: progress.state = ServiceRunState::other; break;
  }
  progress.checkPoint = checkPoint;
  progress.waitHint = std::chrono::milliseconds(waitHintMs);
  progress.exitCode = win32ExitCode == 1066 ? serviceExitCode : win32ExitCode;
  return progress;
}

bool PendingServiceWait::mayGoOn(const ServiceProgress& progress, std::chrono::milliseconds elapsed) {
  if (!lastCheckPoint_ || progress.checkPoint != *lastCheckPoint_) {
    lastCheckPoint_ = progress.checkPoint;
    lastProgressAt_ = elapsed;
  }
  bound_ = std::max(progress.waitHint, fallback_);
  if (elapsed >= cap_) {
    bound_ = cap_;
    return false;
  }
  return elapsed - lastProgressAt_ < bound_;
}

}  // namespace talvex
