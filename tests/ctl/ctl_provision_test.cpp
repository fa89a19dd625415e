// talvexctl save for a fleet: settings from a file, the registration key from standard input or a key file,
// and bad input refused before anything is written.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ctl_rig.h"
#include "models/bridge_settings.h"
#include "services/settings/settings_file.h"
#include "support/files.h"

using talvex::BridgeSettings;
using talvex::BridgeSettingsInit;
using talvex::test::CtlResult;
using talvex::test::CtlSandbox;
using talvex::test::filesUnder;
using talvex::test::readFile;

namespace {

// Succeeds only when the file opens and every byte is accepted, so a short write counts as a
// failure. An older file at the path is truncated. QFile's destructor closes the file on return,
// before the caller starts the child process that reads it.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The bytes the manager writes for the same settings.
QByteArray expectedFile(BridgeSettingsInit init) { return talvex::settingsDocument(BridgeSettings(init)); }

}  // namespace

// Each case writes its input files into a new sandbox, runs one save and compares the whole
// settings file with the bytes settingsDocument produces for the expected values. A difference in
// key order, spacing or a default therefore fails as surely as a wrong value.
TEST(CtlProvision, SettingsFromAFileThenSetThenTheKey) {
  struct Case {
    const char* name;
    QByteArray file;
    QStringList extra;
    // std::nullopt leaves standard input open with no data. The key file case therefore also
    // requires that save finishes without waiting for standard input to end.
    std::optional<QByteArray> stdinBytes;
    bool keyFromFile;
    // Fields a case leaves out keep the defaults of BridgeSettingsInit, so a case names just what
    // its input changes, directly or through a preset.
    BridgeSettingsInit expected;
  };
  // Mixes the forms the line format has to accept: a comment, CR LF endings, a blank line, a
  // repeated key that adds to a list, and a value with its own equals sign. The last line must
  // split at its first '=', giving "Thank you = come again".
  const QByteArray lines =
      "# till 14, Main Street\r\nprinterName=EPSON TM-T20III\r\n\r\nlayoutMode=Roll58\r\n"
      "extraAllowedOrigins=https://pos.shop.example\r\nextraAllowedOrigins=https://back.shop.example\r\n"
      "footerText=Thank you = come again\r\n";
  // Inside the raw string, \n stays two characters, a JSON escape. The parser turns it into the
  // real line break that the expected footer text holds.
  const QByteArray json = R"({"printerName": "XP-80C", "charsPerLine": 42, "showLogo": false,
                              "extraAllowedOrigins": ["https://pos.shop.example"], "footerText": "Line 1\nLine 2"})";
  const QStringList origins{"https://pos.shop.example", "https://back.shop.example"};
  // The line file sets layoutMode=Roll58 but no numbers, yet 32 characters and 384 dots are
  // expected, so the preset has to fill them in for files as well. The last case replaces only
  // printerName by --set; the remaining fields must still come from the file.
  const Case cases[] = {
      {"key=value lines, key on stdin",
       lines,
       {},
       QByteArray("TILL-14-KEY\n"),
       false,
       {.printerName = "EPSON TM-T20III",
        .layoutMode = "Roll58",
        .charsPerLine = 32,
        .printWidthDots = 384,
        .registrationKey = "TILL-14-KEY",
        .extraAllowedOrigins = origins,
        .footerText = "Thank you = come again"}},
      {"json, key file with a byte order mark and CR LF",
       json,
       {"--set", "showBarcode=false"},
       std::nullopt,
       true,
       {.printerName = "XP-80C",
        .charsPerLine = 42,
        .registrationKey = "TILL-15-KEY",
        .extraAllowedOrigins = QStringList{"https://pos.shop.example"},
        .showLogo = false,
        .showBarcode = false,
        .footerText = "Line 1\nLine 2"}},
      {"--set overrides the file",
       lines,
       {"--set", "printerName=POS-80C"},
       QByteArray("  TILL-16-KEY  \r\n"),
       false,
       {.printerName = "POS-80C",
        .layoutMode = "Roll58",
        .charsPerLine = 32,
        .printWidthDots = 384,
        .registrationKey = "TILL-16-KEY",
        .extraAllowedOrigins = origins,
        .footerText = "Thank you = come again"}},
  };
  for (const auto& c : cases) {
    CtlSandbox box;
    const QString from = box.workDir() + "/till.settings";
    const QString keyFile = box.workDir() + "/till.key";
    ASSERT_TRUE(writeFile(from, c.file));
    // Written for every case but passed only when keyFromFile is set. Its key differs from the
    // ones sent on standard input, so reading the wrong source shows up in the saved file. The
    // escape \xBF ends at the T because T is no hex digit; a key starting with A to F would be
    // taken into the escape.
    ASSERT_TRUE(writeFile(keyFile, "\xEF\xBB\xBFTILL-15-KEY\r\n"));
    QStringList args{"save", "--from", from};
    args += c.extra;
    args << (c.keyFromFile ? QStringList{"--key-file", keyFile} : QStringList{"--key-stdin"});
    const CtlResult r = box.runWithInput(args, c.stdinBytes);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err.toStdString();
    EXPECT_EQ(readFile(box.settingsPath()), expectedFile(c.expected)) << c.name;
    // All three keys contain "KEY", so this one substring covers every case.
    EXPECT_FALSE(r.out.contains("KEY")) << c.name << ": the key is never printed";
  }
}

