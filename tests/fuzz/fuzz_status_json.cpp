// Feeds arbitrary bytes, as a daemon's /api/status answer would arrive, through the JSON reader and
// WhatsAppServiceStatus::fromJson, and checks the record against its rules.
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "models/json_text.h"
#include "models/service_status.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_status_json: %s\n", what);
  std::abort();
}

bool present(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && !it->is_null();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;

  // Any value a peer can send must turn into text without throwing.
  (void)talvex::jsonValueToText(json);
  if (!json.is_object()) return 0;

  const auto s = talvex::WhatsAppServiceStatus::fromJson(json);
  if (!s.isOnline) fail("an answer from the daemon must be online");
  if (!present(json, "status") && s.status != QLatin1String("DISCONNECTED"))
    fail("missing status must read DISCONNECTED");
  if (present(json, "status") && s.status != talvex::jsonValueToText(json["status"]).toUpper())
    fail("status not upper-cased text");
  const bool flagged = json.contains("isReady") && json["isReady"].is_boolean() && json["isReady"].get<bool>();
  const bool readyStatus = s.status == QLatin1String("READY") || s.status == QLatin1String("AUTHENTICATED");
  if (s.isReady != (flagged || readyStatus)) fail("isReady disagrees with isReady/status");
  if (s.phone.has_value() != present(json, "phone")) fail("phone presence");
  if (s.qr.has_value() != present(json, "qr")) fail("qr presence");
  if (s.error.has_value() != present(json, "error")) fail("error presence");
  return 0;
}
