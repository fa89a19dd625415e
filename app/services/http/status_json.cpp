#include "services/http/status_json.h"

namespace talvex {

namespace {
std::string utf8(const QString& text) { return text.toStdString(); }
}  // namespace

nlohmann::ordered_json bridgeStatusJson(const BridgeServiceStatus& s) {
  nlohmann::ordered_json j;
  j["isOnline"] = s.isOnline;
  j["version"] = utf8(s.version);
  j["defaultPrinter"] = utf8(s.defaultPrinter);
  j["latencyMs"] = s.latencyMs;
  if (s.error) j["error"] = utf8(*s.error);
  return j;
}

nlohmann::ordered_json whatsAppStatusJson(const WhatsAppServiceStatus& s, bool withQr) {
  nlohmann::ordered_json j;
  j["isOnline"] = s.isOnline;
  j["isReady"] = s.isReady;
  j["status"] = utf8(s.status);
  if (s.phone) j["phone"] = utf8(*s.phone);
  if (s.qr && withQr) j["qr"] = utf8(*s.qr);
  if (s.error) j["error"] = utf8(*s.error);
  return j;
}

}  // namespace talvex
