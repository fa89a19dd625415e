#include "services/http/bridge_api_service.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <exception>

#include "models/json_text.h"
#include "services/async/lifetime_guard.h"
#include "services/http/http_exchange.h"
#include "services/system/printer_discovery.h"
#include "services/system/system_programs.h"

namespace talvex {

namespace {

using std::chrono::milliseconds;

// Spelled outside the coroutines (system_programs.h says why).
QString closingText() { return QStringLiteral("Cancelled: the manager is closing"); }

struct JsonObject {
  std::optional<nlohmann::json> object;
  QString failure;
};

JsonObject parseObject(const HttpAnswer& answer) {
  JsonObject out;
  try {
    nlohmann::json value = nlohmann::json::parse(decodeBody(answer.body, answer.contentType).toStdString());
    if (value.is_object()) {
      out.object = std::move(value);
    } else {
      out.failure = QStringLiteral("Response is not a JSON object");
    }
  } catch (const std::exception& e) {
    out.failure = QString::fromUtf8(e.what());
  }
  return out;
}

// The object of a usable 200 answer, or nothing.
std::optional<nlohmann::json> okObject(const HttpAnswer& answer) {
  if (answer.failure || answer.status != 200) return std::nullopt;
  return parseObject(answer).object;
}

std::optional<QString> firstQrValue(const nlohmann::json& object) {
  for (const char* key : {"qr", "qrCode", "code"}) {
    if (auto value = optionalTextAt(object, key)) return value;
  }
  return std::nullopt;
}

BridgeServiceStatus healthFrom(const HttpAnswer& answer) {
  if (answer.failure) return BridgeServiceStatus::offline(*answer.failure);
  if (answer.status != 200)
    return BridgeServiceStatus::offline(QStringLiteral("HTTP ") + QString::number(answer.status));
  const JsonObject parsed = parseObject(answer);
  if (!parsed.object) return BridgeServiceStatus::offline(parsed.failure);
  return BridgeServiceStatus::online(optionalTextAt(*parsed.object, "version").value_or(QStringLiteral("1.1.8")),
                                     optionalTextAt(*parsed.object, "defaultPrinter").value_or(QStringLiteral("None")),
                                     answer.elapsedMs);
}

WhatsAppServiceStatus daemonStatusFrom(const HttpAnswer& answer) {
  const QString unreachable = QStringLiteral("Cannot connect to daemon on port 3100");
  if (answer.failure) return WhatsAppServiceStatus::offline(unreachable);
  if (answer.status != 200) return WhatsAppServiceStatus::offline();
  const JsonObject parsed = parseObject(answer);
  if (!parsed.object) return WhatsAppServiceStatus::offline(unreachable);
  return WhatsAppServiceStatus::fromJson(*parsed.object);
}

HttpCall getCall(const QString& base, const char* path, milliseconds limit) {
  return {QUrl(base + QLatin1String(path)), "GET", std::nullopt, limit, true};
}

// The answer to a POST is judged by its status alone.
HttpCall postCall(const QString& base, const char* path, std::optional<QByteArray> json, milliseconds limit) {
  return {QUrl(base + QLatin1String(path)), "POST", std::move(json), limit, false};
}

QByteArray phoneBody(const QString& phone) {
  nlohmann::ordered_json body;
  body["phone"] = phone.toStdString();
  return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

BridgeApiService::BridgeApiService(BridgeApiConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      http_(newLoopbackHttp()),
      controller_(
          std::make_unique<WindowsServiceController>(config_.runner, config_.executablePath, config_.serviceSystem)) {}

BridgeApiService::~BridgeApiService() {
  alive_.reset();  // exchanges resumed from here on return their failure value and send nothing
  // The manager goes with the client even when no event loop runs after this (a program closing).
  cutExchangesShort(*http_);
}

QCoro::Task<BridgeServiceStatus> BridgeApiService::checkBridgeHealth() {
  const LifetimeGuard guard(alive_);
  const HttpAnswer answer = co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/health", config_.limits.health));
  if (guard.gone()) co_return BridgeServiceStatus::offline(closingText());
  BridgeServiceStatus status = healthFrom(answer);
  if (config_.logOnlineChanges) onlineLog_.observe(status);
  co_return status;
}

QCoro::Task<WhatsAppServiceStatus> BridgeApiService::checkWhatsAppStatus() {
  const LifetimeGuard guard(alive_);
  const HttpAnswer viaBridge =
      co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/whatsapp/status", config_.limits.status));
  if (guard.gone()) co_return WhatsAppServiceStatus::offline();
  std::optional<WhatsAppServiceStatus> status;
  if (const auto object = okObject(viaBridge)) {
    status = WhatsAppServiceStatus::fromJson(*object);
  } else {
    const HttpAnswer direct =
        co_await exchange(http_, getCall(config_.daemonBaseUrl, "/api/status", config_.limits.status));
    if (guard.gone()) co_return WhatsAppServiceStatus::offline();
    status = daemonStatusFrom(direct);
  }
  if (config_.logOnlineChanges) onlineLog_.observe(*status);
  co_return *status;
}

QCoro::Task<std::optional<QString>> BridgeApiService::getWhatsAppQr() {
  const LifetimeGuard guard(alive_);
  const HttpAnswer viaBridge =
      co_await exchange(http_, getCall(config_.bridgeBaseUrl, "/whatsapp/qr", config_.limits.qr));
  if (guard.gone()) co_return std::nullopt;
  if (const auto object = okObject(viaBridge)) {
    const std::optional<QString> qr = firstQrValue(*object);
    if (qr && !qr->isEmpty()) co_return qr;
  }
  const HttpAnswer direct = co_await exchange(http_, getCall(config_.daemonBaseUrl, "/api/qr", config_.limits.qr));
  if (guard.gone()) co_return std::nullopt;
  if (const auto object = okObject(direct)) co_return firstQrValue(*object);
  co_return std::nullopt;
}

QByteArray BridgeApiService::_testReceiptJson(const QDateTime& now) {
  nlohmann::ordered_json item1 = {
      {"name", "TALVEX Terminal Bridge"}, {"quantity", 1}, {"unitPrice", 0.0}, {"total", 0.0}};
  nlohmann::ordered_json item2 = {
      {"name", "TALVEX Terminal Bridge Manager"}, {"quantity", 1}, {"unitPrice", 0.0}, {"total", 0.0}};
  nlohmann::ordered_json receipt;
  receipt["invoiceNumber"] = "TEST-1001";
  receipt["date"] = now.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  receipt["time"] = now.toString(QStringLiteral("HH:mm")).toStdString();
  receipt["cashier"] = "Admin";
  receipt["customer"] = "Test Customer";
  receipt["items"] = nlohmann::ordered_json::array({item1, item2});
  receipt["subtotal"] = 0.0;
  receipt["tax"] = 0.0;
  receipt["discount"] = 0.0;
  receipt["total"] = 0.0;
  receipt["paymentMethod"] = "TEST";
  receipt["footer"] = "TALVEX System Diagnostic Print OK";
  return QByteArray::fromStdString(receipt.dump());
}

QCoro::Task<bool> BridgeApiService::sendTestPrint() {
  const LifetimeGuard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, postCall(config_.bridgeBaseUrl, "/print/receipt",
                                        _testReceiptJson(QDateTime::currentDateTime()), config_.limits.print));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<bool> BridgeApiService::sendTestWhatsApp(QString phone) {
  const LifetimeGuard guard(alive_);
  const HttpAnswer answer = co_await exchange(
      http_, postCall(config_.daemonBaseUrl, "/api/send-test", phoneBody(phone), config_.limits.sendTest));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<bool> BridgeApiService::logoutWhatsApp() {
  const LifetimeGuard guard(alive_);
  const HttpAnswer answer =
      co_await exchange(http_, postCall(config_.daemonBaseUrl, "/api/logout", std::nullopt, config_.limits.logout));
  if (guard.gone()) co_return false;
  co_return !answer.failure && answer.status == 200;
}

QCoro::Task<QStringList> BridgeApiService::listSystemPrinters() {
  const LifetimeGuard guard(alive_);
  // One co_await per statement: GCC 12 miscompiles a co_await inside a conditional expression.
  PrinterQuery query;
  if (config_.printerLister) {
    query = co_await queryPrinters(config_.printerLister);
  } else {
    query = co_await queryPrinters(config_.runner);
  }
  if (guard.gone()) co_return fallbackPrinters();
  co_return query.names;
}

QCoro::Task<PrinterQuery> BridgeApiService::querySystemPrinters() {
  const LifetimeGuard guard(alive_);
  PrinterQuery query;
  if (config_.printerLister) {
    query = co_await queryPrinters(config_.printerLister);
  } else {
    query = co_await queryPrinters(config_.runner);
  }
  if (guard.gone()) co_return PrinterQuery{fallbackPrinters(), std::nullopt, false};
  co_return query;
}

QByteArray BridgeApiService::_settingsDocument(const BridgeSettings& settings) { return settingsDocument(settings); }

QCoro::Task<bool> BridgeApiService::saveLocalSettings(BridgeSettings settings) {
  co_return _saveSettingsFile(settings, config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

QCoro::Task<SettingsSaveOutcome> BridgeApiService::saveLocalSettingsReporting(BridgeSettings settings) {
  co_return saveSettingsFileReporting(settings,
                                      config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

QStringList BridgeApiService::settingsFileCandidates() const {
  return settingsFilePaths(config_.settingsEnvironment.value_or(SettingsFileEnvironment::fromProcess()));
}

bool BridgeApiService::_saveSettingsFile(const BridgeSettings& settings, const SettingsFileEnvironment& env) {
  return saveSettingsFile(settings, env);
}

// The controller's actions work on their own copies, so they finish (and report what really happened)
// even when this service is destroyed meanwhile.
QCoro::Task<ServiceControlResult> BridgeApiService::startAllServices() {
  return loggedServiceAction(QStringLiteral("start"), *controller_, &WindowsServiceController::start);
}

QCoro::Task<ServiceControlResult> BridgeApiService::stopAllServices() {
  return loggedServiceAction(QStringLiteral("stop"), *controller_, &WindowsServiceController::stop);
}

QCoro::Task<ServiceControlResult> BridgeApiService::restartAllServices() {
  return loggedServiceAction(QStringLiteral("restart"), *controller_, &WindowsServiceController::restart);
}

}  // namespace talvex
