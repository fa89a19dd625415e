#include "models/service_status.h"

#include "models/json_text.h"

namespace talvex {

namespace {
std::optional<QString> optionalText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return jsonValueToText(*it);
}
}  // namespace

BridgeServiceStatus BridgeServiceStatus::online(QString version, QString defaultPrinter, int64_t latencyMs) {
  return {true, std::move(version), std::move(defaultPrinter), latencyMs, std::nullopt};
}

BridgeServiceStatus BridgeServiceStatus::offline(QString error) {
  return {false, QString(), QString(), 0, std::move(error)};
}

WhatsAppServiceStatus WhatsAppServiceStatus::fromJson(const nlohmann::json& object) {
  WhatsAppServiceStatus s;
  s.isOnline = true;
  if (!object.is_object()) return s;
  s.status = optionalText(object, "status").value_or(QStringLiteral("DISCONNECTED")).toUpper();
  const auto ready = object.find("isReady");
  const bool flaggedReady = ready != object.end() && ready->is_boolean() && ready->get<bool>();
  s.isReady = flaggedReady || s.status == QLatin1String("READY") || s.status == QLatin1String("AUTHENTICATED");
  s.phone = optionalText(object, "phone");
  s.qr = optionalText(object, "qr");
  s.error = optionalText(object, "error");
  return s;
}

WhatsAppServiceStatus WhatsAppServiceStatus::offline(std::optional<QString> error) {
  WhatsAppServiceStatus s;
  s.error = std::move(error);
  return s;
}

}  // namespace talvex
