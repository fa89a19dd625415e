// The bridge client against the simulator: probes, pairing, QR, test print, test message, logout.
#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTime>
#include <memory>

#include "services/http/bridge_api_service.h"
#include "sim_process.h"
#include "support/run_task.h"

using namespace talvex;
using talvex::test::runTask;
using talvex::test::SimProcess;

namespace {

// Takes the two addresses separately so that a test can leave one service dead while the other
// answers.
std::unique_ptr<BridgeApiService> clientFor(const QString& bridgeUrl, const QString& daemonUrl) {
  BridgeApiConfig config;
  config.bridgeBaseUrl = bridgeUrl;
  config.daemonBaseUrl = daemonUrl;
  return std::make_unique<BridgeApiService>(config);
}

std::unique_ptr<BridgeApiService> clientFor(const SimProcess& sim) { return clientFor(sim.bridgeUrl, sim.daemonUrl); }

// Polls `probe` until it holds; generous bound, no fixed sleeps.
template <typename Probe>
bool eventually(Probe probe, int boundMs = 15000) {
  // Time spent inside the probe counts towards the bound, but a running probe is not interrupted,
  // so the total can exceed it.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < boundMs) {
    if (probe()) return true;
    // Not a pause: this returns as soon as no events are pending, 100 ms being only the upper
    // limit, so the probe runs again almost at once.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  // One last try after the bound, so a condition that came true during the final pass still
  // counts.
  return probe();
}

}  // namespace

// The printer and version given to the simulator at its start must come back through the client's
// health probe unchanged.
TEST(SimEndToEnd, ProbesSeeBothServicesOnlineWithTheirReportedFields) {
  SimProcess sim({"--default-printer", "EPSON TM-T20III", "--bridge-version", "2.4.0"});
  auto api = clientFor(sim);

  const auto bridge = runTask(api->checkBridgeHealth());
  EXPECT_TRUE(bridge.isOnline);
  EXPECT_EQ(bridge.version, "2.4.0");
  EXPECT_EQ(bridge.defaultPrinter, "EPSON TM-T20III");
  EXPECT_GE(bridge.latencyMs, 0);
  EXPECT_LT(bridge.latencyMs, 1200);
  EXPECT_FALSE(bridge.error.has_value());

  const auto whatsApp = runTask(api->checkWhatsAppStatus());
  EXPECT_TRUE(whatsApp.isOnline);
  // Online and ready are separate: the daemon answers, but with no phone paired it offers a QR and
  // reports no number.
  EXPECT_FALSE(whatsApp.isReady);
  EXPECT_EQ(whatsApp.status, "QR_READY");
  ASSERT_TRUE(whatsApp.qr.has_value());
  EXPECT_EQ(whatsApp.qr->toStdString(), sim.currentQr());
  EXPECT_FALSE(whatsApp.phone.has_value());
}

// A refused connection must come back as an ordinary result with an error text and zero latency,
// and the actions as false or empty.
TEST(SimEndToEnd, ProbesOfNothingListeningAreOffline) {
  auto api = clientFor(test::deadUrl(), test::deadUrl());

  const auto bridge = runTask(api->checkBridgeHealth());
  EXPECT_FALSE(bridge.isOnline);
  EXPECT_EQ(bridge.latencyMs, 0);
  EXPECT_EQ(bridge.version, "");
  ASSERT_TRUE(bridge.error.has_value());
  EXPECT_FALSE(bridge.error->isEmpty());

  const auto whatsApp = runTask(api->checkWhatsAppStatus());
  EXPECT_FALSE(whatsApp.isOnline);
  EXPECT_EQ(whatsApp.status, "DISCONNECTED");
  EXPECT_EQ(whatsApp.error, QStringLiteral("Cannot connect to daemon on port 3100"));
  EXPECT_FALSE(runTask(api->getWhatsAppQr()).has_value());
  EXPECT_FALSE(runTask(api->sendTestPrint()));
  EXPECT_FALSE(runTask(api->sendTestWhatsApp(QStringLiteral("+960 7771234"))));
  EXPECT_FALSE(runTask(api->logoutWhatsApp()));
}

