// talvexctl save: the byte-exact settings file, and bad input refused with nothing written.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "ctl_rig.h"
#include "models/bridge_settings.h"
#include "support/domain_cases.h"
#include "support/files.h"

using talvex::BridgeSettings;
using talvex::test::CtlResult;
using talvex::test::CtlSandbox;
using talvex::test::filesUnder;
using talvex::test::readFile;

namespace {

// The path from "File: ..." once checked to be the ProgramData candidate.
QString writtenFile(const CtlSandbox& box, const CtlResult& r) {
  // Two printed lines, each ending in a line break, split into three parts, the last one empty.
  // Any extra or missing line therefore gives an empty path.
  const QStringList lines = r.out.split('\n');
  if (lines.size() != 3 || !lines[1].startsWith("File: ")) return {};
  // Skips the six characters of "File: ".
  const QString path = lines[1].mid(6);
  return path == box.settingsPath() ? path : QString();
}

}  // namespace

// Runs through both spellings, "--set KEY=VALUE" and "--set=KEY=VALUE", and a key value that holds
// an equals sign. The origins come with outer spaces, a capital letter and trailing slash, a
// repeat, a built-in origin and an empty value. The footer needs JSON escaping for quotes, line
// break, tab, control character and backslash, and has characters beyond ASCII.
TEST(CtlSave, WritesTheByteExactFileFromDefaultsWithTheGivenFields) {
  CtlSandbox box;
  // Read from the model, so the argument below remains a built-in origin if the default list
  // changes.
  const QString systemOrigin = BridgeSettings::defaultAllowedOrigins().first();
  const auto r = box.run({"save",
                          "--set",
                          "driverMode=EscPos",
                          "--set=charsPerLine=32",
                          "--set",
                          "showLogo=false",
                          "--set",
                          "showLineNumbers=true",
                          "--set",
                          "discountDisplay=ITEM_LINE",
                          "--set",
                          "registrationKey=TEST-KEY=1",
                          "--set",
                          "extraAllowedOrigins= http://a.example ",
                          "--set",
                          "extraAllowedOrigins=https://B.example/",
                          "--set",
                          "extraAllowedOrigins=http://a.example",
                          "--set",
                          "extraAllowedOrigins=" + systemOrigin,
                          "--set",
                          "extraAllowedOrigins=",
                          "--set",
                          QString::fromUtf8("footerText=Say \"hi\"\nMal\xC3\xA9\t\xE2\x9C\x93\x01\\end")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("✅ Settings saved successfully to application configuration!\n")));
  const QString path = writtenFile(box, r);
  ASSERT_FALSE(path.isEmpty()) << r.out.toStdString();

  const QByteArray expected = talvex::test::dataFile("settings/ctl-save-fields.json");

  EXPECT_EQ(readFile(path), expected);
}

// Plants a file with a foreign section between two saves. The second save must write a whole new
// document and not merge into the one it finds.
TEST(CtlSave, DefaultsReplaceAnOlderFileWhole) {
  CtlSandbox box;
  const auto first = box.run({"save", "--set", "footerText=old"});
  ASSERT_EQ(first.exitCode, 0);
  const QString path = writtenFile(box, first);
  ASSERT_FALSE(path.isEmpty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"Extra\": {\"Keep\": 1}}");
  // Closing flushes the text to disk before the next child process runs.
  f.close();

  const auto second = box.run({"save"});
  ASSERT_EQ(second.exitCode, 0);
  const QByteArray text = readFile(path);
  EXPECT_FALSE(text.contains("\"Keep\""));
  EXPECT_TRUE(text.contains("\"ExtraAllowedOrigins\": []"));
  // The end of the file is pinned as well: no line break follows the last brace.
  EXPECT_TRUE(text.endsWith("\"FooterText\": \"Thank you for shopping with us!\"\n  }\n}"));
}

// One refused save. Every entry of sets gets its own --set, and the name becomes part of the
// test's name.
struct BadSet {
  const char* name;
  QStringList sets;
  const char* error;
};

class CtlSaveRefuses : public ::testing::TestWithParam<BadSet> {};

TEST_P(CtlSaveRefuses, WithOneLineAndNothingWritten) {
  const auto& c = GetParam();
  CtlSandbox box;
  // A valid field always comes first, so the refusal happens after something good has been given.
  // A save that wrote fields as it went would leave a file behind.
  QStringList args{"save", "--set", "footerText=fine"};
  for (const auto& s : c.sets) args << "--set" << s;
  const auto r = box.run(args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, QStringLiteral("talvexctl: save: %1\n").arg(QString::fromUtf8(c.error)));
  EXPECT_TRUE(filesUnder(box.programData()).isEmpty());
  EXPECT_TRUE(filesUnder(box.workDir()).isEmpty());
}

