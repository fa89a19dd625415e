// The support bundle: its files and manifest, the redaction of every secret (searched in the archive's bytes and
// in every entry), and parts that cannot be read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "services/http/bridge_api_service.h"
#include "services/settings/settings_file.h"
#include "services/support/support_bundle.h"
#include "services/support/zip_archive.h"
#include "services/system/windows_names.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"

using namespace talvex;
using talvex::test::HttpResponder;
using talvex::test::ProcessCall;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;

namespace {

// The secrets are all different, so a failed search tells which source leaked. The shop's key and
// the older one are written by SetUp, while the shipped key reaches the files only in the test
// that adds it.
const QString kShopKey = QStringLiteral("SHOP-KEY-7731-ALPHA");
const QString kOldKey = QStringLiteral("OLD-KEY-1402-BRAVO");
const QString kShippedKey = QStringLiteral("SHIPPED-KEY-0001");
const QString kPassword = QStringLiteral("hunter2-Sesame!");
// Appears in a log line and in no settings file, so it can be found only by the "password=" in
// front of it.
const QString kLoggedPassword = QStringLiteral("letmein-9981");
// The settings folder under the test's ProgramData.
const QString kSettingsFolder = QStringLiteral("pd/") + windowsNames::kSettingsFolder + u'/';
const QString kQr = QStringLiteral("2@QRSECRETabcdefghij0123456789,kLmNoPqRsT==,Zz9");

// What wevtutil prints in its text form: each event starts with "Event[n]:".
const QString kSystemEvents = QStringLiteral(
    "Event[0]:\r\n  Log Name: System\r\n  Source: Service Control Manager\r\n  Event ID: 7036\r\n"
    "  Description: \r\nThe TALVEX Terminal Bridge service entered the stopped state.\r\n\r\n"
    "Event[1]:\r\n  Log Name: System\r\n  Source: Service Control Manager\r\n  Event ID: 7036\r\n"
    "  Description: \r\nThe Print Spooler service entered the running state.\r\n\r\n"
    "Event[2]:\r\n  Log Name: System\r\n  Source: Service Control Manager\r\n  Event ID: 7031\r\n"
    "  Description: \r\nThe TALVEX WhatsApp Service service terminated unexpectedly.\r\n");
// One event names the bridge's executable and one an unrelated program, so filtering must keep 1
// of 2.
const QString kApplicationEvents = QStringLiteral(
    "Event[0]:\r\n  Event ID: 1000\r\n  Description: \r\nFaulting application name: TALVEX.TerminalBridge.exe\r\n\r\n"
    "Event[1]:\r\n  Event ID: 1000\r\n  Description: \r\nFaulting application name: notepad.exe\r\n");

// Makes the parent folders first. A folder that could not be made shows up as a failed open, and a
// short write also returns false.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The closing brace of the document is the one brace that directly follows a line break; the inner
// ones are indented. SetUp relies on this when it replaces "\n}" to splice in another section.
// Both values are filled in by one arg() call, so a %2 inside the key would not be expanded.
QByteArray settingsWith(const QString& key, const QString& footer) {
  return QStringLiteral(
             "{\n  \"Printing\": {\n    \"PrinterName\": \"POS-80C\"\n  },\n  \"TerminalSecurity\": {\n"
             "    \"RegistrationKey\": \"%1\",\n    \"ExtraAllowedOrigins\": []\n  },\n"
             "  \"ReceiptLayout\": {\n    \"FooterText\": \"%2\"\n  }\n}")
      .arg(key, footer)
      .toUtf8();
}

// Gives each test settings files in two places, two logs, a responder for the status probes and a
// runner for the process calls. A test then changes only the source whose failure or content it is
// about.
class SupportBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.isValid());
    ASSERT_TRUE(sandbox_.makeProgramFolders());
    const QString folder = sandbox_.folder() + "/";
    // The saved file carries the shop's key and, in a section someone added by hand, a password; the kept
    // generation an older key; the file beside the program is torn (not JSON) but still names its key.
    ASSERT_TRUE(writeFile(
        folder + "appsettings.terminal.json",
        settingsWith(kShopKey, "Thanks")
            .replace("\n}", QStringLiteral(",\n  \"Sync\": {\"Password\": \"%1\"}\n}").arg(kPassword).toUtf8())));
    // A kept generation lies next to the current file and has to be collected and redacted like
    // it.
    ASSERT_TRUE(writeFile(folder + "terminal-settings.20261231T101500.000Z.kept", settingsWith(kOldKey, "Old")));
    // The text breaks off in the middle of a property name, so no JSON parser accepts it and the
    // key must be found in the plain text.
    ASSERT_TRUE(writeFile(
        sandbox_.path("app/appsettings.terminal.json"),
        QStringLiteral("{\"TerminalSecurity\": {\"RegistrationKey\": \"%1\", \"Extra").arg(kOldKey).toUtf8()));
    // A log line that quotes the key and a password: the bundle must not carry either.
    ASSERT_TRUE(writeFile(folder + "logs/talvex.log",
                          QStringLiteral("2027-01-01T10:00:00.000+01:00 talvexctl[1] someone pasted %1 password=%2\n")
                              .arg(kShopKey, kLoggedPassword)
                              .toUtf8()));
    // A log without secrets, whose name sorts before talvex.log; the expected entry order below
    // depends on that.
    ASSERT_TRUE(writeFile(folder + "logs/talvex.1.log", "2027-01-01T09:00:00.000+01:00 talvex_manager[2] started\n"));

    responder_.route("/health", test::json(R"({"status":"ok","version":"2.4.1","defaultPrinter":"POS-80C"})"));
    // The code sent here must not reach the archive, neither in status.json nor anywhere else.
    responder_.route("/whatsapp/status",
                     test::json(QStringLiteral(R"({"status":"QR_READY","qr":"%1"})").arg(kQr).toUtf8()));
  }

  SettingsFileEnvironment env() const { return sandbox_.environment(); }

  // Starts from the default sources and replaces those that would ask the real machine, so the
  // results do not depend on the computer running the tests. api may be null, which stands for
  // having no client to probe with.
  SupportBundleSources sources(BridgeApiService* api) {
    SupportBundleSources s =
        defaultBundleSources(QStringLiteral("talvexctl"), QStringLiteral("=== REPORT ===\n"), api, env());
    s.shippedRegistrationKey = kShippedKey;
    s.runner = runner_.runner();
    s.windowsEventLog = true;
    // A PartText holds the text first and the error second. Here the error stays empty; a part
    // that fails has no text and gives the reason instead.
    s.serviceReader = [](const QString& name) {
      return PartText{QStringLiteral("Service: %1\nState: running\nProcess id: 4242\n").arg(name), {}};
    };
    return s;
  }

  // Bridge and daemon share the one responder and are told apart by path.
  BridgeApiConfig apiConfig() const {
    BridgeApiConfig config;
    config.bridgeBaseUrl = responder_.baseUrl();
    config.daemonBaseUrl = responder_.baseUrl();
    config.logOnlineChanges = false;
    return config;
  }

  // Written and read back; the raw bytes too.
  QList<ZipEntry> writeAndRead(const SupportBundle& bundle, QByteArray* raw = nullptr) {
    // The target folder is not made beforehand, so each call also relies on the writer creating
    // it.
    const BundleWriteResult written = writeSupportBundle(bundle, sandbox_.path("out/bundles"));
    EXPECT_TRUE(written.ok) << written.error.toStdString();
    QFile f(written.path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The raw bytes include what the entries do not show, such as the archive's own headers, so a
    // search for secrets can cover those too.
    if (raw) *raw = bytes;
    QString error;
    const auto entries = readZipArchive(bytes, &error);
    EXPECT_TRUE(entries.has_value()) << error.toStdString();
    // An unreadable archive gives an empty list, so the caller's checks fail one by one instead of
    // dereferencing an empty optional.
    return entries.value_or(QList<ZipEntry>{});
  }

  // Returns a value, so it cannot use an ASSERT, which needs a void function. A missing name is
  // recorded as a failure and the test goes on with empty bytes.
  static QByteArray entry(const QList<ZipEntry>& entries, const QString& name) {
    for (const auto& e : entries) {
      if (e.name == name) return e.bytes;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {};
  }

  test::SettingsSandbox sandbox_;
  HttpResponder responder_;
  // The default answers: any program other than wevtutil is taken for the printer query.
  ScriptedRunner runner_{[](const QString& exe, const QStringList& args) {
    if (exe.contains("wevtutil")) {
      // The second argument names the log, as in "qe System". value(1) gives an empty string for a
      // shorter list where indexing would go out of range.
      return ProcessResult{.exitCode = 0, .stdOut = args.value(1) == "System" ? kSystemEvents : kApplicationEvents};
    }
    // One local printer and one on another computer, so that the note on per-user connections can
    // be checked against both kinds.
    return ProcessResult{.exitCode = 0, .stdOut = "POS-80C\r\n\\\\office-srv\\Kitchen Printer\r\n"};
  }};
};

}  // namespace

