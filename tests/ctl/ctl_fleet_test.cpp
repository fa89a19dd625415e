// talvexctl for a fleet's monitoring and support: status --json's additions, --with-qr, --prometheus read by
// a real Prometheus parser, and bundle.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "ctl_rig.h"
#include "services/support/zip_archive.h"
#include "sim_process.h"

using namespace talvex;
using talvex::test::CtlResult;
using talvex::test::CtlSandbox;
using talvex::test::SimProcess;

namespace {

// Runs talvexctl against a simulated bridge and daemon, or against addresses where nothing
// answers, and checks what monitoring and support staff receive. The two URL helpers supply the
// connection options that tests append to their arguments, while the sandbox's ProgramData folder
// holds the settings file and the log. Tests create that state through the program itself, so a
// save has to come before checks on the file, the log or the bundle's contents. Prometheus output
// goes through parsePrometheus, which turns it into maps of values and labels.
QStringList urls(const SimProcess& sim) { return {"--bridge-url", sim.bridgeUrl, "--daemon-url", sim.daemonUrl}; }
// Both services are made unreachable together: the status test then expects 0 from both up gauges,
// and the bundle test needs no simulator for a run that fails on its folder.
QStringList deadUrls() { return {"--bridge-url", test::deadUrl(), "--daemon-url", test::deadUrl()}; }

// Debian's python3-prometheus-client: the text parser Prometheus' own client library uses. Prints one
// "name value labels-as-json" line per sample, or fails.
const char* kParser = R"(
import json, sys
from prometheus_client.parser import text_string_to_metric_families
text = sys.stdin.read()
for family in text_string_to_metric_families(text):
    if family.type != "gauge":
        raise SystemExit("not a gauge: " + family.name)
    if not family.documentation:
        raise SystemExit("no HELP: " + family.name)
    for s in family.samples:
        print(s.name, repr(float(s.value)), json.dumps(s.labels, sort_keys=True))
)";

// Both maps are keyed by the sample name alone, so they hold one sample per metric; a second one
// with other labels would replace the first.
struct Parsed {
  bool ok = false;
  QString error;
  QMap<QString, double> values;
  // The label set as JSON text with sorted keys, in the spacing of Python's json.dumps.
  QMap<QString, QString> labels;
};

Parsed parsePrometheus(const QString& text) {
  QProcess python;
  python.start(QStringLiteral(TALVEX_SYSTEM_PYTHON), {"-c", kParser});
  Parsed parsed;
  if (!python.waitForStarted(10000)) {
    parsed.error = "python3 did not start";
    return parsed;
  }
  python.write(text.toUtf8());
  // The script reads standard input to its end before parsing, so without this it would wait for
  // more text until the time limit below.
  python.closeWriteChannel();
  python.waitForFinished(30000);
  // SystemExit with a message, like an uncaught parser exception, ends Python with code 1 and puts
  // the reason on the error stream, which becomes the error text.
  parsed.ok = python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  parsed.error = QString::fromUtf8(python.readAllStandardError());
  for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(' ');
    parsed.values[parts[0]] = parts[1].toDouble();
    // Label JSON contains spaces and was split along with the rest: x 1.0 {"a": "b"} gives four
    // parts, and joining those from index 2 restores {"a": "b"}.
    parsed.labels[parts[0]] = parts.mid(2).join(' ');
  }
  return parsed;
}

}  // namespace

TEST(CtlStatusFleet, JsonAddsTimeComputerVersionAndTheSettingsFile) {
  SimProcess sim;
  CtlSandbox box;
  const CtlResult none = box.run(QStringList{"status", "--json"} + urls(sim));
  ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
  auto j = nlohmann::json::parse(none.out.toStdString());
  const QDateTime time = QDateTime::fromString(QString::fromStdString(j["time"].get<std::string>()), Qt::ISODateWithMs);
  EXPECT_TRUE(time.isValid());
  // The absolute difference allows two minutes either way, enough for a slow run.
  EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTime())), 120);
  EXPECT_FALSE(j["computer"].get<std::string>().empty());
  EXPECT_EQ(j["managerVersion"], build::versionWithBuild);
  const std::string path = (box.programData() + "/TALVEX Terminal Bridge/appsettings.terminal.json").toStdString();
  // Whole objects are compared, so size and modified must be absent while there is no file.
  EXPECT_EQ(j["settingsFile"], nlohmann::json({{"path", path}, {"exists", false}}));

  ASSERT_EQ(box.run({"save"}).exitCode, 0);
  const CtlResult saved = box.run(QStringList{"status", "--json"} + urls(sim));
  j = nlohmann::json::parse(saved.out.toStdString());
  const QFileInfo file(QString::fromStdString(path));
  EXPECT_EQ(j["settingsFile"]["path"], path);
  EXPECT_EQ(j["settingsFile"]["exists"], true);
  EXPECT_EQ(j["settingsFile"]["size"], file.size());
  // QDateTime compares instants, so the text may use another UTC offset than the file's time, but
  // the milliseconds must agree.
  EXPECT_EQ(QDateTime::fromString(QString::fromStdString(j["settingsFile"]["modified"]), Qt::ISODateWithMs),
            file.lastModified());
}