// Keys and choices are case-sensitive: ShowLogo, True and escpos are all refused.
// 9223372036854775808 is one more than the largest signed 64-bit number, so it must be refused and
// not wrap to a negative value.
INSTANTIATE_TEST_SUITE_P(
    BadInput, CtlSaveRefuses,
    ::testing::Values(
        BadSet{"UnknownKey", {"showQrCode=true"}, "unknown settings key 'showQrCode'"},
        BadSet{"PascalCaseKey", {"ShowLogo=false"}, "unknown settings key 'ShowLogo'"},
        BadSet{"NoEquals", {"showLogo"}, "--set needs KEY=VALUE, got 'showLogo'"},
        BadSet{"FlagWord", {"showLogo=no"}, "showLogo must be true or false, not 'no'"},
        BadSet{"FlagCase", {"showBarcode=True"}, "showBarcode must be true or false, not 'True'"},
        BadSet{"IntText", {"charsPerLine=4 8"}, "charsPerLine must be a whole number greater than 0, not '4 8'"},
        BadSet{"IntZero", {"printWidthDots=0"}, "printWidthDots must be a whole number greater than 0, not '0'"},
        BadSet{"IntNegative", {"charsPerLine=-32"}, "charsPerLine must be a whole number greater than 0, not '-32'"},
        BadSet{
            "IntHexWithoutDigits", {"charsPerLine=0x"}, "charsPerLine must be a whole number greater than 0, not '0x'"},
        BadSet{"IntTooBig",
               {"charsPerLine=9223372036854775808"},
               "charsPerLine must be a whole number greater than 0, not '9223372036854775808'"},
        BadSet{"Choice",
               {"driverMode=escpos"},
               "driverMode must be one of Auto, EscPos, WindowsDriver, DotMatrix, not 'escpos'"},
        BadSet{"FixedKey", {"lineSpacingDots=24"}, "lineSpacingDots is fixed and cannot be set"},
        BadSet{"SystemOrigins", {"allowedOrigins=https://x"}, "allowedOrigins is fixed and cannot be set"},
        BadSet{"LaterBadAfterGood",
               {"showLogo=false", "discountDisplay=ALL"},
               "discountDisplay must be one of NONE, SUMMARY, ITEM_LINE, PERCENTAGE, not 'ALL'"}),
    [](const ::testing::TestParamInfo<BadSet>& info) { return std::string(info.param.name); });

TEST(CtlSave, AnUnwritableSettingsFolderFailsWithExitOne) {
  CtlSandbox box;
  // Folders cannot be created under /proc, not even by root, so this fails the same way for every
  // user. box.programData() still returns the temporary folder, which the child no longer uses.
  box.env.insert("ProgramData", "/proc/talvex-no-such-folder");
  const auto r = box.run({"save"});
  // Exit code 1 marks a failure while writing; bad input exits with 2.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            QStringLiteral("⚠️ The settings file could not be written; permissions required to persist file.\n"));
  EXPECT_TRUE(filesUnder(box.workDir()).isEmpty()) << "no other candidate is tried";
}

// The page's rules, case by case: what the printer page stores when typed, save stores too.
TEST(CtlSave, NumbersFollowThePrinterPagesRule) {
  // Every row runs for both number keys, each time in a new sandbox, so a file from an earlier row
  // cannot satisfy a later one.
  for (const auto& row : talvex::test::kNumberCases) {
    for (const char* key : {"charsPerLine", "printWidthDots"}) {
      SCOPED_TRACE(std::string(key) + "=\"" + row.text + "\"");
      CtlSandbox box;
      const auto r = box.run({"save", "--set", QString::fromLatin1(key) + '=' + QString::fromUtf8(row.text)});
      // An empty stored value marks text the rule refuses. Such a row ends here, as there is no
      // file to read.
      if (!row.stored) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(filesUnder(box.programData()).isEmpty());
        continue;
      }
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      // Wrapping the literal in std::string compares the text; comparing two const char pointers
      // would compare addresses.
      const QString fileKey = key == std::string("charsPerLine") ? "CharsPerLine" : "PrintWidthDots";
      // The comma in the pattern ends the number, so an expected 32 does not match a stored 320.
      EXPECT_TRUE(
          readFile(writtenFile(box, r)).contains(QStringLiteral("\"%1\": %2,").arg(fileKey).arg(*row.stored).toUtf8()));
    }
  }
}

namespace {

struct Geometry {
  int64_t chars, dots;
};

// Reads the two numbers back from the file save reported. Parsing runs with exceptions off, so
// broken JSON gives -1 for both and the caller's comparison fails instead of the test aborting.
Geometry savedGeometry(const CtlSandbox& box, const CtlResult& r) {
  const auto doc = nlohmann::json::parse(readFile(writtenFile(box, r)).toStdString(), nullptr, false);
  if (doc.is_discarded()) return {-1, -1};
  return {doc["Printing"]["CharsPerLine"].get<int64_t>(), doc["Printing"]["PrintWidthDots"].get<int64_t>()};
}

}  // namespace

// Fields apply in the order given, so both directions are checked: a preset after numbers replaces
// them, and a number after a preset replaces just that number.
TEST(CtlSave, APaperPresetStoresItsGeometryAsThePageDoes) {
  for (const auto& row : talvex::test::kPresetCases) {
    SCOPED_TRACE(row.value);
    CtlSandbox box;
    // Numbers given first are replaced by the preset's, as choosing the preset on the page replaces them.
    const auto r = box.run({"save", "--set", "charsPerLine=7", "--set", "printWidthDots=9", "--set",
                            QStringLiteral("layoutMode=") + row.value});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Geometry g = savedGeometry(box, r);
    EXPECT_EQ(g.chars, row.chars);
    EXPECT_EQ(g.dots, row.dots);
  }
  // A number given after the preset wins, as typing after choosing one does.
  CtlSandbox box;
  const auto r = box.run({"save", "--set", "layoutMode=Roll58", "--set", "charsPerLine=42"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const Geometry g = savedGeometry(box, r);
  EXPECT_EQ(g.chars, 42);
  // Only the character count was given after Roll58, so the width keeps the preset's 384 dots.
  EXPECT_EQ(g.dots, 384);
  // The layout mode keeps its name although 42 is no longer the preset's own character count.
  EXPECT_TRUE(readFile(writtenFile(box, r)).contains("\"LayoutMode\": \"Roll58\""));
}