TEST_F(SupportBundleTest, HoldsEveryPartListedInTheManifest) {
  BridgeApiService api(apiConfig());
  const SupportBundle bundle = runTask(collectSupportBundle(sources(&api)));
  const auto entries = writeAndRead(bundle);
  QStringList names;
  for (const auto& e : entries) names << e.name;
  // The whole list is compared, so a part that is added, lost or moved fails here. The working
  // folder has no settings file and therefore no entry, though locations.txt still mentions it.
  EXPECT_EQ(names, (QStringList{"README.txt", "report.txt", "settings/1-settings-folder/appsettings.terminal.json",
                                "settings/1-settings-folder/terminal-settings.20261231T101500.000Z.kept",
                                "settings/2-program-folder/appsettings.terminal.json", "settings/locations.txt",
                                "logs/talvex.1.log", "logs/talvex.log", "services.txt", "system.txt", "printers.txt",
                                "event-log/system.txt", "event-log/application.txt", "status.json"}));

  const QString readme = QString::fromUtf8(entry(entries, "README.txt"));
  // The README describes itself as well. Each name stands on a line indented by two spaces, with
  // its description below it indented by four.
  for (const QString& name : names) {
    EXPECT_TRUE(readme.contains("\n  " + name + "\n    ")) << name.toStdString() << " is described in\n"
                                                           << readme.toStdString();
  }
  // The match ends at the plus sign, which leaves the build's own suffix open.
  EXPECT_TRUE(readme.contains(QStringLiteral("Written by: talvexctl 1.1.8+"))) << readme.toStdString();
  EXPECT_TRUE(readme.contains("nothing: every part was read")) << readme.toStdString();
  EXPECT_EQ(entry(entries, "report.txt"), "=== REPORT ===\n");

  // The registration keys are named with whether they are the build's own, never shown.
  EXPECT_TRUE(
      readme.contains("settings/1-settings-folder/appsettings.terminal.json: TerminalSecurity.RegistrationKey "
                      "(differs from the key this build ships with) replaced by <redacted>"))
      << readme.toStdString();
  EXPECT_TRUE(
      readme.contains("settings/1-settings-folder/appsettings.terminal.json: Sync.Password replaced by <redacted>"));

  const QString locations = QString::fromUtf8(entry(entries, "settings/locations.txt"));
  EXPECT_TRUE(locations.contains(sandbox_.path(kSettingsFolder + "appsettings.terminal.json") + "\n    "))
      << locations.toStdString();
  EXPECT_TRUE(
      locations.contains("kept: " + sandbox_.path(kSettingsFolder + "terminal-settings.20261231T101500.000Z.kept")));
  // A place without a file is still listed, so a reader can see that it was looked at.
  EXPECT_TRUE(locations.contains(sandbox_.path("cwd/appsettings.terminal.json") + "\n    not found"));
  // Sizes and times vary from run to run, so only the wording and the first two digits of the year
  // are matched.
  EXPECT_TRUE(locations.contains(" bytes, modified 20"));

  const QString printers = QString::fromUtf8(entry(entries, "printers.txt"));
  EXPECT_TRUE(printers.contains("  POS-80C\n"));
  // The leading double backslash marks a printer reached through another computer, and the note is
  // attached to that line alone. The local printer's line above ends right after its name.
  EXPECT_TRUE(
      printers.contains("  \\\\office-srv\\Kitchen Printer    [per-user connection: a service running as "
                        "LocalSystem cannot see it]\n"))
      << printers.toStdString();

  // Only the events that name either service (or either executable) are kept.
  const QString system = QString::fromUtf8(entry(entries, "event-log/system.txt"));
  // Three events go in. The two that name a service stay, and the Print Spooler one is dropped
  // although it comes from the same source.
  EXPECT_TRUE(system.contains("2 entries in the last 7 days")) << system.toStdString();
  EXPECT_TRUE(system.contains("TALVEX Terminal Bridge service entered the stopped state"));
  EXPECT_TRUE(system.contains("TALVEX WhatsApp Service service terminated unexpectedly"));
  EXPECT_FALSE(system.contains("Print Spooler"));
  const QString crashes = QString::fromUtf8(entry(entries, "event-log/application.txt"));
  // One match out of two, which also checks the singular "entry".
  EXPECT_TRUE(crashes.contains("1 entry in the last 7 days")) << crashes.toStdString();
  EXPECT_FALSE(crashes.contains("notepad.exe"));
  // The System log is asked first and the Application log second, so the indexes below depend on
  // that order.
  const QList<ProcessCall> wevtutil = runner_.callsTo("wevtutil.exe");
  ASSERT_EQ(wevtutil.size(), 2);
  EXPECT_EQ(wevtutil[0].arguments.mid(0, 2), (QStringList{"qe", "System"}));
  EXPECT_TRUE(wevtutil[0].arguments[2].contains("Provider[@Name='Service Control Manager']"));
  EXPECT_TRUE(wevtutil[0].arguments[2].contains("EventID>=7000 and EventID<=7045"));
  // The limit is in milliseconds: 7 days x 24 h x 3600 s x 1000 = 604800000, the same seven days
  // that the text of the part names.
  EXPECT_TRUE(wevtutil[0].arguments[2].contains("timediff(@SystemTime) <= 604800000"));
  EXPECT_TRUE(wevtutil[1].arguments[2].contains("EventID=1000 or EventID=1026"));

  // parse() throws on text that is not valid JSON, which fails the test at this point.
  const auto status = nlohmann::json::parse(entry(entries, "status.json").toStdString());
  EXPECT_EQ(status["bridge"]["version"], "2.4.1");
  // The time differs in each run, so only its type is checked.
  EXPECT_TRUE(status["bridge"]["takenAt"].is_string());
  EXPECT_EQ(status["whatsApp"]["status"], "QR_READY");
  EXPECT_TRUE(status["whatsApp"]["takenAt"].is_string());
  // The responder did send a code, so its absence shows that the part leaves the field out.
  EXPECT_FALSE(status["whatsApp"].contains("qr"));

  const QString services = QString::fromUtf8(entry(entries, "services.txt"));
  EXPECT_TRUE(services.contains("Service: TALVEX Terminal Bridge\n"));
  EXPECT_TRUE(services.contains("Service: TALVEX WhatsApp Service\n"));
  EXPECT_TRUE(QString::fromUtf8(entry(entries, "system.txt")).startsWith("Manager: talvexctl 1.1.8+"));
}

