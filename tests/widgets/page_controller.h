#pragma once

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

#include "core/shell_controller.h"
#include "support/http_responder.h"

namespace talvex::test {

// A client config that reaches nothing: both services on loopback ports nobody listens on, and no
// program runs (printer discovery finds none).
inline BridgeApiConfig unreachableApi() {
  BridgeApiConfig config;
  config.bridgeBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort());
  config.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort());
  config.runner = [](QString, QStringList) -> QCoro::Task<ProcessResult> { co_return ProcessResult{.exitCode = 1}; };
  config.logOnlineChanges = false;
  return config;
}

// The controller a page under test takes, holding `settings` from the start (no change signal).
inline std::unique_ptr<ShellController> pageController(BridgeApiConfig api = unreachableApi(),
                                                       const BridgeSettings& settings = BridgeSettings()) {
  auto controller = std::make_unique<ShellController>(ShellController::Options{.api = std::move(api)});
  controller->_changeSettings(settings);
  return controller;
}

// A controller holding exactly these: the probe goes in before the settings, so its printer is not adopted.
inline std::unique_ptr<ShellController> controllerHolding(const BridgeSettings& settings,
                                                          const BridgeServiceStatus& bridge = {},
                                                          const WhatsAppServiceStatus& whatsApp = {},
                                                          BridgeApiConfig api = unreachableApi()) {
  auto controller = pageController(std::move(api));
  controller->_applyProbe(bridge, whatsApp);
  controller->_changeSettings(settings);
  return controller;
}

// Keeps the controllers of pages handed on to a host until after the host is gone: a page may still have an
// answer in flight when it goes, and that answer must find the page wholly gone, not half torn down.
struct ControllerKeeper {
  template <typename Page>
  Page* page(std::unique_ptr<ShellController> controller) {
    auto* made = new Page(*controller);
    kept.push_back(std::move(controller));
    return made;
  }
  std::vector<std::unique_ptr<ShellController>> kept;
};

// The records the controller's settings became, one per replacement however many fields it changed, and the
// fields each signal named. A replacement's signals all come after its whole record is in place, and two
// replacements in a row never hold the same record, so a record equal to the last one is the same replacement.
struct SettingsRecorder {
  explicit SettingsRecorder(ShellController& controller) {
    QObject::connect(&controller, &ShellController::settingsChanged, &controller,
                     [this, &controller](SettingsField field) {
                       fields.append(field);
                       if (records.isEmpty() || !(records.last() == controller.settings())) {
                         records.append(controller.settings());
                       }
                     });
  }
  void clear() {
    records.clear();
    fields.clear();
  }
  QList<BridgeSettings> records;
  QList<SettingsField> fields;
};

}  // namespace talvex::test
