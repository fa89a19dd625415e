// The simulator's own rules: fault specs, receipt checks, the settings file it reads, escaping.
#include <gtest/gtest.h>

#include <map>

#include "faults.h"
#include "preview.h"
#include "sim_state.h"

using namespace talvex::sim;
using nlohmann::json;

// For a valid spec `expected` is the full JSON text, key order included; for an invalid one it is
// only a fragment, so the rest of the message may change freely.
struct SpecCase {
  const char* spec;
  bool valid;
  const char* expected;  // faultToJson of the rule, or a part of the error
};

class FaultSpec : public ::testing::TestWithParam<SpecCase> {};

TEST_P(FaultSpec, ParsesOrExplains) {
  const auto& c = GetParam();
  std::string error;
  const auto rule = parseFaultSpec(c.spec, &error);
  // Stops here on a mismatch, printing the parser's message, so the checks below run only when the
  // outcome is the expected one.
  ASSERT_EQ(rule.has_value(), c.valid) << error;
  if (rule) EXPECT_EQ(faultToJson(*rule).dump(), c.expected);
  else EXPECT_NE(error.find(c.expected), std::string::npos) << error;
}

// A spec is a target, an optional path, a colon and comma-separated fields.
// "any/api/qr:body=non-object" splits into target "any" and path "/api/qr"; a bare flag such as
// stall becomes true, and a missing times becomes -1. A count alone is refused because it does
// nothing, and a charset with a line break because it would add a header to the answer.
INSTANTIATE_TEST_SUITE_P(
    Specs, FaultSpec,
    ::testing::Values(
        SpecCase{"bridge/health:status=503", true, R"({"target":"bridge","path":"/health","status":503,"times":-1})"},
        SpecCase{"daemon:stall", true, R"({"target":"daemon","path":"","stall":true,"times":-1})"},
        SpecCase{"any:latencyMs=2000,times=3", true, R"({"target":"any","path":"","latencyMs":2000,"times":3})"},
        SpecCase{"any/api/qr:body=non-object,charset=utf-16", true,
                 R"({"target":"any","path":"/api/qr","body":"non-object","charset":"utf-16","times":-1})"},
        SpecCase{"any:body=badchunk", true, R"({"target":"any","path":"","body":"badchunk","times":-1})"},
        SpecCase{"bridge/health:body=badchunk-short,times=6", true,
                 R"({"target":"bridge","path":"/health","body":"badchunk-short","times":6})"},
        SpecCase{"bridge:status=700", false, "status must be between 200 and 599"},
        SpecCase{"printer:drop", false, "target must be"}, SpecCase{"bridge", false, "needs TARGET:FIELD"},
        SpecCase{"bridge:explode", false, "unknown fault field 'explode'"},
        SpecCase{"bridge:times=2", false, "does nothing"},
        SpecCase{"bridge:charset=utf-8\r\nX-Evil: 1", false, "plain name"},
        SpecCase{"bridge:body=weird", false, "body must be"}));

// Traces two rules through repeated takes: one matches any request without limit, the other
// matches a single path once.
TEST(FaultTable, CombinesMatchingRulesAndWearsOffCountedOnes) {
  FaultTable table;
  // The specs are known to be valid, so the result is dereferenced directly and no error text is
  // asked for.
  table.add(*parseFaultSpec("any:latencyMs=100", nullptr));
  table.add(*parseFaultSpec("bridge/health:status=500,times=1", nullptr));
  // Both rules match, so the answer merges them: latency 100 from the first and status 500 from
  // the second. This take also uses up the second rule's single count.
  const auto first = table.take(Side::bridge, "/health");
  EXPECT_EQ(first.latencyMs, 100);
  EXPECT_EQ(first.status, 500);
  // The counted rule is spent, so only the latency is left.
  const auto second = table.take(Side::bridge, "/health");
  EXPECT_EQ(second.latencyMs, 100);
  EXPECT_FALSE(second.status.has_value());
  // The status rule is tied to the bridge, so it would not apply here even with its count unspent.
  EXPECT_FALSE(table.take(Side::daemon, "/api/status").status.has_value());
  // Only the change of the number matters, not its value: clearing must be noticeable to whoever
  // remembered the earlier one.
  const auto before = table.generation();
  table.clear();
  EXPECT_NE(table.generation(), before);
  // With an empty table a take gives no delay, although the "any" rule matched this same path
  // before the clear.
  EXPECT_EQ(table.take(Side::daemon, "/api/status").latencyMs, 0);
}