TEST_F(SupportBundleTest, NoSecretIsAnywhereInTheArchive) {
  BridgeApiService api(apiConfig());
  // The shipped key in the file beside the program's kept generation too.
  ASSERT_TRUE(writeFile(sandbox_.path("app/appsettings.terminal.previous.json"), settingsWith(kShippedKey, "Shipped")));
  const SupportBundle bundle = runTask(collectSupportBundle(sources(&api)));
  QByteArray raw;
  const auto entries = writeAndRead(bundle, &raw);
  ASSERT_FALSE(entries.isEmpty());
  // The first 20 characters of the QR text are searched separately, so a code that was cut short
  // instead of removed is caught too.
  for (const QString& secret : {kShopKey, kOldKey, kShippedKey, kPassword, kLoggedPassword, kQr, kQr.left(20)}) {
    EXPECT_FALSE(raw.contains(secret.toUtf8())) << secret.toStdString() << " in the archive's bytes";
    // The entries are searched as well because a secret inside compressed data would not show up
    // in the archive's raw bytes.
    for (const auto& e : entries) {
      EXPECT_FALSE(e.bytes.contains(secret.toUtf8())) << secret.toStdString() << " in " << e.name.toStdString();
    }
  }
  // What was redacted is still recognisable as such, and the rest of the file is kept.
  const QByteArray saved = entry(entries, "settings/1-settings-folder/appsettings.terminal.json");
  EXPECT_TRUE(saved.contains("\"RegistrationKey\": \"<redacted>\"")) << saved.toStdString();
  // Redaction replaces the value and leaves its neighbours, so the file can still be used to look
  // into a layout problem.
  EXPECT_TRUE(saved.contains("\"FooterText\": \"Thanks\""));
  const QByteArray torn = entry(entries, "settings/2-program-folder/appsettings.terminal.json");
  // The torn file goes through the same check: the property's name survives and only its value is
  // replaced.
  EXPECT_TRUE(torn.contains("\"RegistrationKey\": \"<redacted>\"")) << torn.toStdString();
  const QString readme = QString::fromUtf8(entry(entries, "README.txt"));
  // The note says "equals" here, where the shop's own key in the other test gets "differs". A
  // reader learns whether the shipped key is in use without seeing either.
  EXPECT_TRUE(
      readme.contains("settings/2-program-folder/appsettings.terminal.previous.json: TerminalSecurity.RegistrationKey "
                      "(equals the key this build ships with)"))
      << readme.toStdString();
  EXPECT_TRUE(readme.contains("logs/talvex.log: the value of password= replaced by <redacted>"))
      << readme.toStdString();
  // The same log line yields two notes. The password was found by its label, while the shop's key
  // has no label there and was recognised by its value, which makes the count 1.
  EXPECT_TRUE(readme.contains("logs/talvex.log: 1 secret value(s) found in the text replaced by <redacted>"));
}