// Only the daemon's address works here, so a READY status with a phone number cannot have come
// through the bridge.
TEST(SimEndToEnd, WithTheBridgeDownTheDaemonIsAskedDirectly) {
  SimProcess sim;
  sim.pair();
  auto api = clientFor(test::deadUrl(), sim.daemonUrl);
  const auto whatsApp = runTask(api->checkWhatsAppStatus());
  EXPECT_TRUE(whatsApp.isOnline);
  EXPECT_TRUE(whatsApp.isReady);
  EXPECT_EQ(whatsApp.status, "READY");
  EXPECT_EQ(whatsApp.phone, QStringLiteral("9607771234"));
}

TEST(SimEndToEnd, QrIsThereUntilPairedThenAbsent) {
  SimProcess sim({"--phone", "+960 7654321"});
  auto api = clientFor(sim);

  // Must be read before pairing, since the same call has to come back empty afterwards.
  const auto qr = runTask(api->getWhatsAppQr());
  ASSERT_TRUE(qr.has_value());
  EXPECT_TRUE(qr->startsWith("2@"));
  EXPECT_EQ(qr->toStdString(), sim.currentQr());

  sim.pair();
  EXPECT_FALSE(runTask(api->getWhatsAppQr()).has_value());
  const auto whatsApp = runTask(api->checkWhatsAppStatus());
  EXPECT_TRUE(whatsApp.isReady);
  EXPECT_EQ(whatsApp.status, "READY");
  // The number comes back exactly as given at the start, plus sign and space included.
  EXPECT_EQ(whatsApp.phone, QStringLiteral("+960 7654321"));
  EXPECT_FALSE(whatsApp.qr.has_value());
}

TEST(SimEndToEnd, QrRenewsWhileUnpaired) {
  SimProcess sim({"--qr-refresh", "1"});
  auto api = clientFor(sim);
  const auto first = runTask(api->getWhatsAppQr());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(eventually([&] {
    const auto now = runTask(api->getWhatsAppQr());
    // An absent or empty code does not count as renewed; only a different, non-empty one ends the
    // wait.
    return now.has_value() && !now->isEmpty() && *now != *first;
  })) << "the QR did not renew";
}

TEST(SimEndToEnd, PairsByItselfAfterTheDelay) {
  // The delay has to outlast the first check below, which expects an unpaired session, and stay
  // well within the 15 seconds `eventually` allows.
  SimProcess sim({"--pair-after", "4"});
  auto api = clientFor(sim);
  EXPECT_FALSE(runTask(api->checkWhatsAppStatus()).isReady);
  EXPECT_TRUE(eventually([&] { return runTask(api->checkWhatsAppStatus()).isReady; }));
  EXPECT_FALSE(runTask(api->getWhatsAppQr()).has_value());
}

TEST(SimEndToEnd, TestPrintIsValidatedAndStored) {
  SimProcess sim;
  auto api = clientFor(sim);
  // Taken before the print so that a run across midnight passes: a receipt dated just before it
  // matches `before`, one dated just after matches the current date read later.
  const QDate before = QDate::currentDate();
  ASSERT_TRUE(runTask(api->sendTestPrint()));

  const auto receipts = sim.get("/admin/receipts");
  // Stops the test here if nothing was stored, as the lines below index the first receipt.
  ASSERT_EQ(receipts.size(), 1u);
  const auto& r = receipts[0]["receipt"];
  EXPECT_EQ(r["invoiceNumber"], "TEST-1001");
  EXPECT_EQ(r["cashier"], "Admin");
  EXPECT_EQ(r["customer"], "Test Customer");
  EXPECT_EQ(r["paymentMethod"], "TEST");
  EXPECT_EQ(r["footer"], "TALVEX System Diagnostic Print OK");
  ASSERT_EQ(r["items"].size(), 2u);
  EXPECT_EQ(r["items"][0]["name"], "TALVEX Terminal Bridge");
  // The JSON number types matter, not just the values: a price sent as 10 instead of 10.0 would
  // read as an integer and fail the next check.
  EXPECT_TRUE(r["items"][0]["quantity"].is_number_integer());
  EXPECT_TRUE(r["items"][0]["unitPrice"].is_number_float());
  const QString date = QString::fromStdString(r["date"].get<std::string>());
  EXPECT_TRUE(date == before.toString(Qt::ISODate) || date == QDate::currentDate().toString(Qt::ISODate))
      << date.toStdString();
  // Hours and minutes only; a time with seconds, such as 14:05:30, does not parse with this format
  // and fails.
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(r["time"].get<std::string>()), "HH:mm").isValid());
}

