// talvexctl's command line: help, version, option forms and usage errors.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "ctl_rig.h"

using talvex::test::CtlSandbox;

// Checks what talvexctl prints and returns for command lines that end in text instead of a
// command's work. Each test builds its own sandbox, hands the arguments to run() and compares the
// exit code and the output streams. Version and help go to standard output with exit code 0; a
// usage error leaves that stream empty, writes to the error stream and exits with 2. The last two
// suites are parameterised, so a further command or misuse is a new row in their tables.
TEST(CtlCommandLine, VersionIsPrintedAloneWhereverTheFlagStands) {
  CtlSandbox box;
  for (const QStringList& args : {QStringList{"--version"}, QStringList{"status", "--version"}}) {
    const auto r = box.run(args);
    EXPECT_EQ(r.exitCode, 0);
    // With its build number, as the version block has it.
    EXPECT_EQ(r.out, QString::fromLatin1(talvex::build::versionWithBuild) + "\n");
    // The comparison above would still hold if the constant itself lost its build number; the plus
    // sign proves that it carries one.
    EXPECT_TRUE(r.out.contains('+'));
    EXPECT_EQ(r.err, "");
  }
}

TEST(CtlCommandLine, ProgramHelpListsEveryCommand) {
  CtlSandbox box;
  const auto r = box.run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.startsWith("Usage: talvexctl [options] COMMAND"));
  // Each entry must match character for character, so a change to a command's option syntax in the
  // help has to be repeated here.
  for (const char* command : {"status [--json [--with-qr] | --prometheus]", "start", "stop", "restart", "printers",
                              "report", "test-print", "test-message PHONE", "logout", "qr [--text]",
                              "save [--from FILE] [--set KEY=VALUE ...] [--key-stdin | --key-file FILE]", "restore",
                              "diff", "bundle [--out FOLDER]"}) {
    // The line break and two spaces tie the match to the beginning of a help line; without them
    // 'start' would already be found inside 'restart'.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  ") + command)) << command;
  }
}

class CtlCommandHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(CtlCommandHelp, BeforeOrAfterTheCommand) {
  CtlSandbox box;
  const QString command = GetParam();
  for (const QStringList& args :
       {QStringList{command, "--help"}, QStringList{"--help", command}, QStringList{command, "-h"}}) {
    const auto r = box.run(args);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
    // Program help has the word COMMAND where the command's name is expected, so falling back to
    // the general text fails here: for qr the output must begin with 'Usage: talvexctl [options]
    // qr'.
    EXPECT_TRUE(r.out.startsWith("Usage: talvexctl [options] " + command)) << r.out.toStdString();
    EXPECT_TRUE(box.calls().isEmpty()) << "help must not run anything";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CtlCommandHelp,
                         ::testing::Values("status", "start", "stop", "restart", "printers", "report", "test-print",
                                           "test-message", "logout", "qr", "save", "restore", "diff", "bundle"));

struct UsageCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  QStringList args;
  // Only the variable part: the test adds the 'talvexctl: ' prefix and the closing hint itself.
  const char* message;
};

class CtlUsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CtlUsageError, IsOneLineAndExitTwo) {
  CtlSandbox box;
  const auto& c = GetParam();
  const auto r = box.run(c.args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  // The whole stream is compared, so an extra warning fails too. For NoCommand it reads
  // 'talvexctl: no command given', then the hint on its own line.
  EXPECT_EQ(r.err, QStringLiteral("talvexctl: %1\nRun 'talvexctl --help' for usage.\n").arg(c.message));
  EXPECT_TRUE(box.calls().isEmpty());
}

// TextOnStatus puts the option before its command, yet the message names both, so ownership of an
// option can only be judged once the command is known.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlUsageError,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command given"},
        UsageCase{"UnknownCommand", {"reboot"}, "unknown command 'reboot'"},
        UsageCase{"UnknownOption", {"status", "--verbose"}, "unknown option '--verbose'"},
        UsageCase{"JsonOnQr", {"qr", "--json"}, "--json is an option of 'status', not of 'qr'"},
        UsageCase{"TextOnStatus", {"--text", "status"}, "--text is an option of 'qr', not of 'status'"},
        UsageCase{"SetOnStart", {"start", "--set", "showLogo=false"}, "--set is an option of 'save', not of 'start'"},
        UsageCase{"PhoneMissing", {"test-message"}, "'test-message' needs a phone number"},
        UsageCase{"ExtraArgument", {"status", "now"}, "'status' does not take 'now'"},
        UsageCase{"UrlMissing", {"status", "--bridge-url"}, "--bridge-url needs a URL"},
        UsageCase{"UrlNotHttp",
                  {"--daemon-url=ftp://127.0.0.1:3100", "status"},
                  "--daemon-url: 'ftp://127.0.0.1:3100' is not an http:// or https:// base URL"},
        UsageCase{"FlagWithValue", {"status", "--json=yes"}, "--json takes no value"},
        UsageCase{
            "PrometheusOnReport", {"report", "--prometheus"}, "--prometheus is an option of 'status', not of 'report'"},
        UsageCase{
            "JsonAndPrometheus", {"status", "--json", "--prometheus"}, "--json and --prometheus cannot be combined"},
        UsageCase{"WithQrWithoutJson", {"status", "--with-qr"}, "--with-qr is an option of 'status --json'"},
        UsageCase{
            "WithQrOnPrometheus", {"status", "--prometheus", "--with-qr"}, "--with-qr is an option of 'status --json'"},
        UsageCase{"KeyStdinOnStatus",
                  {"status", "--key-stdin"},
                  "--from, --key-stdin and --key-file are options of 'save', not of 'status'"},
        UsageCase{"FromOnBundle",
                  {"bundle", "--from", "x.txt"},
                  "--from, --key-stdin and --key-file are options of 'save', not of 'bundle'"},
        UsageCase{"BothKeySources",
                  {"save", "--key-stdin", "--key-file", "k.txt"},
                  "--key-stdin and --key-file cannot be combined"},
        UsageCase{"KeyFileMissing", {"save", "--key-file"}, "--key-file needs a file"},
        UsageCase{"OutOnSave", {"save", "--out", "/tmp"}, "--out is an option of 'bundle', not of 'save'"},
        UsageCase{"OutEmpty", {"bundle", "--out="}, "--out needs a folder"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });
