/*
 * Checks the rules behind the settings' option fields: the values a choice field accepts, the
 * geometry a paper preset brings along, and how numbers are read from text. Looking up a field
 * name gives its table of choices, or null when the field takes free input. The preset and number
 * tests loop over shared case tables and name the current row in a failure.
 */
#include <gtest/gtest.h>

#include "models/domain_options.h"
#include "support/domain_cases.h"

namespace domain = talvex::domain;

TEST(DomainOptions, ChoiceFieldsTakeTheTablesValuesAndOtherFieldsAreFree) {
  EXPECT_EQ(domain::valuesOf(*domain::choicesFor(u"driverMode")),
            (QStringList{"Auto", "EscPos", "WindowsDriver", "DotMatrix"}));
  EXPECT_EQ(domain::valuesOf(*domain::choicesFor(u"layoutMode")),
            (QStringList{"Auto", "Roll80", "Roll58", "Roll76", "A4", "Custom"}));
  EXPECT_EQ(domain::valuesOf(*domain::choicesFor(u"discountDisplay")),
            (QStringList{"NONE", "SUMMARY", "ITEM_LINE", "PERCENTAGE"}));
  // The lookup is case-sensitive: DriverMode finds nothing although driverMode does.
  for (const char16_t* field : {u"printerName", u"footerText", u"charsPerLine", u"DriverMode"}) {
    EXPECT_EQ(domain::choicesFor(field), nullptr);
  }
}

TEST(DomainOptions, APresetStoresItsGeometryAndAnUnknownOneThe80mmGeometry) {
  for (const auto& row : talvex::test::kPresetCases) {
    SCOPED_TRACE(row.value);
    const auto change = domain::choosePaperPreset(QString::fromLatin1(row.value));
    EXPECT_EQ(change.layoutMode, QString::fromLatin1(row.value));
    EXPECT_EQ(change.charsPerLine, row.chars);
    EXPECT_EQ(change.printWidthDots, row.dots);
    // An unset driverMode means that the preset changes the paper only and asks for no other
    // driver.
    EXPECT_FALSE(change.driverMode.has_value());
  }
  const auto unknown = domain::choosePaperPreset(QStringLiteral("Roll112"));
  EXPECT_EQ(unknown.charsPerLine, 48);
  EXPECT_EQ(unknown.printWidthDots, 576);
}

TEST(DomainOptions, TheCountRuleTakesWholeNumbersAboveZero) {
  for (const auto& row : talvex::test::kNumberCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(domain::parseCount(QString::fromUtf8(row.text)), row.stored);
  }
  // Below the count rule, the number rule itself reads zero and negative numbers.
  EXPECT_EQ(domain::parseWholeNumber(QStringLiteral("-0x10")), -16);
  // The lowest 64-bit value has no positive counterpart, so reading the digits as a positive
  // int64_t first and negating afterwards would overflow.
  EXPECT_EQ(domain::parseWholeNumber(QStringLiteral("-9223372036854775808")), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(domain::parseWholeNumber(QStringLiteral(" 0 ")), 0);
}
