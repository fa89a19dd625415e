#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/bridge_settings_fields.h"

namespace talvex {

#define TALVEX_OPTIONAL_MEMBER(type, name, ...) std::optional<type> name;

// Named, optional constructor arguments; an omitted one takes the default.
struct BridgeSettingsInit {
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_OPTIONAL_MEMBER, TALVEX_SETTINGS_SKIP, TALVEX_OPTIONAL_MEMBER)
};

// What copyWith may change: everything but the system origins and the two fixed values.
struct BridgeSettingsChanges {
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_OPTIONAL_MEMBER, TALVEX_SETTINGS_SKIP, TALVEX_SETTINGS_SKIP)
};

#undef TALVEX_OPTIONAL_MEMBER

// The print bridge's configuration as the manager edits it. Plain value: copies never share lists.
class BridgeSettings {
 public:
  static constexpr int64_t fixedLineSpacingDots = 30;
  static QString fixedWhatsAppServiceUrl() { return QStringLiteral("http://127.0.0.1:3100"); }
  static QString defaultRegistrationKey();
  static QStringList defaultAllowedOrigins();

  explicit BridgeSettings(const BridgeSettingsInit& init = {});

  [[nodiscard]] BridgeSettings copyWith(const BridgeSettingsChanges& changes = {}) const;
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  bool operator==(const BridgeSettings&) const = default;

  // Fixed for every record: read-only, so nothing outside can make a record that disagrees.
  [[nodiscard]] int64_t lineSpacingDots() const { return fixedLineSpacingDots; }
  [[nodiscard]] QString whatsAppServiceUrl() const { return fixedWhatsAppServiceUrl(); }

#define TALVEX_PLAIN_MEMBER(type, name, ...) type name;
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_PLAIN_MEMBER, TALVEX_SETTINGS_SKIP, TALVEX_PLAIN_MEMBER)
#undef TALVEX_PLAIN_MEMBER
};

// A field's value as it stands in the record's JSON and in the settings file.
inline nlohmann::ordered_json settingsJsonValue(const QString& v) { return v.toStdString(); }
inline nlohmann::ordered_json settingsJsonValue(int64_t v) { return v; }
inline nlohmann::ordered_json settingsJsonValue(bool v) { return v; }
inline nlohmann::ordered_json settingsJsonValue(const QStringList& list) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace talvex