struct ReceiptCase {
  const char* name;
  const char* receipt;
  const char* problem;  // "" = accepted
};

class ReceiptCheck : public ::testing::TestWithParam<ReceiptCase> {};

// Compares the complete message, so a rewording in receiptProblem() has to be made in the table as
// well.
TEST_P(ReceiptCheck, AcceptsWhatABridgeCanPrint) {
  const auto& c = GetParam();
  const auto problem = receiptProblem(json::parse(c.receipt));
  if (!*c.problem) {
    // The streamed text is evaluated only when the expectation fails, that is, when there is a
    // problem to dereference.
    EXPECT_FALSE(problem.has_value()) << *problem;
  } else {
    // Must be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, c.problem);
  }
}

// A valid item as a raw string literal. The compiler joins adjacent literals, so each receipt
// below closes its own literal, names ITEM and opens the next one.
#define ITEM R"({"name":"A","quantity":1,"unitPrice":0.0,"total":0.0})"
// Each rejected receipt breaks one rule, so the expected message cannot come from another check.
// The minimal one shows that zero prices and totals are accepted and that date and cashier may be
// left out. Item positions in messages count from 0.
INSTANTIATE_TEST_SUITE_P(
    Receipts, ReceiptCheck,
    ::testing::Values(
        ReceiptCase{"Minimal", R"({"invoiceNumber":"T-1","items":[)" ITEM R"(],"total":0.0})", ""},
        ReceiptCase{"NotAnObject", R"([1,2])", "the receipt must be a JSON object"},
        ReceiptCase{"NoInvoice", R"({"items":[)" ITEM R"(],"total":0})", "invoiceNumber must be a non-empty string"},
        ReceiptCase{"EmptyItems", R"({"invoiceNumber":"T","items":[],"total":0})", "items must be a non-empty list"},
        ReceiptCase{"ItemWithoutPrice",
                    R"({"invoiceNumber":"T","items":[{"name":"A","quantity":1,"total":0}],"total":0})",
                    "items[0].unitPrice must be a number"},
        ReceiptCase{"TotalAsText", R"({"invoiceNumber":"T","items":[)" ITEM R"(],"total":"0"})",
                    "total must be a number"},
        ReceiptCase{"BadDate", R"({"invoiceNumber":"T","date":"14/12/2026","items":[)" ITEM R"(],"total":0})",
                    "date must look like YYYY-MM-DD"},
        ReceiptCase{"CashierNumber", R"({"invoiceNumber":"T","cashier":7,"items":[)" ITEM R"(],"total":0})",
                    "cashier must be a string"}),
    [](const ::testing::TestParamInfo<ReceiptCase>& info) { return std::string(info.param.name); });

// Spaces, dashes and a leading plus do not count as digits: "+960 7771234" has 10 and passes,
// "+960" has 3 and fails, and the last number has 16, one too many. Letters, a semicolon or a plus
// after the first digit are refused whatever the count.
TEST(PhoneCheck, NeedsSevenToFifteenDigits) {
  EXPECT_TRUE(isValidPhone("+960 7771234"));
  EXPECT_TRUE(isValidPhone("960-777-1234"));
  EXPECT_FALSE(isValidPhone("+960"));
  EXPECT_FALSE(isValidPhone("7771234; rm"));
  EXPECT_FALSE(isValidPhone("12+34567890"));
  EXPECT_FALSE(isValidPhone("1234567890123456"));
}

TEST(SettingsFile, CandidatesFollowTheWritersOrder) {
  // The lookup captures this map by reference, so the changes further down take effect without
  // building a new lookup.
  std::map<std::string, std::string> vars{{"ProgramData", "/pd"}, {"HOME", "/home/op"}};
  SettingsLookup lookup{[&](const std::string& n) -> std::optional<std::string> {
                          const auto it = vars.find(n);
                          return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
                        },
                        "/opt/talvex", "/srv/work"};
  EXPECT_EQ(settingsCandidates(lookup),
            (std::vector<std::string>{"/pd/TALVEX Terminal Bridge/appsettings.terminal.json",
                                      "/opt/talvex/appsettings.terminal.json", "/srv/work/appsettings.terminal.json"}));
  // Without ProgramData the first candidate falls back to .local/share under HOME. XDG_DATA_HOME,
  // once set, wins over HOME even though HOME is still there.
  vars.erase("ProgramData");
  EXPECT_EQ(settingsCandidates(lookup)[0], "/home/op/.local/share/TALVEX Terminal Bridge/appsettings.terminal.json");
  vars["XDG_DATA_HOME"] = "/data";
  EXPECT_EQ(settingsCandidates(lookup)[0], "/data/TALVEX Terminal Bridge/appsettings.terminal.json");
}

