/*
 * Checks the settings record by building it from defaults or chosen fields, copying it through
 * copyWith and turning it into JSON. The line spacing and the service URL can be read but not set,
 * so they are followed through a copy, an attempted assignment and the JSON, where they appear
 * beside the ordinary fields. Deployment values are compared with the build settings instead of
 * being spelled out. The tests share no objects and need no order among themselves.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "models/bridge_settings.h"

using talvex::BridgeSettings;

TEST(BridgeSettings, DefaultsMatchTheTable) {
  const BridgeSettings s;
  EXPECT_EQ(s.printerName, "");
  EXPECT_EQ(s.driverMode, "Auto");
  EXPECT_EQ(s.layoutMode, "Auto");
  EXPECT_EQ(s.charsPerLine, 48);
  EXPECT_EQ(s.printWidthDots, 576);
  EXPECT_EQ(s.lineSpacingDots(), 30);
  EXPECT_EQ(s.whatsAppServiceUrl(), "http://127.0.0.1:3100");
  EXPECT_EQ(s.registrationKey, QString::fromUtf8(talvex::build::defaultRegistrationKey));
  EXPECT_EQ(s.allowedOrigins, (QStringList{QString::fromUtf8(talvex::build::defaultPosOrigin),
                                           QString::fromUtf8(talvex::build::defaultSiteOrigin)}));
  EXPECT_TRUE(s.extraAllowedOrigins.isEmpty());
  for (bool flag : {s.showLogo, s.showBranchName, s.showBranchAddress, s.showBranchPhone, s.showBarcode, s.showSalesman,
                    s.showCashier, s.showWalkInCustomer}) {
    EXPECT_TRUE(flag);
  }
  EXPECT_FALSE(s.showLineNumbers);
  EXPECT_FALSE(s.compactLineSpacing);
  EXPECT_EQ(s.discountDisplay, "SUMMARY");
  EXPECT_EQ(s.footerText, "Thank you for shopping with us!");
}

TEST(BridgeSettings, BuildSettingsSupplyTheDeploymentValues) {
  // The key is 24 characters in four groups; the origins are https.
  const QString key = BridgeSettings::defaultRegistrationKey();
  // The 24 include the three dashes between the groups.
  EXPECT_EQ(key.size(), 24);
  EXPECT_EQ(key.split('-').size(), 4);
  for (const auto& origin : BridgeSettings::defaultAllowedOrigins()) EXPECT_TRUE(origin.startsWith("https://"));
}

TEST(BridgeSettings, CopyWithoutArgumentsIsEqualWithIndependentLists) {
  BridgeSettings source({.extraAllowedOrigins = QStringList{"http://a.test"}});
  BridgeSettings copy = source.copyWith();
  EXPECT_EQ(copy, source);
  // Qt lists share their data until one is changed, so the appends are what would reveal a copy
  // still tied to its source.
  copy.extraAllowedOrigins.append("http://b.test");
  copy.allowedOrigins.append("http://c.test");
  EXPECT_EQ(source.extraAllowedOrigins, QStringList{"http://a.test"});
  EXPECT_EQ(source.allowedOrigins, BridgeSettings::defaultAllowedOrigins());
}

TEST(BridgeSettings, CopyWithOneFieldChangesOnlyThatField) {
  const BridgeSettings source({.layoutMode = QString("Roll80")});
  const BridgeSettings copy = source.copyWith({.charsPerLine = 32});
  EXPECT_EQ(copy.charsPerLine, 32);
  // Changes the one field by hand in a copy of the source, so the equality also covers the fields
  // that must stay, such as the layout mode set above.
  BridgeSettings expected = source;
  expected.charsPerLine = 32;
  EXPECT_EQ(copy, expected);
}

TEST(BridgeSettings, EmptyExtraOriginsClearsOnlyTheExtras) {
  const BridgeSettings source({.allowedOrigins = QStringList{"https://x.test"},
                               .extraAllowedOrigins = QStringList{"http://a.test", "http://b.test"}});
  // An empty list is a value to set. Leaving the field out, as in copyWith(), keeps the old list
  // instead.
  const BridgeSettings copy = source.copyWith({.extraAllowedOrigins = QStringList{}});
  EXPECT_TRUE(copy.extraAllowedOrigins.isEmpty());
  EXPECT_EQ(copy.allowedOrigins, QStringList{"https://x.test"});
}

// Whether code outside the record could change a fixed value.
template <typename T>
concept LineSpacingWritable = requires(T t) {
  // Only asks whether this assignment would compile; it is not run. A method cannot be assigned
  // to, so the concept is false, while a public data member of that name would make it true. It
  // has to depend on a template parameter, or the invalid line would stop the build instead.
  t.lineSpacingDots = 12;
};
template <typename T>
concept ServiceUrlWritable = requires(T t) {
  t.whatsAppServiceUrl = QString("http://elsewhere");
};

TEST(BridgeSettings, FixedValuesCannotBeChangedFromOutside) {
  EXPECT_FALSE(LineSpacingWritable<BridgeSettings>);
  EXPECT_FALSE(ServiceUrlWritable<BridgeSettings>);
  const BridgeSettings copy = BridgeSettings().copyWith({.footerText = QString("x")});
  EXPECT_EQ(copy.lineSpacingDots(), 30);
  EXPECT_EQ(copy.whatsAppServiceUrl(), "http://127.0.0.1:3100");
}

TEST(BridgeSettings, ToJsonKeysInFieldOrderWithFixedValues) {
  const auto j = BridgeSettings().toJson();
  std::vector<std::string> keys;
  // Collects the keys in the order the object holds them. The expected list is not alphabetical,
  // so an object that sorts its keys would fail.
  for (const auto& item : j.items()) keys.push_back(item.key());
  const std::vector<std::string> expected = {
      "printerName",     "driverMode",         "layoutMode",         "charsPerLine",    "printWidthDots",
      "lineSpacingDots", "whatsAppServiceUrl", "registrationKey",    "allowedOrigins",  "extraAllowedOrigins",
      "showLogo",        "showBranchName",     "showBranchAddress",  "showBranchPhone", "showBarcode",
      "showSalesman",    "showCashier",        "showWalkInCustomer", "showLineNumbers", "compactLineSpacing",
      "discountDisplay", "footerText"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(j["lineSpacingDots"], 30);
  // Needed beside the comparison above, because 30.0 would also equal 30.
  EXPECT_TRUE(j["lineSpacingDots"].is_number_integer());
  EXPECT_EQ(j["whatsAppServiceUrl"], "http://127.0.0.1:3100");
  EXPECT_TRUE(j["extraAllowedOrigins"].is_array());
  EXPECT_TRUE(j["showLogo"].is_boolean());
}
