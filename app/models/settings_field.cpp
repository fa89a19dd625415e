/*
 * Compares two settings records by expanding the field table into one test per field.
 */
#include "models/settings_field.h"

namespace talvex {

QList<SettingsField> changedFields(const BridgeSettings& before, const BridgeSettings& after) {
  QList<SettingsField> out;
#define TALVEX_COMPARE_FIELD(type, name, ...) \
  if (!(before.name == after.name)) out.append(SettingsField::name);
  // SYSTEM fields are compared too; FIXED ones cannot differ.
  TALVEX_BRIDGE_SETTINGS_FIELDS(TALVEX_COMPARE_FIELD, TALVEX_SETTINGS_SKIP, TALVEX_COMPARE_FIELD)
#undef TALVEX_COMPARE_FIELD
  return out;
}

}  // namespace talvex