TEST_F(SupportBundleTest, PartsThatCannotBeReadAreNamedAndTheRestIsWritten) {
  // Removes the whole log folder, so the logs are reported as missing instead of being listed as
  // empty.
  QDir(sandbox_.path(kSettingsFolder + "logs")).removeRecursively();
  // Two ways to fail: wevtutil runs and ends with exit code 5, while the printer query never
  // starts. Each has its own wording in the README.
  runner_.setAnswer([](const QString& exe, const QStringList&) {
    if (exe.contains("wevtutil"))
      return ProcessResult{.exitCode = 5, .stdErr = "Failed to read events. Access is denied.\r\n"};
    return ProcessResult{.startError = QStringLiteral("The system cannot find the file specified.")};
  });
  // With no client, status.json has nothing to report and must be left out.
  SupportBundleSources s = sources(nullptr);
  // One service answers and the other does not, so services.txt is partly readable: it is still
  // written, and the README names the service that is absent from it.
  s.serviceReader = [](const QString& name) {
    if (name.contains("WhatsApp"))
      return PartText{std::nullopt, QStringLiteral("the service could not be opened (error 5: Access is denied.)")};
    return PartText{QStringLiteral("Service: %1\nState: stopped\n").arg(name), {}};
  };
  // An extra part has a file name, a description and a reader. Its failure is handled like that of
  // a built-in part: no entry, and a line in the README.
  s.extraParts << BundleExtraPart{QStringLiteral("browser-access.txt"), QStringLiteral("a later feature's table"), [] {
                                    return PartText{std::nullopt, QStringLiteral("the table could not be read")};
                                  }};
  const SupportBundle bundle = runTask(collectSupportBundle(s));
  const auto entries = writeAndRead(bundle);
  QStringList names;
  for (const auto& e : entries) names << e.name;
  EXPECT_TRUE(names.contains("report.txt"));
  EXPECT_TRUE(names.contains("services.txt"));
  // printers.txt is written even though its query failed, whereas the event log parts and
  // status.json get no entry at all.
  EXPECT_TRUE(names.contains("printers.txt"));
  EXPECT_FALSE(names.contains("event-log/system.txt"));
  EXPECT_FALSE(names.contains("status.json"));
  EXPECT_FALSE(names.contains("browser-access.txt"));

  const QString readme = QString::fromUtf8(entry(entries, "README.txt"));
  // Cuts the README at this heading, so a line found below belongs to the list of failures and not
  // to the descriptions above it.
  const QString unreadable = readme.mid(readme.indexOf("Could not be read"));
  // The first line stops before the path, which differs in each run. The wevtutil lines end in a
  // plain line break although the program wrote \r\n, so its output is trimmed.
  for (const char* line :
       {"  logs: there is no support log folder at ",
        "  services.txt (TALVEX WhatsApp Service): the service could not be opened (error 5: Access is denied.)\n",
        "  printers.txt: the printer query could not be started (The system cannot find the file specified.)\n",
        "  event-log/system.txt: wevtutil failed with exit code 5: Failed to read events. Access is denied.\n",
        "  event-log/application.txt: wevtutil failed with exit code 5: Failed to read events. Access is denied.\n",
        "  status.json: no service client to probe with\n", "  browser-access.txt: the table could not be read\n"}) {
    EXPECT_TRUE(unreadable.contains(QString::fromUtf8(line))) << line << " in\n" << readme.toStdString();
  }
  EXPECT_TRUE(
      QString::fromUtf8(entry(entries, "services.txt")).contains("Service: TALVEX Terminal Bridge\nState: stopped\n"));
}

