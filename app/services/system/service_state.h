#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>

namespace talvex {

// What the service manager says about one service, as far as the controller cares.
enum class ServiceRunState { stopped, stopping, running, starting, other, missing, unknown };

// Asks the service manager for a service's current state (never its text: the numeric state). Quick and
// synchronous: one call to the local service manager.
using ServiceStateReader = std::function<ServiceRunState(const QString& serviceName)>;

// The system's service manager on Windows; elsewhere there is none and every answer is `unknown`.
ServiceRunState readServiceState(const QString& serviceName);

// A service's state with what a wait for a pending one needs.
struct ServiceProgress {
  ServiceRunState state = ServiceRunState::unknown;
  quint32 checkPoint = 0;
  std::chrono::milliseconds waitHint{0};
  // When stopped: the Win32 exit code, or the service's own when that is ERROR_SERVICE_SPECIFIC_ERROR (1066).
  quint32 exitCode = 0;
};
using ServiceProgressReader = std::function<ServiceProgress(const QString& serviceName)>;
ServiceProgress readServiceProgress(const QString& serviceName);
// From SERVICE_STATUS's fields (the same numbers on every system).
ServiceProgress serviceProgressOf(quint32 currentState, quint32 checkPoint, quint32 waitHintMs, quint32 win32ExitCode,
                                  quint32 serviceExitCode);

// How long a wait for a pending service (START_PENDING, STOP_PENDING) may go on: while the service makes progress
// (its check point grows) within its wait hint, or 30 seconds when that is shorter or none is given; never beyond
// `cap` in all.
class PendingServiceWait {
 public:
  explicit PendingServiceWait(std::chrono::milliseconds fallback = std::chrono::seconds(30),
                              std::chrono::milliseconds cap = std::chrono::seconds(120))
      : fallback_(fallback), cap_(cap) {}
  // Given the latest answer and the time since the wait began: may the wait go on?
  bool mayGoOn(const ServiceProgress& progress, std::chrono::milliseconds elapsed);
  // The bound the last answer gave (its wait hint, or the fallback when that is longer).
  [[nodiscard]] std::chrono::milliseconds bound() const { return bound_; }

 private:
  std::chrono::milliseconds fallback_;
  std::chrono::milliseconds cap_;
  std::chrono::milliseconds lastProgressAt_{0};
  std::chrono::milliseconds bound_{0};
  std::optional<quint32> lastCheckPoint_;
};

}  // namespace talvex
