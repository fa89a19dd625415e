// talvexctl against the bridge simulator: status, report, test print, test message, logout, QR.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <qrcodegen.hpp>

#include "core/diagnostic_report.h"
#include "ctl_rig.h"
#include "qr_text.h"
#include "services/http/bridge_api_service.h"
#include "sim_process.h"
#include "support/run_task.h"

using namespace talvex;
using talvex::test::CtlSandbox;
using talvex::test::runTask;
using talvex::test::SimProcess;

namespace {

// Runs talvexctl against a live simulator and checks its output, its exit status and what the
// simulator recorded. Typically a test starts a SimProcess, changes its state with pair() or
// fault(), passes both addresses through urls() and then reads the simulator's records to see
// whether a request arrived. The report tests build the expected text in the test process with
// BridgeApiService and the report generator, and masked() blanks what differs between two probes.
// Simulator state carries over from one run to the next within a test, so the order of the steps
// matters.
QStringList urls(const SimProcess& sim) { return {"--bridge-url", sim.bridgeUrl, "--daemon-url", sim.daemonUrl}; }

// Works on its own copy of the report. The (?m) flag lets ^ and $ match at each line, so only the
// named line is replaced and the rest is still compared exactly.
QString masked(QString report, bool maskLatency) {
  report.replace(QRegularExpression(QStringLiteral("(?m)^Generated: .*$")), QStringLiteral("Generated: <time>"));
  // Two probes of a live bridge may take 3 ms and 5 ms, so that comparison hides the number. A
  // refused bridge reports a fixed latency, and its test passes false to keep the line under
  // comparison.
  if (maskLatency)
    report.replace(QRegularExpression(QStringLiteral("(?m)^Response Latency: \\d+ms$")),
                   QStringLiteral("Response Latency: <n>ms"));
  return report;
}

}  // namespace

TEST(CtlStatus, UrlOptionsWorkInEveryFormAndPlace) {
  SimProcess sim;
  CtlSandbox box;
  const QString b = sim.bridgeUrl, d = sim.daemonUrl;
  // The rows put the options before, after and around the command, with a space or "=" before the
  // value. The last one also ends the bridge address in a slash, which must not spoil the request
  // paths built on it.
  for (const QStringList& args : {QStringList{"--bridge-url", b, "--daemon-url", d, "status"},
                                  QStringList{"status", "--bridge-url=" + b, "--daemon-url=" + d},
                                  QStringList{"--daemon-url=" + d, "status", "--bridge-url", b + "/"}}) {
    const auto r = box.run(args);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Print bridge: ONLINE\n")) << r.out.toStdString();
  }
}

TEST(CtlStatus, PlainFormPrintsTheFieldsOfBothRecords) {
  SimProcess sim({"--default-printer", "XP-80C"});
  CtlSandbox box;
  const auto r = box.run(QStringList{"status"} + urls(sim));
  EXPECT_EQ(r.exitCode, 0);
  const QStringList lines = r.out.split('\n');
  // Ten lines of text plus the empty piece that split leaves after the last newline make 11. This
  // is an ASSERT because the indexing below would run past a shorter list.
  ASSERT_GE(lines.size(), 11);
  EXPECT_EQ(lines[0], "Print bridge: ONLINE");
  EXPECT_EQ(lines[1], "  isOnline: true");
  EXPECT_EQ(lines[2], "  version: 1.1.8");
  EXPECT_EQ(lines[3], "  defaultPrinter: XP-80C");
  EXPECT_TRUE(lines[4].startsWith("  latencyMs: "));
  // A new simulator is not paired, so the daemon is online without being ready and its record
  // carries a qr field.
  EXPECT_EQ(lines[5], "WhatsApp daemon: QR_READY");
  EXPECT_EQ(lines[6], "  isOnline: true");
  EXPECT_EQ(lines[7], "  isReady: false");
  EXPECT_EQ(lines[8], "  status: QR_READY");
  // The code is read after the run, so this relies on the simulator keeping the same code in
  // between.
  EXPECT_EQ(lines[9], QString::fromStdString("  qr: " + sim.currentQr()));
  EXPECT_EQ(lines[10], "");
}

TEST(CtlStatus, JsonHoldsBothRecordsByFieldNameWithAbsentFieldsLeftOut) {
  SimProcess sim;
  sim.pair();
  CtlSandbox box;
  const auto r = box.run(QStringList{"status", "--json"} + urls(sim));
  EXPECT_EQ(r.exitCode, 0);
  // ordered_json keeps the keys as they were printed; plain json would sort them and the order
  // checks below would mean nothing.
  const auto j = nlohmann::ordered_json::parse(r.out.toStdString());
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"bridge", "whatsApp", "time", "computer", "managerVersion", "settingsFile"}));
  keys.clear();
  for (const auto& [k, v] : j["bridge"].items()) keys.push_back(k);
  // A healthy bridge has no "error" key at all, not one holding null.
  EXPECT_EQ(keys, (std::vector<std::string>{"isOnline", "version", "defaultPrinter", "latencyMs"}));
  EXPECT_EQ(j["bridge"]["isOnline"], true);
  EXPECT_TRUE(j["bridge"]["latencyMs"].is_number_integer());
  EXPECT_EQ(j["whatsApp"],
            nlohmann::ordered_json::parse(R"({"isOnline":true,"isReady":true,"status":"READY","phone":"9607771234"})"));
}