// One refused command line. The name becomes part of the test's name, so it must stay unique and
// made of letters and digits.
struct BadProvision {
  const char* name;
  QByteArray fromFile;  // empty: no --from
  // "@DIR@" here and in the error stands for the temporary input folder, whose path is known only
  // once the test runs.
  QStringList args;
  // An empty QByteArray and std::nullopt differ: the first closes standard input at once, so save
  // reads zero bytes, while the second leaves it open.
  std::optional<QByteArray> stdinBytes;
  const char* error;
};

class CtlProvisionRefuses : public ::testing::TestWithParam<BadProvision> {};

TEST_P(CtlProvisionRefuses, BeforeAnythingIsWritten) {
  const auto& c = GetParam();
  CtlSandbox box;
  QTemporaryDir inputs;  // outside the sandbox's folders, which must stay empty
  const QString from = inputs.filePath("till.settings");
  QStringList args{"save"};
  if (!c.fromFile.isEmpty()) {
    ASSERT_TRUE(writeFile(from, c.fromFile));
    args << "--from" << from;
  }
  // Takes each argument by value because replace() changes the string in place and the parameter
  // is const.
  for (QString a : c.args) args << a.replace("@DIR@", inputs.path());
  const CtlResult r = box.runWithInput(args, c.stdinBytes);
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  EXPECT_EQ(r.out, "");
  // Compares all of standard error, so an extra line or a second message fails too.
  EXPECT_EQ(r.err, QStringLiteral("talvexctl: save: %1\n").arg(QString(c.error).replace("@DIR@", inputs.path())));
  // The rows put "SECRET" in their keys. In FromLineWithoutEquals the broken line itself holds
  // one, which is why the message gives the line number and not the text.
  EXPECT_FALSE(r.err.contains("SECRET")) << "a refused key is never echoed";
  EXPECT_TRUE(filesUnder(box.programData()).isEmpty());
  EXPECT_TRUE(filesUnder(box.workDir()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, CtlProvisionRefuses,
    ::testing::Values(
        BadProvision{"EmptyStdin", {}, {"--key-stdin"}, QByteArray(), "the registration key is empty"},
        BadProvision{"BlankStdin", {}, {"--key-stdin"}, QByteArray(" \r\n\t\n"), "the registration key is empty"},
        BadProvision{"TwoLines",
                     {},
                     {"--key-stdin"},
                     QByteArray("SECRET-1\nSECRET-2\n"),
                     "the registration key must be one line"},
        BadProvision{"ControlCharacter",
                     {},
                     {"--key-stdin"},
                     QByteArray("SECRET\x01KEY"),
                     "the registration key holds a control character"},
        BadProvision{"KeyFileMissing",
                     {},
                     {"--key-file", "@DIR@/none.key"},
                     std::nullopt,
                     "--key-file: cannot read @DIR@/none.key (No such file or directory)"},
        BadProvision{"KeyTwice",
                     "registrationKey=SECRET-A\n",
                     {"--key-stdin"},
                     QByteArray("SECRET-B"),
                     "the registration key is given twice (in --from or --set, and by --key-stdin)"},
        BadProvision{"KeyTwiceBySet",
                     {},
                     {"--set", "registrationKey=SECRET-A", "--key-file", "@DIR@/k"},
                     std::nullopt,
                     "the registration key is given twice (in --from or --set, and by --key-file)"},
        BadProvision{"FromMissing",
                     {},
                     {"--from", "@DIR@/absent.settings"},
                     std::nullopt,
                     "--from: cannot read @DIR@/absent.settings (No such file or directory)"},
        BadProvision{"FromLineWithoutEquals",
                     "printerName=POS\nregistrationKey SECRET\n",
                     {},
                     std::nullopt,
                     "--from: line 2 is not KEY=VALUE"},
        BadProvision{
            "FromUnknownKey", "printerName=POS\nshowQr=true\n", {}, std::nullopt, "unknown settings key 'showQr'"},
        BadProvision{"FromBadValue",
                     "showLogo=yes\n",
                     {"--key-stdin"},
                     QByteArray("SECRET"),
                     "showLogo must be true or false, not 'yes'"},
        BadProvision{"FromBrokenJson",
                     "{\"printerName\": ",
                     {},
                     std::nullopt,
                     "--from: the file starts like JSON but is not one JSON object"},
        BadProvision{"FromJsonObjectValue",
                     R"({"printerName": {"x": 1}})",
                     {},
                     std::nullopt,
                     "--from: printerName must be a text, a whole number or true/false"},
        BadProvision{"FromJsonListForText",
                     R"({"footerText": ["a"]})",
                     {},
                     std::nullopt,
                     "--from: footerText takes one value, not a list"},
        BadProvision{"FromJsonOriginNumber",
                     R"({"extraAllowedOrigins": [1]})",
                     {},
                     std::nullopt,
                     "--from: extraAllowedOrigins must be a list of texts"}),
    [](const ::testing::TestParamInfo<BadProvision>& info) { return std::string(info.param.name); });
