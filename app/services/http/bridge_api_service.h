#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "models/bridge_settings.h"
#include "models/service_status.h"
#include "services/http/http_exchange.h"  // liveNetworkManagers, finishNetworkClients
#include "services/system/printer_discovery.h"
#include "services/system/process_runner.h"
#include "services/support/service_event_log.h"
#include "services/settings/settings_file.h"
#include "services/system/windows_service_controller.h"

class QDateTime;
class QNetworkAccessManager;

namespace talvex {

// How long each exchange may take, request to last body byte. The defaults are the product's; harnesses
// that answer from the same process (the fuzzer) shorten them.
struct BridgeApiLimits {
  std::chrono::milliseconds health{1200};
  std::chrono::milliseconds status{1500};  // each of the two attempts
  std::chrono::milliseconds qr{3000};      // each of the two attempts
  std::chrono::milliseconds print{8000};
  std::chrono::milliseconds sendTest{10000};
  std::chrono::milliseconds logout{5000};
};

struct BridgeApiConfig {
  QString bridgeBaseUrl = QStringLiteral("http://127.0.0.1:17890");
  QString daemonBaseUrl = QStringLiteral("http://127.0.0.1:3100");
  ProcessRunner runner = WindowsServiceController::_defaultRunner;  // sc.exe, powershell
  PrinterLister printerLister = systemPrinterLister();              // empty: PowerShell's Get-Printer (runner)
  std::optional<QString> executablePath;                            // controller's override (tests)
  ServiceControlSystem serviceSystem;                               // controller's service manager and limits
  std::optional<SettingsFileEnvironment> settingsEnvironment;       // nullopt = the real process
  bool logOnlineChanges = true;  // the manager's support log notes each service going online or offline
  BridgeApiLimits limits;
};

// The manager's one gateway to both local services, the settings file, printers and the controller.
// No operation throws: failures become offline records, false or nothing. It may be destroyed while
// operations are in flight; they then finish with their failure value and touch nothing.
class BridgeApiService : public QObject {
  Q_OBJECT
 public:
  explicit BridgeApiService(BridgeApiConfig config = {}, QObject* parent = nullptr);
  ~BridgeApiService() override;

  QCoro::Task<BridgeServiceStatus> checkBridgeHealth();
  QCoro::Task<WhatsAppServiceStatus> checkWhatsAppStatus();
  QCoro::Task<std::optional<QString>> getWhatsAppQr();
  QCoro::Task<bool> sendTestPrint();
  QCoro::Task<bool> sendTestWhatsApp(QString phone);
  QCoro::Task<bool> logoutWhatsApp();
  QCoro::Task<QStringList> listSystemPrinters();
  // The same list, with a note for the operator when the query had to be given up.
  QCoro::Task<PrinterQuery> querySystemPrinters();
  QCoro::Task<bool> saveLocalSettings(BridgeSettings settings);
  // The same save, telling which file it wrote and where the different file it replaced is kept.
  QCoro::Task<SettingsSaveOutcome> saveLocalSettingsReporting(BridgeSettings settings);
  // The files a save tries, in its order (nothing is created).
  [[nodiscard]] QStringList settingsFileCandidates() const;
  QCoro::Task<ServiceControlResult> startAllServices();
  QCoro::Task<ServiceControlResult> stopAllServices();
  QCoro::Task<ServiceControlResult> restartAllServices();

  [[nodiscard]] const QString& bridgeBaseUrl() const { return config_.bridgeBaseUrl; }
  [[nodiscard]] const QString& daemonBaseUrl() const { return config_.daemonBaseUrl; }
  WindowsServiceController& serviceController() { return *controller_; }

  // Internals, public for tests and tools.
  static QByteArray _testReceiptJson(const QDateTime& now);             // compact, keys in wire order
  static QByteArray _settingsDocument(const BridgeSettings& settings);  // the file's exact bytes
  static bool _saveSettingsFile(const BridgeSettings& settings, const SettingsFileEnvironment& env);

 private:
  BridgeApiConfig config_;
  // Expires when the destructor begins: a QPointer still reads as alive while this object is torn down.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Shared with every exchange in flight, so replies never outlive their manager.
  std::shared_ptr<QNetworkAccessManager> http_;
  std::unique_ptr<WindowsServiceController> controller_;
  OnlineStateLog onlineLog_;
};

}  // namespace talvex