TEST(SupportBundleFiles, NameAndPlace) {
  const QDateTime at(QDate(2027, 1, 1), QTime(9, 5, 7));
  // Date and time parts are padded to two digits: 9:05:07 becomes 090507.
  EXPECT_EQ(supportBundleFileName("TILL-04", at), "talvex-support-TILL-04-20270101-090507.zip");
  // The accented letter is two bytes in UTF-8 but one character, so it becomes one dash. The space
  // gives the second dash and the slash the one before the 2.
  EXPECT_EQ(supportBundleFileName(QString::fromUtf8("Caf\xC3\xA9 Till/2"), at),
            "talvex-support-Caf--Till-2-20270101-090507.zip");
  // An empty computer name is replaced by the word "computer", so the file name keeps its shape.
  EXPECT_EQ(supportBundleFileName("", at), "talvex-support-computer-20270101-090507.zip");

  // Never over an existing file; a folder that cannot be made is a clear failure.
  QTemporaryDir dir;
  // The time is part of the bundle, so both writes below ask for exactly the same file name.
  SupportBundle bundle{{ZipEntry{"README.txt", "x"}}, {}, {}, at, "TILL"};
  const auto first = writeSupportBundle(bundle, dir.filePath("new/folder"));
  const auto second = writeSupportBundle(bundle, dir.filePath("new/folder"));
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_NE(first.path, second.path);
  // The number goes before the extension, so the second file is still recognised as a zip.
  EXPECT_TRUE(second.path.endsWith("talvex-support-TILL-20270101-090507-2.zip")) << second.path.toStdString();
  // A plain file stands where the parent folder would have to be, so making the folder fails on
  // any system.
  ASSERT_TRUE(writeFile(dir.filePath("plain-file"), "x"));
  const auto refused = writeSupportBundle(bundle, dir.filePath("plain-file/sub"));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains("could not be made")) << refused.error.toStdString();
}

