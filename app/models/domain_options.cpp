/*
 * Holds the choice tables of the print settings and turns typed text into numbers. Each table is
 * built on first use and then handed out by reference or pointer, so callers need not copy it. The
 * paper presets serve twice: choicesFor gives out their values and labels, while choosePaperPreset
 * reads the geometry. Number parsing is layered, with parseCount adding a lower bound to what
 * parseWholeNumber accepts.
 */
#include "models/domain_options.h"

#include <limits>

namespace talvex::domain {

namespace {

int digitValue(QChar c, int base) {
  // Compares code units with ASCII ranges, so digits of other scripts are refused.
  const char16_t u = c.unicode();
  int d = -1;
  if (u >= '0' && u <= '9') d = u - '0';
  else if (u >= 'a' && u <= 'f') d = u - 'a' + 10;
  else if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
  // 'a' is 10: a digit in base 16, but -1 in base 10. An unmatched character is already -1 and
  // passes through.
  return d < base ? d : -1;
}

QList<DomainChoice> presetChoices() {
  QList<DomainChoice> out;
  for (const PaperPreset& p : paperPresets()) out.append({p.value, p.label});
  return out;
}

}  // namespace

const QList<DomainChoice>& driverEngines() {
  static const QList<DomainChoice> list{
      {QStringLiteral("Auto"), QStringLiteral("Auto-Detect")},
      {QStringLiteral("EscPos"), QStringLiteral("ESC/POS (Thermal)")},
      {QStringLiteral("WindowsDriver"), QStringLiteral("Windows GDI (Laser/Ink)")},
      {QStringLiteral("DotMatrix"), QStringLiteral("Dot Matrix (Impact)")},
  };
  return list;
}

const QList<PaperPreset>& paperPresets() {
  static const QList<PaperPreset> list{
      {QStringLiteral("Auto"), QStringLiteral("Auto (Default 80mm)"), 48, 576},
      {QStringLiteral("Roll80"), QStringLiteral("80mm Roll (48 Cols / 576 Dots)"), 48, 576},
      {QStringLiteral("Roll58"), QStringLiteral("58mm Roll (32 Cols / 384 Dots)"), 32, 384},
      {QStringLiteral("Roll76"), QStringLiteral("76mm Roll (40 Cols / 512 Dots)"), 40, 512},
      {QStringLiteral("A4"), QStringLiteral("A4 Full Page (80 Cols / 1200 Dots)"), 80, 1200},
      {QStringLiteral("Custom"), QStringLiteral("Custom Configuration"), 48, 576},
  };
  return list;
}

const QList<DomainChoice>& discountPresentations() {
  static const QList<DomainChoice> list{
      {QStringLiteral("NONE"), QStringLiteral("None (Hidden)")},
      {QStringLiteral("SUMMARY"), QStringLiteral("Summary Total Only")},
      {QStringLiteral("ITEM_LINE"), QStringLiteral("Line Item Breakdown")},
      {QStringLiteral("PERCENTAGE"), QStringLiteral("Percentage % Breakdown")},
  };
  return list;
}

// Names match exactly, including case. The preset list is kept in a static because the caller
// receives its address.
const QList<DomainChoice>* choicesFor(QStringView field) {
  static const QList<DomainChoice> presets = presetChoices();
  if (field == u"driverMode") return &driverEngines();
  if (field == u"layoutMode") return &presets;
  if (field == u"discountDisplay") return &discountPresentations();
  return nullptr;
}

QStringList valuesOf(const QList<DomainChoice>& choices) {
  QStringList out;
  for (const DomainChoice& c : choices) out << c.value;
  return out;
}

BridgeSettingsChanges choosePaperPreset(const QString& value) {
  // These stay in force when no row matches, while layoutMode still stores the unknown value as
  // given. "Roll58" replaces them with 32 and 384.
  int64_t chars = 48;
  int64_t dots = 576;
  for (const PaperPreset& p : paperPresets()) {
    if (p.value == value) {
      chars = p.charsPerLine;
      dots = p.printWidthDots;
    }
  }
  return {.layoutMode = value, .charsPerLine = chars, .printWidthDots = dots};
}

std::optional<int64_t> parseWholeNumber(const QString& text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  int base = 10;
  // The prefix is looked for after the sign, so "-0x10" gives -16.
  if (s.size() - i >= 2 && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Catches text without digits: an empty string, a lone sign or a bare "0x".
  if (i == s.size()) return std::nullopt;
  // Accumulate the magnitude unsigned; the negative side reaches one further than the positive.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int d = digitValue(s[i], base);
    if (d < 0) return std::nullopt;
    // Tests before multiplying, so the sum can't pass the limit or wrap. With limit
    // 9223372036854775807 and magnitude 922337203685477580, a next digit of 7 is accepted and 8 is
    // refused.
    if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  // Here the magnitude is 2^63, which has no positive int64_t to negate, so the minimum is
  // returned directly.
  if (magnitude == limit) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(magnitude);
}

std::optional<int64_t> parseCount(const QString& text) {
  const auto number = parseWholeNumber(text);
  if (!number || *number <= 0) return std::nullopt;
  return number;
}

}  // namespace talvex::domain
