#pragma once

#include <QList>

#include "models/bridge_settings.h"

namespace talvex {

#define TALVEX_FIELD_ENUMERATOR(type, name, ...) name,

// One settings field, named as in the field table: what a change signal carries, so a listener updates only
// what shows that field. The fixed values are not here: they never change.
enum class SettingsField {
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_FIELD_ENUMERATOR, TALVEX_SETTINGS_SKIP, TALVEX_FIELD_ENUMERATOR)
};

#undef TALVEX_FIELD_ENUMERATOR

// The fields whose values differ between two records, in the table's order.
[[nodiscard]] QList<SettingsField> changedFields(const BridgeSettings& before, const BridgeSettings& after);

}  // namespace talvex
