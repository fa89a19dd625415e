/*
 * Expands the one settings field list three ways, to construct a record, to copy it with changes
 * and to write it as JSON. A field added to that list therefore reaches all three without an edit
 * here.
 */
#include "models/bridge_settings.h"

#include "build_settings.h"

namespace talvex {

QString BridgeSettings::defaultRegistrationKey() { return QString::fromUtf8(build::defaultRegistrationKey); }

QStringList BridgeSettings::defaultAllowedOrigins() {
  return {QString::fromUtf8(build::defaultPosOrigin), QString::fromUtf8(build::defaultSiteOrigin)};
}

BridgeSettings::BridgeSettings(const BridgeSettingsInit& i) {
// The fallback is an ordinary argument of value_or, so both default functions run even when the
// caller supplied those fields.
#define TALVEX_INIT_FROM(type, name, fallback, ...) name = i.name.value_or(fallback);
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_INIT_FROM, TALVEX_SETTINGS_SKIP, TALVEX_INIT_FROM)
#undef TALVEX_INIT_FROM
}

BridgeSettings BridgeSettings::copyWith(const BridgeSettingsChanges& c) const {
  // QStringList copies are value copies: the new record never sees later edits of this one's lists.
  BridgeSettings out = *this;
// Only an absent optional keeps the old value; one holding false or an empty string overwrites it.
#define TALVEX_CHANGE(type, name, ...) \
  if (c.name) out.name = *c.name;
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_CHANGE, TALVEX_SETTINGS_SKIP, TALVEX_SETTINGS_SKIP)
#undef TALVEX_CHANGE
  return out;
}

nlohmann::ordered_json BridgeSettings::toJson() const {
  nlohmann::ordered_json j;
#define TALVEX_JSON_FIELD(type, name, ...) j[#name] = settingsJsonValue(name);
// Fixed values come from their accessors and keep their place in the list: lineSpacingDots follows
// printWidthDots.
#define TALVEX_JSON_FIXED(name, ...) j[#name] = settingsJsonValue(name());
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_JSON_FIELD, TALVEX_JSON_FIXED, TALVEX_JSON_FIELD)
#undef TALVEX_JSON_FIELD
#undef TALVEX_JSON_FIXED
  return j;
}

}  // namespace talvex