TEST(CtlStatusFleet, ThePairingQrOnlyWhenAskedFor) {
  SimProcess sim;  // not paired: the daemon offers a QR code
  CtlSandbox box;
  const auto without = nlohmann::json::parse(box.run(QStringList{"status", "--json"} + urls(sim)).out.toStdString());
  // Shows that a code was on offer, so its absence below is due to the missing flag and not to the
  // daemon's state.
  EXPECT_EQ(without["whatsApp"]["status"], "QR_READY");
  EXPECT_FALSE(without["whatsApp"].contains("qr"));
  const auto with =
      nlohmann::json::parse(box.run(QStringList{"status", "--json", "--with-qr"} + urls(sim)).out.toStdString());
  ASSERT_TRUE(with["whatsApp"].contains("qr"));
  EXPECT_EQ(with["whatsApp"]["qr"], sim.currentQr());
}

TEST(CtlStatusFleet, PrometheusTextIsReadByTheRealParser) {
  SimProcess sim;
  sim.pair();
  CtlSandbox box;
  ASSERT_EQ(box.run({"save"}).exitCode, 0);
  // A path with the characters the label form must escape.
  CtlSandbox odd;
  const QString oddData = odd.programData() + "/a\"b\\c";
  // Set before the save, so that the settings file is really created under the odd path and its
  // name reaches the label.
  odd.env.insert("ProgramData", oddData);
  ASSERT_EQ(odd.run({"save"}).exitCode, 0);

  const CtlResult up = box.run(QStringList{"status", "--prometheus"} + urls(sim));
  EXPECT_EQ(up.exitCode, 0);
  const Parsed online = parsePrometheus(up.out);
  ASSERT_TRUE(online.ok) << online.error.toStdString() << "\n" << up.out.toStdString();
  EXPECT_EQ(online.values["talvex_bridge_up"], 1);
  EXPECT_EQ(online.values["talvex_daemon_up"], 1);
  EXPECT_EQ(online.values["talvex_whatsapp_paired"], 1);
  EXPECT_GE(online.values["talvex_bridge_latency_seconds"], 0);
  EXPECT_LT(online.values["talvex_bridge_latency_seconds"], 10);
  EXPECT_EQ(online.values["talvex_settings_file_present"], 1);
  EXPECT_GE(online.values["talvex_settings_file_age_seconds"], 0);
  EXPECT_LT(online.values["talvex_settings_file_age_seconds"], 120);
  // The gauge's value is a constant 1; the information is in its version label.
  EXPECT_EQ(online.values["talvex_manager_info"], 1);
  EXPECT_TRUE(
      online.labels["talvex_manager_info"].contains(QStringLiteral("\"version\": \"%1\"").arg(build::versionWithBuild)))
      << online.labels["talvex_manager_info"].toStdString();

  // A probe every minute writes nothing to the support log, which would otherwise lose its events to rotation.
  const QString logPath = box.programData() + "/TALVEX Terminal Bridge/logs/talvex.log";
  // Reads the file afresh on each call and gives an empty string if it cannot be opened.
  const auto logText = [&] {
    QFile log(logPath);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  };
  const QString beforeProbes = logText();
  // Guards the comparison below: two unreadable logs would also be equal.
  EXPECT_TRUE(beforeProbes.contains("save: wrote")) << beforeProbes.toStdString();
  for (int i = 0; i < 3; ++i) box.run(QStringList{"status", "--prometheus"} + urls(sim));
  EXPECT_EQ(logText(), beforeProbes);

  const CtlResult down = odd.run(QStringList{"status", "--prometheus"} + deadUrls());
  EXPECT_EQ(down.exitCode, 1) << "exit codes stay those of status";
  const Parsed offline = parsePrometheus(down.out);
  ASSERT_TRUE(offline.ok) << offline.error.toStdString() << "\n" << down.out.toStdString();
  EXPECT_EQ(offline.values["talvex_bridge_up"], 0);
  EXPECT_EQ(offline.values["talvex_daemon_up"], 0);
  EXPECT_EQ(offline.values["talvex_whatsapp_paired"], 0);
  // Asked with contains because indexing a missing key yields 0, which would pass for an instant
  // answer.
  EXPECT_FALSE(offline.values.contains("talvex_bridge_latency_seconds")) << "no latency without an answer";
  // dump() quotes and escapes the path as json.dumps does: a"b\c becomes a\"b\\c on both sides. A
  // match therefore shows that the parser got the original path back from the label.
  const std::string expectedPath =
      nlohmann::json(oddData.toStdString() + "/TALVEX Terminal Bridge/appsettings.terminal.json").dump();
  EXPECT_TRUE(offline.labels["talvex_settings_file_present"].contains(QString::fromStdString(expectedPath)))
      << offline.labels["talvex_settings_file_present"].toStdString() << " vs " << expectedPath;
}

