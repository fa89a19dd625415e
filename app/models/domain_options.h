#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "models/bridge_settings.h"

namespace talvex {

// One value of a choice field: what the file stores and what the operator reads.
struct DomainChoice {
  QString value;
  QString label;
  bool operator==(const DomainChoice&) const = default;
};

// A paper preset and the geometry choosing it stores.
struct PaperPreset {
  QString value;
  QString label;
  int64_t charsPerLine;
  int64_t printWidthDots;
};

// The vocabulary of the print settings, for the pages and the command-line companion alike.
namespace domain {

const QList<DomainChoice>& driverEngines();
const QList<PaperPreset>& paperPresets();
const QList<DomainChoice>& discountPresentations();

// The choices a settings field takes (by its record name), or nullptr for a field that is not a choice.
const QList<DomainChoice>* choicesFor(QStringView field);
QStringList valuesOf(const QList<DomainChoice>& choices);

// Choosing a paper preset: the preset and its geometry. A value not in the table stores the 80 mm geometry.
BridgeSettingsChanges choosePaperPreset(const QString& value);

// A whole number: surrounding white space, one sign and a 0x (hexadecimal) prefix allowed, within the
// 64-bit signed range. Anything else gives nullopt.
std::optional<int64_t> parseWholeNumber(const QString& text);

// The number rule of the geometry fields: a whole number greater than 0; anything else is no value.
std::optional<int64_t> parseCount(const QString& text);

}  // namespace domain
}  // namespace talvex