// Status 1 does not cut the output short: the complete JSON still goes to standard output, so a
// script can read the reason from it.
TEST(CtlStatus, OfflineBridgeExitsOneAndTheRecordsCarryTheirErrors) {
  CtlSandbox box;
  const auto r = box.run({"status", "--json", "--bridge-url", test::deadUrl(), "--daemon-url", test::deadUrl()});
  EXPECT_EQ(r.exitCode, 1);
  const auto j = nlohmann::json::parse(r.out.toStdString());
  EXPECT_EQ(j["bridge"]["isOnline"], false);
  EXPECT_EQ(j["bridge"]["latencyMs"], 0);
  EXPECT_TRUE(j["bridge"]["error"].is_string());
  EXPECT_EQ(
      j["whatsApp"],
      nlohmann::json::parse(
          R"({"isOnline":false,"isReady":false,"status":"DISCONNECTED","error":"Cannot connect to daemon on port 3100"})"));
}

TEST(CtlReport, EqualsTheGeneratorForTheSameInputs) {
  SimProcess sim;
  CtlSandbox box;
  const QString deadBridge = test::deadUrl();
  // A refused bridge and a steady daemon give inputs that a second probe sees alike; only the time differs.
  const auto r = box.run({"report", "--bridge-url", deadBridge, "--daemon-url", sim.daemonUrl});
  EXPECT_EQ(r.exitCode, 0);
  // The same addresses are probed again from the test process. BridgeSettings() holds the
  // defaults, so equality also requires that the program finds no differing settings in a new
  // sandbox.
  BridgeApiConfig config;
  config.bridgeBaseUrl = deadBridge;
  config.daemonBaseUrl = sim.daemonUrl;
  BridgeApiService api(config);
  const auto bridge = runTask(api.checkBridgeHealth());
  const auto whatsApp = runTask(api.checkWhatsAppStatus());
  const QString expected =
      generateDiagnosticReport(BridgeSettings(), bridge, whatsApp, std::chrono::system_clock::now());
  EXPECT_EQ(masked(r.out, false), masked(expected, false));
  // The equality alone would also pass if the generator left the failure out of both texts.
  EXPECT_TRUE(r.out.contains("\nLast Error: ")) << "the bridge's failure shows";
}

TEST(CtlReport, OnlineBridgeFillsTheConfiguredPrinterAsTheShellDoes) {
  SimProcess sim({"--default-printer", "EPSON TM-T20III"});
  CtlSandbox box;
  const auto r = box.run(QStringList{"report"} + urls(sim));
  EXPECT_EQ(r.exitCode, 0);
  BridgeApiService api(sim.clientConfig());
  const auto bridge = runTask(api.checkBridgeHealth());
  const auto whatsApp = runTask(api.checkWhatsAppStatus());
  // Only the printer name departs from the defaults: the name the online bridge reports must end
  // up in the settings the report is made from.
  const auto settings = BridgeSettings().copyWith({.printerName = QStringLiteral("EPSON TM-T20III")});
  EXPECT_EQ(masked(r.out, true),
            masked(generateDiagnosticReport(settings, bridge, whatsApp, std::chrono::system_clock::now()), true));
  EXPECT_TRUE(r.out.contains("\nConfigured Printer: EPSON TM-T20III\n"));
}

TEST(CtlClientOperations, TestPrintArrivesAtTheBridge) {
  SimProcess sim({"--default-printer", "POS-80C"});
  CtlSandbox box;
  const auto ok = box.run(QStringList{"test-print"} + urls(sim));
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out, QStringLiteral("✅ Test receipt sent successfully to POS-80C!\n"));
  // The count comes from the simulator, so it shows that the receipt arrived and not merely that
  // the program said so.
  ASSERT_EQ(sim.get("/admin/receipts").size(), 1u);

  sim.fault({{"path", "/print/receipt"}, {"status", 500}});
  const auto refused = box.run(QStringList{"test-print"} + urls(sim));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, QStringLiteral("❌ Failed to send print. Ensure Terminal Bridge is running on port 17890.\n"));
  // Still the one receipt of the first run; the request answered with 500 adds none.
  EXPECT_EQ(sim.get("/admin/receipts").size(), 1u);
}

