// The argument rules every plug-in back end (Qt and Win32) answers with: one reader per kind, one text each.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin_support.h"

namespace pl = talvex::plugins;

namespace {

// Runs a table of JSON argument strings through parseArguments and then through the one reader
// each case names, and compares the failure text with the expected one. failureOf turns a thrown
// BadArguments into a string, so acceptance and refusal can be compared as a single optional
// value. A separate test covers the inputs that stand for no arguments at all.
struct ArgumentCase {
  const char* name;
  const char* args;
  const char* reader;                  // size, position, argb, flag, text
  std::optional<std::string> failure;  // the text after "bad arguments: "; nullopt = accepted
};

// Only BadArguments is caught, so any other exception fails the test instead of passing as a
// refusal. A new reader kind needs its own branch here: a name that matches none reads nothing and
// yields nullopt.
std::optional<std::string> failureOf(const ArgumentCase& c) {
  try {
    // Parsing sits inside the try because "{" and "[1]" are refused here, before a reader runs.
    const pl::json args = pl::parseArguments(c.args);
    const std::string reader = c.reader;
    if (reader == "size") pl::pixelSize(args, "width");
    if (reader == "position") pl::pixelPosition(args, "x");
    if (reader == "argb") pl::unsignedInt32(args, "argb");
    if (reader == "flag") pl::boolean(args, "skip");
    if (reader == "text") pl::text(args, "title");
    return std::nullopt;
  } catch (const pl::BadArguments& e) {
    return std::string(e.what());
  }
}

class PluginArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(PluginArguments, OneRuleAndOneTextPerKind) { EXPECT_EQ(failureOf(GetParam()), GetParam().failure); }

INSTANTIATE_TEST_SUITE_P(
    Readers, PluginArguments,
    ::testing::Values(
        ArgumentCase{"NullMeansNone", "null", "flag", "skip must be true or false"},
        ArgumentCase{"Malformed", "{", "size", "not a JSON object"},
        ArgumentCase{"NotAnObject", "[1]", "size", "not a JSON object"},
        ArgumentCase{"SizeMissing", "{}", "size", "width must be a finite number"},
        ArgumentCase{"SizeAsText", R"({"width":"wide"})", "size", "width must be a finite number"},
        ArgumentCase{"SizeNegative", R"({"width":-5})", "size", "width must not be negative"},
        ArgumentCase{"SizeHuge", R"({"width":1e9})", "size", "width is out of range"},
        ArgumentCase{"SizeFraction", R"({"width":980.5})", "size", std::nullopt},
        ArgumentCase{"PositionNegative", R"({"x":-40})", "position", std::nullopt},
        ArgumentCase{"PositionHuge", R"({"x":-2e6})", "position", "x is out of range"},
        ArgumentCase{"ArgbTop", R"({"argb":4294967295})", "argb", std::nullopt},
        ArgumentCase{"ArgbWholeFloat", R"({"argb":255.0})", "argb", std::nullopt},
        ArgumentCase{"ArgbFraction", R"({"argb":1.5})", "argb", "argb must be an integer from 0 to 4294967295"},
        ArgumentCase{"ArgbNegative", R"({"argb":-1})", "argb", "argb must be an integer from 0 to 4294967295"},
        ArgumentCase{"ArgbTooBig", R"({"argb":4294967296})", "argb", "argb must be an integer from 0 to 4294967295"},
        ArgumentCase{"FlagAsNumber", R"({"skip":1})", "flag", "skip must be true or false"},
        ArgumentCase{"TextAsNumber", R"({"title":1})", "text", "title must be a string"},
        ArgumentCase{"TextEmpty", R"({"title":""})", "text", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginArguments, EmptyArgumentsCountAsNone) {
  // The cast gives all four elements the type const char*; a bare nullptr would break the
  // deduction of the list's type.
  for (const char* none : {static_cast<const char*>(nullptr), "", "null", " null "}) {
    EXPECT_EQ(pl::parseArguments(none), pl::json::object()) << (none ? none : "NULL");
  }
}

}  // namespace
