#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "models/service_status.h"
#include "services/system/process_runner.h"
#include "services/system/windows_service_controller.h"

namespace talvex {

// Runs one service action of `controller` and writes one support-log line: the
// action, its outcome and message, and every process it ran with its exit code
// (the elevated script by name only).
QCoro::Task<ServiceControlResult> loggedServiceAction(
    QString action, WindowsServiceController& controller,
    QCoro::Task<ServiceControlResult> (WindowsServiceController::*run)());

// Writes a line when a service goes online or offline (the first probe counts
// as a change), never per probe.
class OnlineStateLog {
 public:
  void observe(const BridgeServiceStatus& status);
  void observe(const WhatsAppServiceStatus& status);

 private:
  std::optional<bool> bridgeOnline_;
  std::optional<bool> whatsAppOnline_;
};

}  // namespace talvex