TEST(SupportBundleRedaction, SecretLookingValuesInAnyShape) {
  // mustGo is the secret or its tail; mustStay is text that redaction must leave in place.
  struct Case {
    const char* name;
    QByteArray input;
    QByteArray mustGo;
    QByteArray mustStay;
  };
  // The last row guards against stopping at the first quote: the value is ab"cd-efgh, and ending
  // the match at the escaped quote would leave cd-efgh in the file.
  const Case cases[] = {
      {"nested token", R"({"A":{"B":[{"apiToken":"tok-123456"}]},"Keep":"visible"})", "tok-123456", "visible"},
      {"number as password", R"({"Password":12345678,"Keep":"visible"})", "12345678", "visible"},
      {"not JSON", "\"RegistrationKey\": \"KEY-IN-TORN-FILE\", \"Printer\": \"visible\"", "KEY-IN-TORN-FILE",
       "visible"},
      {"escaped quote in key", R"({"RegistrationKey":"ab\"cd-efgh"})", "cd-efgh", "RegistrationKey"},
  };
  for (const auto& c : cases) {
    // The key passed as the shipped one matches none of the inputs, so each value has to be found
    // by the name of its property.
    const RedactedDocument doc = redactSettingsDocument(c.input, "SHIPPED");
    EXPECT_FALSE(doc.bytes.contains(c.mustGo)) << c.name << ": " << doc.bytes.toStdString();
    EXPECT_TRUE(doc.bytes.contains(c.mustStay)) << c.name;
    EXPECT_TRUE(doc.bytes.contains("<redacted>")) << c.name;
  }
  int replaced = 0;
  // The counter goes by occurrences, not by distinct secrets: KEY-1 stands in the text twice and
  // gives 2.
  EXPECT_EQ(scrubSecrets("a KEY-1 b KEY-1", {"KEY-1", "ab"}, &replaced), "a <redacted> b <redacted>");
  EXPECT_EQ(replaced, 2) << "values shorter than four characters are left alone";
}
