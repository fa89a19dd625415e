#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace talvex {

// Result of the print bridge's health probe. Failure is only ever "offline".
struct BridgeServiceStatus {
  bool isOnline = false;
  QString version;
  QString defaultPrinter;
  int64_t latencyMs = 0;
  std::optional<QString> error;

  static BridgeServiceStatus online(QString version, QString defaultPrinter, int64_t latencyMs);
  static BridgeServiceStatus offline(QString error);

  bool operator==(const BridgeServiceStatus&) const = default;
};

// Result of the WhatsApp daemon's status probe.
struct WhatsAppServiceStatus {
  bool isOnline = false;
  bool isReady = false;
  QString status = QStringLiteral("DISCONNECTED");
  std::optional<QString> phone;
  std::optional<QString> qr;
  std::optional<QString> error;

  // `object` must be a JSON object; the daemon answered, so the record is online.
  static WhatsAppServiceStatus fromJson(const nlohmann::json& object);
  static WhatsAppServiceStatus offline(std::optional<QString> error = std::nullopt);

  bool operator==(const WhatsAppServiceStatus&) const = default;
};

}  // namespace talvex
