// talvexctl save: the byte-exact settings file, and bad input refused with nothing written.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

#include "ctl_rig.h"
#include "models/bridge_settings.h"

using talvex::BridgeSettings;
using talvex::test::CtlResult;
using talvex::test::CtlSandbox;

namespace {

// Checks what a save leaves on disk: the exact bytes after good input, and nothing at all after
// bad input. writtenFile takes the path from the program's own output and accepts it only at the
// expected place, then readAll fetches the bytes to compare. For refusals, filesUnder scans both
// the settings root and the working directory. Refused input exits 2, while a failed write of good
// input exits 1.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Folders and hidden entries count as well, so even an empty folder left behind by a refused save
// is noticed. A directory that does not exist gives an empty list.
QStringList filesUnder(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// The path from "File: ..." once checked to be the ProgramData candidate.
QString writtenFile(const CtlSandbox& box, const CtlResult& r) {
  const QStringList lines = r.out.split('\n');
  // Two lines that each end in a newline split into three parts, the last one empty. Any other
  // shape gives an empty path, which the callers treat as a failure.
  if (lines.size() != 3 || !lines[1].startsWith("File: ")) return {};
  // "File: " is six characters long, so the path starts at index 6.
  const QString path = lines[1].mid(6);
  return path == box.programData() + "/TALVEX Terminal Bridge/appsettings.terminal.json" ? path : QString();
}

}  // namespace

TEST(CtlSave, WritesTheByteExactFileFromDefaultsWithTheGivenFields) {
  CtlSandbox box;
  // Taken from the program's own list, so the test follows that list when it changes.
  const QString systemOrigin = BridgeSettings::defaultAllowedOrigins().first();
  const auto r = box.run({"save", "--set", "driverMode=EscPos", "--set=charsPerLine=32", "--set", "showLogo=false",
                          "--set", "showLineNumbers=true", "--set", "discountDisplay=ITEM_LINE", "--set",
                          "registrationKey=TEST-KEY=1", "--set", "extraAllowedOrigins= http://a.example ", "--set",
                          "extraAllowedOrigins=https://B.example/", "--set", "extraAllowedOrigins=http://a.example",
                          "--set", "extraAllowedOrigins=" + systemOrigin, "--set", "extraAllowedOrigins=", "--set",
                          QString::fromUtf8("footerText=Say \"hi\"\nMal\xC3\xA9\t\xE2\x9C\x93\x01\\end")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("✅ Settings saved successfully to application configuration!\n")));
  const QString path = writtenFile(box, r);
  ASSERT_FALSE(path.isEmpty()) << r.out.toStdString();

  const QByteArray expected =
      "{\n"
      "  \"Printing\": {\n"
      "    \"PrinterName\": \"\",\n"
      "    \"DriverMode\": \"EscPos\",\n"
      "    \"LayoutMode\": \"Auto\",\n"
      "    \"CharsPerLine\": 32,\n"
      "    \"PrintWidthDots\": 576,\n"
      "    \"LineSpacingDots\": 30\n"
      "  },\n"
      "  \"WhatsApp\": {\n"
      "    \"ServiceUrl\": \"http://127.0.0.1:3100\"\n"
      "  },\n"
      "  \"TerminalSecurity\": {\n"
      "    \"RegistrationKey\": \"TEST-KEY=1\",\n"
      "    \"ExtraAllowedOrigins\": [\n"
      "      \"http://a.example\",\n"
      "      \"https://B.example/\"\n"
      "    ]\n"
      "  },\n"
      "  \"ReceiptLayout\": {\n"
      "    \"ShowLogo\": false,\n"
      "    \"ShowBranchName\": true,\n"
      "    \"ShowBranchAddress\": true,\n"
      "    \"ShowBranchPhone\": true,\n"
      "    \"ShowBarcode\": true,\n"
      "    \"ShowSalesman\": true,\n"
      "    \"ShowCashier\": true,\n"
      "    \"ShowWalkInCustomer\": true,\n"
      "    \"ShowLineNumbers\": true,\n"
      "    \"CompactLineSpacing\": false,\n"
      "    \"DiscountDisplay\": \"ITEM_LINE\",\n"
      "    \"FooterText\": \"Say \\\"hi\\\"\\nMal\xC3\xA9\\t\xE2\x9C\x93\\u0001\\\\end\"\n"
      "  }\n"
      "}";
  EXPECT_EQ(readAll(path), expected);
}

TEST(CtlSave, DefaultsReplaceAnOlderFileWhole) {
  CtlSandbox box;
  const auto first = box.run({"save", "--set", "footerText=old"});
  ASSERT_EQ(first.exitCode, 0);
  const QString path = writtenFile(box, first);
  ASSERT_FALSE(path.isEmpty());
  // Overwrites the saved file with valid JSON that holds an unknown section, to see whether the
  // next save merges or replaces.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"Extra\": {\"Keep\": 1}}");
  f.close();

  const auto second = box.run({"save"});
  ASSERT_EQ(second.exitCode, 0);
  const QByteArray text = readAll(path);
  // The unknown section is gone and the footer is back at its default, so nothing from the older
  // file was carried over.
  EXPECT_FALSE(text.contains("\"Keep\""));
  // An empty list stays on one line, unlike a filled one, which takes a line per entry.
  EXPECT_TRUE(text.contains("\"ExtraAllowedOrigins\": []"));
  EXPECT_TRUE(text.endsWith("\"FooterText\": \"Thank you for shopping with us!\"\n  }\n}"));
}

// Each entry of sets is passed behind its own --set. The error is the part after "talvexctl: save:
// ", and the name becomes the test's suffix.
struct BadSet {
  const char* name;
  QStringList sets;
  const char* error;
};

class CtlSaveRefuses : public ::testing::TestWithParam<BadSet> {};

TEST_P(CtlSaveRefuses, WithOneLineAndNothingWritten) {
  const auto& c = GetParam();
  CtlSandbox box;
  // A valid field comes first, so the refusal must also discard what was already accepted.
  QStringList args{"save", "--set", "footerText=fine"};
  for (const auto& s : c.sets) args << "--set" << s;
  const auto r = box.run(args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  // Unlike a usage error, a refused value gets no second line pointing to --help.
  EXPECT_EQ(r.err, QStringLiteral("talvexctl: save: %1\n").arg(QString::fromUtf8(c.error)));
  // Not even a log folder may appear under ProgramData, so the refusal has to come before anything
  // is written there.
  EXPECT_TRUE(filesUnder(box.programData()).isEmpty());
  // The program runs with this as its current directory, so a file written to a relative path
  // would show up here.
  EXPECT_TRUE(filesUnder(box.workDir()).isEmpty());
}

// Keys and choices are case-sensitive: ShowLogo and escpos are refused. 0x20 is not read as 32,
// and 9223372036854775808 is one above the largest signed 64-bit value, so it must be refused
// rather than wrapped or clamped. The last case puts a second valid field before the bad one.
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
        BadSet{"IntHex", {"charsPerLine=0x20"}, "charsPerLine must be a whole number greater than 0, not '0x20'"},
        BadSet{"IntTooBig", {"charsPerLine=9223372036854775808"},
               "charsPerLine must be a whole number greater than 0, not '9223372036854775808'"},
        BadSet{"Choice", {"driverMode=escpos"}, "driverMode must be one of Auto, EscPos, WindowsDriver, DotMatrix, not 'escpos'"},
        BadSet{"FixedKey", {"lineSpacingDots=24"}, "lineSpacingDots is fixed and cannot be set"},
        BadSet{"SystemOrigins", {"allowedOrigins=https://x"}, "allowedOrigins is fixed and cannot be set"},
        BadSet{"LaterBadAfterGood", {"showLogo=false", "discountDisplay=ALL"},
               "discountDisplay must be one of NONE, SUMMARY, ITEM_LINE, PERCENTAGE, not 'ALL'"}),
    [](const ::testing::TestParamInfo<BadSet>& info) { return std::string(info.param.name); });

TEST(CtlSave, AnUnwritableSettingsFolderFailsWithExitOne) {
  CtlSandbox box;
  // Folders cannot be created under /proc, even by root, so the write fails whichever user runs
  // the tests.
  box.env.insert("ProgramData", "/proc/talvex-no-such-folder");
  const auto r = box.run({"save"});
  // The input was valid and the work failed, hence 1 instead of the 2 used for bad input.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, QStringLiteral("⚠️ The settings file could not be written; permissions required to persist file.\n"));
  EXPECT_TRUE(filesUnder(box.workDir()).isEmpty()) << "no other candidate is tried";
}
