#pragma once

#include <QString>
#include <functional>

namespace talvex {

// What the service manager says about one service, as far as the controller cares.
enum class ServiceRunState { stopped, stopping, running, other, missing, unknown };

// Asks the service manager for a service's current state (never its text: the numeric state). Quick and
// synchronous: one call to the local service manager.
using ServiceStateReader = std::function<ServiceRunState(const QString& serviceName)>;

// The system's service manager on Windows; elsewhere there is none and every answer is `unknown`.
ServiceRunState readServiceState(const QString& serviceName);

}  // namespace talvex
