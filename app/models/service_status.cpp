/*
 * Turns probe outcomes into status records, filling whatever an outcome doesn't supply with
 * defaults so that readers need no special case for failure.
 */
#include "models/service_status.h"

#include "models/json_text.h"

namespace talvex {

BridgeServiceStatus BridgeServiceStatus::online(QString version, QString defaultPrinter, int64_t latencyMs) {
  return {true, std::move(version), std::move(defaultPrinter), latencyMs, std::nullopt};
}

BridgeServiceStatus BridgeServiceStatus::offline(QString error) {
  return {false, QString(), QString(), 0, std::move(error)};
}

WhatsAppServiceStatus WhatsAppServiceStatus::fromJson(const nlohmann::json& object) {
  WhatsAppServiceStatus s;
  s.isOnline = true;
  // A reply of another JSON type still counts as online, but stays not ready and DISCONNECTED.
  if (!object.is_object()) return s;
  // Upper-casing here lets the comparisons below accept "ready" as well as "READY".
  s.status = optionalTextAt(object, "status").value_or(QStringLiteral("DISCONNECTED")).toUpper();
  const auto ready = object.find("isReady");
  // The type is checked first because get<bool>() throws on a non-boolean. A false flag doesn't
  // overrule a READY status.
  const bool flaggedReady = ready != object.end() && ready->is_boolean() && ready->get<bool>();
  s.isReady = flaggedReady || s.status == QLatin1String("READY") || s.status == QLatin1String("AUTHENTICATED");
  s.phone = optionalTextAt(object, "phone");
  s.qr = optionalTextAt(object, "qr");
  s.error = optionalTextAt(object, "error");
  return s;
}

WhatsAppServiceStatus WhatsAppServiceStatus::offline(std::optional<QString> error) {
  WhatsAppServiceStatus s;
  s.error = std::move(error);
  return s;
}

}  // namespace talvex
