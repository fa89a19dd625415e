/*
 * Checks how the two status models are built: by named constructors for known outcomes, by default
 * construction before any answer, and for WhatsApp from the JSON its daemon returns. The table of
 * small JSON bodies fixes the rules for missing, null and wrongly typed fields. The last two tests
 * cover structured values, which are turned into text, and very deep nesting. No network or
 * service is involved.
 */
#include <gtest/gtest.h>

#include "models/service_status.h"

using nlohmann::json;
using talvex::BridgeServiceStatus;
using talvex::WhatsAppServiceStatus;

TEST(BridgeServiceStatus, NamedConstructors) {
  const auto on = BridgeServiceStatus::online("2.0", "POS-80C", 7);
  EXPECT_TRUE(on.isOnline);
  EXPECT_EQ(on.latencyMs, 7);
  EXPECT_FALSE(on.error.has_value());

  const auto off = BridgeServiceStatus::offline("HTTP 500");
  EXPECT_FALSE(off.isOnline);
  EXPECT_EQ(off.version, "");
  EXPECT_EQ(off.defaultPrinter, "");
  EXPECT_EQ(off.latencyMs, 0);
  EXPECT_EQ(off.error, "HTTP 500");

  // A status that was never asked for is offline without an error, which sets it apart from a
  // failed query.
  const BridgeServiceStatus initial;
  EXPECT_FALSE(initial.isOnline);
  EXPECT_FALSE(initial.error.has_value());
}

// One JSON body and the fields it must yield. An empty optional means the field has to be absent,
// not an empty string. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct FromJsonCase {
  const char* name;
  const char* body;
  bool isReady;
  const char* status;
  std::optional<QString> phone;
  std::optional<QString> qr;
  std::optional<QString> error;
};

class WhatsAppFromJson : public ::testing::TestWithParam<FromJsonCase> {};

TEST_P(WhatsAppFromJson, AppliesTheRules) {
  const auto& c = GetParam();
  const auto s = WhatsAppServiceStatus::fromJson(json::parse(c.body));
  // Having an answer at all makes the daemon online, even when the body is an empty object.
  EXPECT_TRUE(s.isOnline);
  EXPECT_EQ(s.isReady, c.isReady);
  EXPECT_EQ(s.status, QString::fromUtf8(c.status));
  EXPECT_EQ(s.phone, c.phone);
  EXPECT_EQ(s.qr, c.qr);
  EXPECT_EQ(s.error, c.error);
}

// A missing or null status becomes DISCONNECTED and other values are put in upper case. Ready
// follows from READY, AUTHENTICATED or a flag that is a real JSON true. The text "true" does not
// count, and a false flag does not overrule READY. Numbers become their text, so 12.5 gives
// "12.5", and an error does not cancel readiness.
INSTANTIATE_TEST_SUITE_P(
    Rules, WhatsAppFromJson,
    ::testing::Values(
        FromJsonCase{"empty", "{}", false, "DISCONNECTED", {}, {}, {}},
        FromJsonCase{
            "nulls", R"({"status":null,"phone":null,"qr":null,"error":null})", false, "DISCONNECTED", {}, {}, {}},
        FromJsonCase{"lowerReady", R"({"status":"ready"})", true, "READY", {}, {}, {}},
        FromJsonCase{"lowerAuthenticated", R"({"status":"authenticated"})", true, "AUTHENTICATED", {}, {}, {}},
        FromJsonCase{"flagWithOtherStatus", R"({"isReady":true,"status":"pairing"})", true, "PAIRING", {}, {}, {}},
        FromJsonCase{"flagAsText", R"({"isReady":"true"})", false, "DISCONNECTED", {}, {}, {}},
        FromJsonCase{"flagFalseButReady", R"({"isReady":false,"status":"READY"})", true, "READY", {}, {}, {}},
        FromJsonCase{"numericPhone", R"({"phone":9607999999})", false, "DISCONNECTED", QString("9607999999"), {}, {}},
        FromJsonCase{"realPhone", R"({"phone":12.5})", false, "DISCONNECTED", QString("12.5"), {}, {}},
        FromJsonCase{"numericStatus", R"({"status":42})", false, "42", {}, {}, {}},
        FromJsonCase{"boolStatus", R"({"status":true})", false, "TRUE", {}, {}, {}},
        FromJsonCase{"errorWithReady", R"({"status":"READY","error":"late","qr":"abc","phone":"+960"})", true, "READY",
                     QString("+960"), QString("abc"), QString("late")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhatsAppServiceStatus, OfflineAndInitial) {
  const auto off = WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100");
  EXPECT_FALSE(off.isOnline);
  EXPECT_FALSE(off.isReady);
  EXPECT_EQ(off.status, "DISCONNECTED");
  EXPECT_EQ(off.error, "Cannot connect to daemon on port 3100");
  // Called without a message, offline leaves the error unset instead of storing an empty text.
  EXPECT_FALSE(WhatsAppServiceStatus::offline().error.has_value());
  const WhatsAppServiceStatus initial;
  EXPECT_EQ(initial.status, "DISCONNECTED");
  EXPECT_FALSE(initial.isOnline);
}

TEST(WhatsAppFromJson, StructuredValuesBecomeCompactJsonText) {
  const auto s = WhatsAppServiceStatus::fromJson(
      json::parse(R"({"status":[1,"a",{"k":null,"b":[true,2.5]}],"error":{"code":7,"msg":"\u00e9\n"},"phone":[]})"));
  // The whole serialised status is put in upper case, keys and literals included, so null turns
  // into NULL. The keys come out sorted, b before k, because the JSON library keeps objects in key
  // order.
  EXPECT_EQ(s.status, QString::fromUtf8(R"([1,"A",{"B":[TRUE,2.5],"K":NULL}])"));
  // The error keeps its case. The escaped é becomes the character itself, while the line break
  // stays escaped as the two characters \n.
  EXPECT_EQ(s.error, QString::fromUtf8("{\"code\":7,\"msg\":\"\u00e9\\n\"}"));
  EXPECT_EQ(s.phone, "[]");
}

TEST(WhatsAppFromJson, DeeplyNestedAnswerDoesNotExhaustTheStack) {
  // A few hundred kilobytes of nesting from a misbehaving daemon once overflowed the stack.
  constexpr size_t depth = 500000;
  // Half a million opening and as many closing brackets, one valid value of about a megabyte.
  // Parsing it, turning it into text and destroying it must all manage without one stack frame per
  // level.
  const std::string body = R"({"status":"ready","error":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  const auto s = WhatsAppServiceStatus::fromJson(json::parse(body));
  EXPECT_TRUE(s.isReady);
  ASSERT_TRUE(s.error.has_value());
  // Compact output adds no spaces, so the text is as long as the input: 2 × 500000 = 1000000
  // characters.
  EXPECT_EQ(s.error->size(), qsizetype(2 * depth));
  EXPECT_TRUE(s.error->startsWith("[[[") && s.error->endsWith("]]]"));
}