TEST(CtlBundle, WritesOneZipToTheDesktopOrTheGivenFolder) {
  SimProcess sim;  // offers a QR code, which must stay out of the bundle
  CtlSandbox box;
  QTemporaryDir home;
  box.env.insert("HOME", home.path());
  // Desktop lookup may consult the user's configuration folder; pointing it into the temporary
  // home keeps the bundle off the real desktop.
  box.env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  // Stores a recognisable key, which the loop over the archive's entries then searches for.
  ASSERT_EQ(box.runWithInput({"save", "--key-stdin"}, QByteArray("TILL-77-PRIVATE")).exitCode, 0);

  for (const bool desktop : {true, false}) {
    // Neither folder is created here, so the command has to make them, including the nested pair.
    // Separate folders also let each pass expect exactly one archive.
    const QString folder = desktop ? home.filePath("Desktop") : home.filePath("tickets/4711");
    QStringList args{"bundle"};
    if (!desktop) args << "--out" << folder;
    const CtlResult r = box.run(args + urls(sim));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList zips = QDir(folder).entryList({"talvex-support-*.zip"}, QDir::Files);
    ASSERT_EQ(zips.size(), 1) << folder.toStdString();
    EXPECT_TRUE(zips[0].contains(QRegularExpression("^talvex-support-.+-\\d{8}-\\d{6}\\.zip$")))
        << zips[0].toStdString();
    EXPECT_EQ(r.out.section('\n', 0, 0), QStringLiteral("✅ Support bundle saved: ") + QDir(folder).filePath(zips[0]));

    QFile f(QDir(folder).filePath(zips[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    const auto entries = readZipArchive(f.readAll(), &error);
    ASSERT_TRUE(entries) << error.toStdString();
    QStringList names;
    for (const auto& e : *entries) {
      names << e.name;
      // Searched in the unpacked bytes of every entry, as compression could hide the text in the
      // archive itself.
      EXPECT_FALSE(e.bytes.contains("TILL-77-PRIVATE")) << e.name.toStdString();
      EXPECT_FALSE(e.bytes.contains(QByteArray::fromStdString(sim.currentQr()))) << e.name.toStdString();
    }
    for (const char* name : {"README.txt", "report.txt", "settings/1-settings-folder/appsettings.terminal.json",
                             "logs/talvex.log", "services.txt", "system.txt", "printers.txt", "status.json"}) {
      EXPECT_TRUE(names.contains(name)) << name;
    }
    // Names were collected in the order of the entries, so a name's index is also its entry's
    // index.
    const QString report = QString::fromUtf8(entries->at(names.indexOf("report.txt")).bytes);
    EXPECT_TRUE(report.startsWith("=== TALVEX TERMINAL BRIDGE DIAGNOSTIC REPORT ===\n"));
    EXPECT_TRUE(report.contains("Status: ONLINE\n"));
  }

  QTemporaryDir other;
  // An ordinary file where a parent folder is needed makes creating the folder fail whatever
  // rights the test runs with.
  QFile blocker(other.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const CtlResult refused = box.run(QStringList{"bundle", "--out", other.filePath("not-a-folder/x")} + deadUrls());
  EXPECT_EQ(refused.exitCode, 1);
  // Unreachable services also give exit code 1 in status, so the message is what ties this failure
  // to writing the bundle.
  EXPECT_TRUE(refused.err.startsWith(QStringLiteral("❌ The support bundle could not be written: ")))
      << refused.err.toStdString();
}