// Bad values are handled one by one: a wrong type in one field must not discard its valid
// neighbours, so the 384 dots, the hidden barcode and the NONE mode are all kept.
TEST(SettingsFile, UnusableValuesKeepTheirDefaultsAndAreNoted) {
  std::vector<std::string> notes;
  const auto layout = layoutFromSettingsJson(json::parse(R"({
      "Printing": {"CharsPerLine": "wide", "PrintWidthDots": 384},
      "ReceiptLayout": {"ShowLogo": "no", "ShowBarcode": false, "FooterText": 5, "DiscountDisplay": "NONE"},
      "WhatsApp": 3})"),
                                             &notes);
  EXPECT_EQ(layout.charsPerLine, 48);
  EXPECT_EQ(layout.printWidthDots, 384);
  EXPECT_TRUE(layout.showLogo);
  EXPECT_FALSE(layout.showBarcode);
  EXPECT_EQ(layout.footerText, "Thank you for shopping with us!");
  EXPECT_EQ(layout.discountDisplay, "NONE");
  // One note each for the text in CharsPerLine, the text in ShowLogo and the number in FooterText;
  // the number under WhatsApp adds none.
  EXPECT_EQ(notes.size(), 3u);

  // Cleared so that the next count belongs to the second call alone. A root that is not an object
  // gives a single note and no exception.
  notes.clear();
  layoutFromSettingsJson(json::array(), &notes);
  EXPECT_EQ(notes.size(), 1u);
}

// Puts markup into the settings footer and into three receipt fields: invoice number, cashier and
// item name.
TEST(ReceiptPage, EscapesEverythingThatCameFromOutside) {
  ReceiptLayout layout;
  layout.footerText = "</div><script>alert(1)</script>";
  auto receipt = json::parse(R"({"invoiceNumber":"<b>INV</b>","cashier":"A&B","items":[
      {"name":"<img src=x onerror=alert(1)>","quantity":1,"unitPrice":1.5,"total":1.5}],"total":1.5})");
  const std::string html = renderReceiptHtml(receipt, layout, false);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("<b>INV"), std::string::npos);
  // The escaped forms must be present too, since a page that simply dropped the text would pass
  // the checks above.
  EXPECT_NE(html.find("&lt;/div&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(html.find("A&amp;B"), std::string::npos);
}

TEST(ReceiptPage, DiscountDisplayPicksWhereDiscountsShow) {
  const auto receipt = sampleReceipt();
  // Only the discount mode varies between renders; the receipt and the other layout fields stay
  // the same, so any difference comes from the mode.
  const auto render = [&](const char* mode) {
    ReceiptLayout layout;
    layout.discountDisplay = mode;
    return renderReceiptHtml(receipt, layout, true);
  };
  // Counts occurrences by searching again from one character past each hit, so the loop ends when
  // nothing more is found.
  const auto count = [](const std::string& html, const std::string& part) {
    std::size_t n = 0;
    for (auto at = html.find(part); at != std::string::npos; at = html.find(part, at + 1)) ++n;
    return n;
  };
  // The search is case-sensitive: it looks for the printed label, and lower-case names such as
  // item-discount do not count.
  EXPECT_EQ(count(render("NONE"), "Discount"), 0u);
  EXPECT_EQ(count(render("SUMMARY"), "id=\"discount-summary\""), 1u);
  // Two, because two items of the sample receipt carry a discount.
  EXPECT_EQ(count(render("ITEM_LINE"), "class=\"row item-discount\""), 2u);
  EXPECT_EQ(count(render("ITEM_LINE"), "id=\"discount-summary\""), 0u);
  // 5.00 of 118.50 is 4.2 %.
  EXPECT_NE(render("PERCENTAGE").find("Discount (4.2%)"), std::string::npos);
}
