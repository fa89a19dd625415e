#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "services/system/service_state.h"

// The administrator step of the service commands: what the manager asks talvexctl.exe to do with administrator
// rights ("talvexctl.exe elevated services restart --register whatsapp bridge whatsapp"), and the work itself,
// straight against the service manager. Short keys keep the command line far below ShellExecuteEx's limit; the
// folder is the elevated program's own, never one named on the command line.

namespace talvex {

// One of the two services, as the installer registers it.
struct ServiceDefinition {
  QString key;          // "bridge", "whatsapp": the command line's name
  QString name;         // the service name, also its display name
  QString executable;   // the program in the install folder
  QString description;  // shown in services.msc
};
const QList<ServiceDefinition>& serviceDefinitions();  // bridge first
const ServiceDefinition* serviceDefinitionByName(const QString& name);
const ServiceDefinition* serviceDefinitionByKey(const QString& key);

// The image path the service manager stores: always in quotes, so a folder with spaces cannot be read as a
// shorter program ("C:\Program.exe") by the service manager.
QString quotedServicePath(const QString& folder, const QString& executable);

enum class ElevatedServiceAction { start, stop, restart };

struct ElevatedServicesRequest {
  ElevatedServiceAction action = ElevatedServiceAction::start;
  QStringList services;    // service names, in order
  QStringList toRegister;  // service names to register (or repair) first, from the program's own folder
  bool operator==(const ElevatedServicesRequest&) const = default;
};

// The arguments after "elevated" (the first is "services"), and back.
QStringList elevatedServicesArguments(const ElevatedServicesRequest& request);
std::optional<ElevatedServicesRequest> parseElevatedServicesArguments(const QStringList& arguments);

// Exit codes of the elevated step besides the Win32 errors it passes on (1053, 1056, 1060, ...).
constexpr int kElevatedUsage = 87;                 // ERROR_INVALID_PARAMETER: the arguments were not understood
constexpr int kElevatedStoppedDuringStart = 1067;  // ERROR_PROCESS_ABORTED: the service ended while starting
constexpr int kElevatedStillPending = 1053;        // ERROR_SERVICE_REQUEST_TIMEOUT: still starting or stopping
constexpr int kElevatedNotSupported = 50;          // ERROR_NOT_SUPPORTED: not Windows

// The recovery the services are registered with: restart after 5 seconds, twice; the count reset after a day.
struct RecoveryActions {
  std::chrono::seconds restartDelay{5};
  int restarts = 2;
  std::chrono::seconds resetPeriod{24 * 60 * 60};
};

// The failure actions as the service manager takes them (SC_ACTION: type 1 = restart, 0 = none; delay in ms) and
// the reset period in seconds: a third failure within the period leaves the service stopped.
struct FailureActionPlan {
  struct Action {
    int type = 0;
    quint32 delayMs = 0;
    bool operator==(const Action&) const = default;
  };
  QList<Action> actions;
  quint32 resetSeconds = 0;
};
FailureActionPlan failureActionPlan(const RecoveryActions& recovery = {});

// Does the work with the service manager and gives the step's exit code: 0 when every service ended in the state
// asked for. Registration creates a missing service (own process, automatic start, quoted path, display name and
// description, recovery actions) or repairs an existing one's path, start type, display name, description and
// recovery actions. Stops wait for STOPPED, starts for RUNNING (a service that ends STOPPED while starting is
// kElevatedStoppedDuringStart), a restart stops all, waits, then starts all. Windows only.
int runElevatedServices(const ElevatedServicesRequest& request, const QString& folder);

}  // namespace talvex