TEST(CtlClientOperations, TestMessageSendsTheTrimmedNumberOnlyWhenPaired) {
  SimProcess sim;
  CtlSandbox box;
  const QString failure =
      QStringLiteral("❌ Failed to send WhatsApp message. Verify the daemon is ready and the phone number is valid.\n");
  // This run has to come before pair(), since the simulator stays paired for the rest of the test.
  const auto unpaired = box.run(QStringList{"test-message", "+960 7771234"} + urls(sim));
  EXPECT_EQ(unpaired.exitCode, 1);
  EXPECT_EQ(unpaired.err, failure);

  sim.pair();
  const auto sent = box.run(QStringList{"test-message", "  +960 7771234 "} + urls(sim));
  EXPECT_EQ(sent.exitCode, 0);
  EXPECT_EQ(sent.out, QStringLiteral("✅ WhatsApp test dispatch initiated successfully to +960 7771234!\n"));
  const auto messages = sim.get("/admin/messages");
  // Exactly one message also shows that the unpaired attempt left nothing behind.
  ASSERT_EQ(messages.size(), 1u);
  // Only the outer spaces go: "  +960 7771234 " is sent as "+960 7771234", with the plus and the
  // inner space kept.
  EXPECT_EQ(messages[0]["phone"], "+960 7771234");

  const auto blank = box.run(QStringList{"test-message", "   "} + urls(sim));
  // A number that is blank after trimming is a usage error, status 2, unlike the 1 of a failed
  // send, and the count below shows that nothing was sent.
  EXPECT_EQ(blank.exitCode, 2);
  EXPECT_EQ(sim.get("/admin/messages").size(), 1u);
}

TEST(CtlClientOperations, LogoutReturnsTheDaemonToItsQr) {
  SimProcess sim;
  sim.pair();
  CtlSandbox box;
  const auto r = box.run(QStringList{"logout"} + urls(sim));
  EXPECT_EQ(r.exitCode, 0);
  // Read from the simulator itself, so it proves that the pairing is gone on the daemon's side.
  EXPECT_EQ(sim.state()["whatsApp"]["status"], "QR_READY");

  const auto offline = box.run({"logout", "--daemon-url", test::deadUrl()});
  EXPECT_EQ(offline.exitCode, 1);
  EXPECT_FALSE(offline.err.isEmpty());
}

TEST(CtlQr, DrawsTheCodeOfTheDaemonsQrText) {
  SimProcess sim;
  CtlSandbox box;
  const std::string text = sim.currentQr();
  const auto raw = box.run(QStringList{"qr", "--text"} + urls(sim));
  EXPECT_EQ(raw.exitCode, 0);
  EXPECT_EQ(raw.out.toStdString(), text + "\n");

  const auto drawn = box.run(QStringList{"qr"} + urls(sim));
  ASSERT_EQ(drawn.exitCode, 0);
  EXPECT_FALSE(drawn.out.contains(QChar(0x1b))) << "no colours when the output is not a terminal";
  // Read the half blocks back into modules and compare with an independent encoding of the same text.
  const auto code = qrcodegen::QrCode::encodeSegments(
      {qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end()))},
      qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false);
  // The quiet zone is added on both sides and one text row carries two module rows. With 33
  // modules and a zone of 4, span is 41 and there are 21 text rows, the last using only its upper
  // half.
  const int q = ctl::kQrQuietZone, span = code.getSize() + 2 * q;
  const QStringList rows = drawn.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), (span + 1) / 2);
  for (int y = 0; y < span; ++y) {
    const QString& row = rows[y / 2];
    ASSERT_EQ(row.size(), span);
    for (int x = 0; x < span; ++x) {
      const QChar c = row[x];
      // The full block (2588) is light in both halves, the upper half block (2580) only for even y
      // and the lower one (2584) only for odd y. Any other character, such as a space, reads as
      // dark.
      const bool light = (y % 2 == 0) ? (c == QChar(0x2588) || c == QChar(0x2580))
                                      : (c == QChar(0x2588) || c == QChar(0x2584));
      const int mx = x - q, my = y - q;
      const bool inside = mx >= 0 && my >= 0 && mx < code.getSize() && my < code.getSize();
      // getModule is true for a dark module, so light is expected in the quiet zone and wherever
      // it is false. The program must encode with the same level and without raising it, or the
      // modules would not line up.
      ASSERT_EQ(light, !inside || !code.getModule(mx, my)) << "module " << x << "," << y;
    }
  }
}

TEST(CtlQr, NoCodeExitsOne) {
  SimProcess sim;
  sim.pair();
  CtlSandbox box;
  // The first two runs meet a paired daemon, which offers no code, and the last meets no daemon at
  // all. All three leave standard output empty, so a caller that pipes it never takes the message
  // for a code.
  for (const QStringList& args :
       {QStringList{"qr"} + urls(sim), QStringList{"qr", "--text"} + urls(sim),
        QStringList{"qr", "--bridge-url", test::deadUrl(), "--daemon-url", test::deadUrl()}}) {
    const auto r = box.run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.startsWith("No pairing QR code is available")) << r.err.toStdString();
  }
}
