#pragma once

#include <nlohmann/json.hpp>

#include "models/service_status.h"

namespace talvex {

// The status records as JSON objects, fields in the record's order, absent optional fields left out. The
// pairing QR text is a secret of the moment (whoever scans it pairs the till): only on request.
nlohmann::ordered_json bridgeStatusJson(const BridgeServiceStatus& status);
nlohmann::ordered_json whatsAppStatusJson(const WhatsAppServiceStatus& status, bool withQr);

}  // namespace talvex
