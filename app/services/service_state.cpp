/*
 * Asks the Windows service manager for a service's current state; on other platforms the answer is
 * unknown. A failed call also gives unknown, except that a service the system reports as
 * nonexistent gives missing.
 */
#include "services/service_state.h"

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
    // Read before any handle is closed, since a later call may overwrite the error code.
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
        // A service that is starting or paused ends up here.
        default: state = ServiceRunState::other; break;
      }
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return state;
}
#else
ServiceRunState readServiceState(const QString&) { return ServiceRunState::unknown; }
#endif

}  // namespace talvex