TEST(SimEndToEnd, TestMessageNeedsAPairedSessionAndAValidNumber) {
  SimProcess sim;
  auto api = clientFor(sim);
  // The number is the one accepted further down, so the missing session is the only reason for
  // this refusal.
  EXPECT_FALSE(runTask(api->sendTestWhatsApp(QStringLiteral("+960 7771234")))) << "sent while unpaired";

  sim.pair();
  EXPECT_FALSE(runTask(api->sendTestWhatsApp(QStringLiteral("+960")))) << "a bare country code was accepted";
  EXPECT_TRUE(runTask(api->sendTestWhatsApp(QStringLiteral("+960 7771234"))));

  const auto messages = sim.get("/admin/messages");
  // Exactly one message: the two refused attempts must have left nothing behind in the simulator.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["phone"], "+960 7771234");
}

TEST(SimEndToEnd, LogoutReturnsToAFreshQr) {
  SimProcess sim;
  auto api = clientFor(sim);
  // Kept from before the pairing, to prove at the end that logout starts a new session instead of
  // showing the old code again.
  const auto before = runTask(api->getWhatsAppQr());
  ASSERT_TRUE(before.has_value());
  sim.pair();
  // Without a paired session the logout below would prove nothing, so the test stops here if
  // pairing failed.
  ASSERT_TRUE(runTask(api->checkWhatsAppStatus()).isReady);

  EXPECT_TRUE(runTask(api->logoutWhatsApp()));

  const auto whatsApp = runTask(api->checkWhatsAppStatus());
  EXPECT_TRUE(whatsApp.isOnline);
  EXPECT_FALSE(whatsApp.isReady);
  EXPECT_EQ(whatsApp.status, "QR_READY");
  EXPECT_FALSE(whatsApp.phone.has_value());
  const auto after = runTask(api->getWhatsAppQr());
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(*after, *before) << "a new session must show a new QR";
  // The number is valid, so the refusal shows that the logout ended the session on the daemon as
  // well.
  EXPECT_FALSE(runTask(api->sendTestWhatsApp(QStringLiteral("+960 7771234"))));
}

// The simulated services refuse a POST without any framing, as strict servers do; the admin routes do not.
TEST(SimEndToEnd, UnframedPostsAreRefusedWithLengthRequired) {
  SimProcess sim;
  // Writes the request by hand over a raw socket, as the headers must contain neither
  // Content-Length nor Transfer-Encoding. A failed connection returns a text that matches no
  // expected status line.
  const auto answerTo = [](int port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(10000)) return QByteArray("no connection");
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(10000)) answer += socket.readAll();
    // Keeps the status line only, without its line end; the headers and body that follow are not
    // compared.
    return answer.left(answer.indexOf("\r\n"));
  };
  EXPECT_EQ(answerTo(sim.daemonPort, "/api/logout"), "HTTP/1.1 411 Length Required");
  EXPECT_EQ(answerTo(sim.daemonPort, "/api/send-test"), "HTTP/1.1 411 Length Required");
  EXPECT_EQ(answerTo(sim.bridgePort, "/print/receipt"), "HTTP/1.1 411 Length Required");
  // The same unframed request is accepted on an admin route, so the refusals above belong to the
  // simulated services and not to the server as a whole.
  EXPECT_EQ(answerTo(sim.daemonPort, "/admin/reset"), "HTTP/1.1 200 OK");
  // The client frames its empty logout body, so the daemon takes it.
  sim.pair();
  // Pairs first, so that the client's logout has a session to end and the last check can see it
  // gone.
  auto api = clientFor(sim);
  EXPECT_TRUE(runTask(api->logoutWhatsApp()));
  EXPECT_FALSE(runTask(api->checkWhatsAppStatus()).isReady);
}
