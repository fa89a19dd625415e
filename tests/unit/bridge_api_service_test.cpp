// The HTTP side of BridgeApiService against the loopback responder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "services/http/bridge_api_service.h"
#include "support/http_responder.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"

using talvex::BridgeApiConfig;
using talvex::BridgeApiService;
using talvex::BridgeServiceStatus;
using talvex::ServiceControlResult;
using talvex::WhatsAppServiceStatus;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;
using talvex::test::json;
using talvex::test::runTask;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;
// For routes written out field by field because they also need a delay or a drip.
const Headers kJson{{"Content-Type", "application/json"}};

// Gives each test a bridge and a daemon responder of its own. GoogleTest builds a new fixture
// object for each test and each table row, so request counts start from zero and routes set in one
// test do not reach the next.
class Client : public ::testing::Test {
 protected:
  // Takes the two base URLs separately, so a test can cut off one side and keep the other. The
  // client comes back in a unique_ptr because some tests destroy it with reset() while a task is
  // still running.
  std::unique_ptr<BridgeApiService> service(const QString& bridge, const QString& daemon) {
    BridgeApiConfig config;
    config.bridgeBaseUrl = bridge;
    config.daemonBaseUrl = daemon;
    return std::make_unique<BridgeApiService>(config);
  }
  std::unique_ptr<BridgeApiService> service() { return service(bridge_.baseUrl(), daemon_.baseUrl()); }
  // Each call asks for a port again, so two calls in one test are two separate lookups.
  QString nowhere() const { return QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort()); }
  // A health probe that times out at the 1200 ms limit: not before it, and done by `latestMs`.
  void expectHealthTimesOutAtTheLimit(qint64 latestMs) {
    // The caller must have set the "/health" route before this, since the probe goes out straight
    // away.
    auto api = service();
    QElapsedTimer clock;
    clock.start();
    const BridgeServiceStatus status = runTask(api->checkBridgeHealth());
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(status, BridgeServiceStatus::offline("Request timed out after 1200 ms"));
    // A coarse timer may fire 5 % early, which for 1200 ms means after 1140 ms; 1100 leaves a
    // little room below that and still rules out a probe that gives up at once.
    EXPECT_GE(elapsed, 1100);
    EXPECT_LT(elapsed, latestMs);
  }

  HttpResponder bridge_;
  HttpResponder daemon_;
};

// ---- health ----

struct HealthCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it
  // must be unique there and hold only letters, digits and underscores.
  const char* name;
  HttpRoute route;
  BridgeServiceStatus expected;  // latency of an online answer is checked apart
};

// Adds the parameter through WithParamInterface, because Client already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class HealthTable : public Client, public ::testing::WithParamInterface<HealthCase> {};

// Runs one row: serve the route, probe once, compare the whole status.
TEST_P(HealthTable, Answer) {
  const HealthCase& c = GetParam();
  bridge_.route("/health", c.route);
  auto api = service();
  BridgeServiceStatus status = runTask(api->checkBridgeHealth());
  if (status.isOnline) {
    EXPECT_GE(status.latencyMs, 0);
    // The measured latency differs from run to run, so it is replaced by the row's value before
    // the comparison; the check above has already seen the real one. Offline answers keep theirs,
    // so they must match the row exactly.
    status.latencyMs = c.expected.latencyMs;
  }
  EXPECT_EQ(status, c.expected);
  // One request also means no retry and no second hop: in the redirect row a client that followed
  // the Location header would have asked for "/elsewhere" as well. It is an ASSERT because the
  // next line indexes the list.
  ASSERT_EQ(bridge_.requests().size(), 1);
  EXPECT_EQ(bridge_.requests()[0].method, "GET");
}

// The bytes c3 a9 are one letter in UTF-8 but two in Latin-1. Rows that share this body and differ
// only in Content-Type therefore show which decoding was chosen.
const QByteArray kUtf8Name = "{\"version\":\"caf\xc3\xa9\"}";

// The rows fix three rules. Missing or null fields fall back to "1.1.8" and "None", and a number
// is taken as its text, so 2 becomes "2". Only status 200 is online; 201 and 302 are failures like
// 503. The charset named in the header decides the decoding, quoted or not; without one, JSON is
// read as UTF-8 and plain text or a missing type as Latin-1, and an unknown charset means Latin-1
// even for JSON.
INSTANTIATE_TEST_SUITE_P(
    Client, HealthTable,
    ::testing::Values(
        HealthCase{"EmptyObject", json("{}"), BridgeServiceStatus::online("1.1.8", "None", 0)},
        HealthCase{"FullObject", json(R"({"version":"2.0.1","defaultPrinter":"POS-80C","extra":[1]})"),
                   BridgeServiceStatus::online("2.0.1", "POS-80C", 0)},
        HealthCase{"NullsAndNumbers", json(R"({"version":2,"defaultPrinter":null})"),
                   BridgeServiceStatus::online("2", "None", 0)},
        HealthCase{"JsonList", json("[1,2]"), BridgeServiceStatus::offline("Response is not a JSON object")},
        HealthCase{"Unavailable", json("{}", 503), BridgeServiceStatus::offline("HTTP 503")},
        HealthCase{"CreatedIsNotOk", json("{}", 201), BridgeServiceStatus::offline("HTTP 201")},
        HealthCase{"RedirectNotFollowed",
                   {.status = 302, .headers = {{"Location", "/elsewhere"}}},
                   BridgeServiceStatus::offline("HTTP 302")},
        HealthCase{"Utf8Json", json(kUtf8Name), BridgeServiceStatus::online(QString::fromUtf8("caf\u00e9"), "None", 0)},
        HealthCase{"PlainTextIsLatin1",
                   {.headers = {{"Content-Type", "text/plain"}}, .body = kUtf8Name},
                   BridgeServiceStatus::online(QString::fromUtf8("caf\u00c3\u00a9"), "None", 0)},
        HealthCase{"NoContentTypeIsLatin1",
                   {.body = kUtf8Name},
                   BridgeServiceStatus::online(QString::fromUtf8("caf\u00c3\u00a9"), "None", 0)},
        HealthCase{"NamedLatin1",
                   {.headers = {{"Content-Type", "application/json; charset=ISO-8859-1"}},
                    .body = "{\"version\":\"caf\xe9\"}"},
                   BridgeServiceStatus::online(QString::fromUtf8("caf\u00e9"), "None", 0)},
        HealthCase{"QuotedUtf8OnText",
                   {.headers = {{"Content-Type", "text/plain; charset=\"utf-8\""}}, .body = kUtf8Name},
                   BridgeServiceStatus::online(QString::fromUtf8("caf\u00e9"), "None", 0)},
        HealthCase{"UnknownCharsetIsLatin1",
                   {.headers = {{"Content-Type", "application/json; charset=x-klingon"}}, .body = kUtf8Name},
                   BridgeServiceStatus::online(QString::fromUtf8("caf\u00c3\u00a9"), "None", 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// A 200 whose connection closes five bytes before the announced end of the body.
HttpRoute cutShort() {
  HttpRoute route = json("{\"version\":\"1.0\",\"defaultPrinter\":\"P\"}");
  // The encoded size counts head and body together. The body is 38 bytes long, so the head and 33
  // bytes of the body still arrive, and the failure comes after a good status line has been seen.
  route.closeAfterBytes = int(HttpResponder::encode(route).size()) - 5;
  return route;
}

TEST_F(Client, HealthFailuresAreOfflineWithTheFailureText) {
  struct Row {
    const char* name;
    HttpRoute route;
    QString errorPrefix;
  };
  // The errors are matched by prefix because the parser's message goes on with details of its own.
  // Both large bodies are valid JSON, so only their size can fail them. The first is 1 MiB plus 18
  // bytes, just past the limit. The second is white space followed by an object and carries no
  // Content-Length, so the client has to notice the size while it reads.
  const Row rows[] = {
      {"not json", json("hello"), "[json.exception.parse_error"},
      {"cut short in the body", cutShort(), ""},
      {"too big", json("{\"v\":\"" + QByteArray(1024 * 1024 + 10, 'a') + "\"}"), "Response body larger than 1 MiB"},
      {"too big, no length",
       {.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
               QByteArray(2 * 1024 * 1024, ' ') + "{}"},
       "Response body larger than 1 MiB"},
  };
  for (const Row& row : rows) {
    bridge_.route("/health", row.route);
    auto api = service();
    const BridgeServiceStatus status = runTask(api->checkBridgeHealth());
    EXPECT_FALSE(status.isOnline) << row.name;
    // Must stop the test here, since the lines below dereference the optional.
    ASSERT_TRUE(status.error.has_value()) << row.name;
    EXPECT_FALSE(status.error->isEmpty()) << row.name;
    EXPECT_TRUE(status.error->startsWith(row.errorPrefix)) << row.name << ": " << status.error->toStdString();
    // A failed probe reports no latency, even when a complete head has arrived.
    EXPECT_EQ(status.latencyMs, 0);
  }
}

// The latency has to include the server's wait before answering. The online check comes first
// because an offline status carries a latency of 0 and would fail the bound for the wrong reason.
TEST_F(Client, HealthLatencyCoversTheWait) {
  bridge_.route("/health", {.headers = kJson, .body = "{}", .delayMs = 150});
  auto api = service();
  const BridgeServiceStatus status = runTask(api->checkBridgeHealth());
  ASSERT_TRUE(status.isOnline);
  EXPECT_GE(status.latencyMs, 140);  // timers may fire a little early
}

// Gives the failure value of each operation when both connections are refused: an offline status
// with its text, no QR code, and false for the posts.
TEST_F(Client, NothingListening) {
  auto api = service(nowhere(), nowhere());
  const BridgeServiceStatus health = runTask(api->checkBridgeHealth());
  EXPECT_FALSE(health.isOnline);
  EXPECT_EQ(health.error, QStringLiteral("Connection refused"));
  // The text names port 3100 although this client was given another address, so it is a fixed
  // message and not built from the configured URL.
  EXPECT_EQ(runTask(api->checkWhatsAppStatus()),
            WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"));
  EXPECT_EQ(runTask(api->getWhatsAppQr()), std::nullopt);
  EXPECT_FALSE(runTask(api->sendTestPrint()));
  EXPECT_FALSE(runTask(api->sendTestWhatsApp("1")));
  EXPECT_FALSE(runTask(api->logoutWhatsApp()));
}

TEST_F(Client, StalledServerFailsAtTheLimit) {
  bridge_.route("/health", {.stall = true});
  // The upper bound is loose, to allow for a busy machine; the exact timeout text already tells
  // this ending from others.
  expectHealthTimesOutAtTheLimit(6000);
}

TEST_F(Client, DrippingBodyPastTheLimitFailsAtTheLimit) {
  // Headers at once, then 2 bytes every 200 ms: complete only after ~3 s.
  bridge_.route("/health", {.headers = kJson, .body = "{\"version\":\"1.0\"}", .dripBytes = 2, .dripIntervalMs = 200});
  expectHealthTimesOutAtTheLimit(2800);
}

TEST_F(Client, DestroyedWhileInFlight) {
  bridge_.route("/health", {.headers = kJson, .body = "{}", .delayMs = 200});
  auto api = service();
  auto task = api->checkBridgeHealth();
  // The task lives on outside the client, and its coroutine must still end, with an offline status
  // and without using the destroyed object.
  api.reset();
  const BridgeServiceStatus status = runTask(std::move(task));
  EXPECT_FALSE(status.isOnline);
}

// A program that closes runs no event loop after its client goes; the client's network manager (and its
// thread) must go all the same, and the exchanges it cut short must end with their failure values.
TEST_F(Client, DestroyedMidExchangeLeavesNoManagerBehind) {
  bridge_.route("/health", {.stall = true});
  daemon_.route("/api/logout", {.stall = true});
  // Managers of earlier tests may still be waiting for their deferred deletes and would upset the
  // exact counts below.
  ASSERT_TRUE(talvex::finishNetworkClients(std::chrono::seconds(30))) << "managers of earlier tests";
  auto api = service();
  // One manager serves both the bridge and the daemon.
  EXPECT_EQ(talvex::liveNetworkManagers(), 1);
  bool healthDone = false;
  bool logoutDone = false;
  std::optional<BridgeServiceStatus> health;
  std::optional<bool> loggedOut;
  std::exception_ptr error;
  // The waiters store their results through these pointers, so the locals must outlive both
  // exchanges.
  auto healthWaiter = talvex::test::detail::awaitInto(api->checkBridgeHealth(), &health, &error, &healthDone);
  auto logoutWaiter = talvex::test::detail::awaitInto(api->logoutWhatsApp(), &loggedOut, &error, &logoutDone);
  // Waits until both servers have received their request. Without this the client could be
  // destroyed before anything was sent, and the test would not reach an exchange in progress.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge_.requests().size() == 1 && daemon_.requests().size() == 1; }, 10000));

  api.reset();
  // Delivers just the deferred deletes, to all objects, without running an event loop. Everything
  // checked next must have happened inside reset() or this call.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(healthDone);
  EXPECT_TRUE(logoutDone);
  EXPECT_EQ(health, BridgeServiceStatus::offline("Cancelled: the manager is closing"));
  // An empty optional is not equal to false, so this also shows that a result was stored.
  EXPECT_EQ(loggedOut, false);
  EXPECT_EQ(talvex::liveNetworkManagers(), 0);
  // Should that have failed, the waiters still write into this frame: let them end first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return healthDone && logoutDone; }, 30000));
}

TEST_F(Client, FinishNetworkClientsWaitsForDeferredDeletes) {
  ASSERT_TRUE(talvex::finishNetworkClients(std::chrono::seconds(30))) << "managers of earlier tests";
  auto api = service();
  api.reset();  // its manager now waits for a deferred delete
  // No events have been processed since reset(), so the manager is still counted.
  EXPECT_EQ(talvex::liveNetworkManagers(), 1);
  // Has to carry out the pending delete itself, as nothing else in this test processes events.
  // True means that no manager was left within the time given.
  EXPECT_TRUE(talvex::finishNetworkClients(std::chrono::seconds(10)));
  EXPECT_EQ(talvex::liveNetworkManagers(), 0);
}

// Each operation against a server that never answers: it gives up at its own limit, not before. All run
// side by side, so the whole case lasts as long as the longest limit.
template <typename T>
QCoro::Task<void> timed(QCoro::Task<T> task, const QElapsedTimer* clock, qint64* endedAt) {
  // The result is dropped, since only the moment of the end matters. An exception would skip the
  // write below, leave the time at -1 and let the test's wait run out.
  co_await std::move(task);
  *endedAt = clock->elapsed();
}

TEST_F(Client, EveryLimitIsWaitedOutInFull) {
  for (const char* path : {"/whatsapp/qr", "/print/receipt"}) bridge_.route(path, {.stall = true});
  for (const char* path : {"/api/status", "/api/qr", "/api/send-test", "/api/logout"}) {
    daemon_.route(path, {.stall = true});
  }
  auto api = service();
  auto statusApi = service(nowhere(), daemon_.baseUrl());  // the bridge refuses at once: only the daemon waits
  struct Row {
    const char* name;
    qint64 limitMs;
    // Stays negative until the operation has ended; 0 would be a possible time.
    qint64 endedAt = -1;
  };
  // The order matters: the calls below write to these rows by index. The QR lookup spends one full
  // limit on the bridge and then another on the daemon, hence 6000 ms in all.
  Row rows[] = {{"daemon status", 1500},
                {"QR, bridge then daemon", 2 * 3000},
                {"test print", 8000},
                {"test message", 10000},
                {"logout", 5000}};
  QElapsedTimer clock;
  // One clock serves all five and starts before the first call. A later call can only show a
  // slightly longer time, which keeps the lower bounds valid.
  clock.start();
  auto status = timed(statusApi->checkWhatsAppStatus(), &clock, &rows[0].endedAt);
  auto qr = timed(api->getWhatsAppQr(), &clock, &rows[1].endedAt);
  auto print = timed(api->sendTestPrint(), &clock, &rows[2].endedAt);
  auto message = timed(api->sendTestWhatsApp("+9607999999"), &clock, &rows[3].endedAt);
  auto logout = timed(api->logoutWhatsApp(), &clock, &rows[4].endedAt);
  // The longest limit is 10 s, so 60 s only runs out when an operation does not end at all.
  const bool allEnded = QTest::qWaitFor(
      [&] {
        for (const Row& row : rows) {
          if (row.endedAt < 0) return false;
        }
        return true;
      },
      60000);
  ASSERT_TRUE(allEnded);
  // For the test print the bound is 8000 * 95 / 100 - 50 = 7550 ms, for the daemon status 1375 ms.
  // There is no upper bound here beyond the wait above.
  for (const Row& row : rows) {
    // The limits run on coarse timers, which may fire up to 5 % early.
    EXPECT_GE(row.endedAt, row.limitMs * 95 / 100 - 50) << row.name;
  }
}

// ---- WhatsApp status ----

struct StatusCase {
  const char* name;
  std::optional<HttpRoute> bridge;  // nullopt: nothing listens
  // As for the bridge, nullopt sends the client to an address where nothing listens.
  std::optional<HttpRoute> daemon;
  WhatsAppServiceStatus expected;
  // 0 shows that the bridge's answer was enough; 1 that the daemon was asked, and asked once.
  int daemonRequests;
};

class StatusTable : public Client, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTable, BridgeFirstThenDaemon) {
  const StatusCase& c = GetParam();
  if (c.bridge) bridge_.route("/whatsapp/status", *c.bridge);
  if (c.daemon) daemon_.route("/api/status", *c.daemon);
  // A side without a route keeps its responder running, but the client is given another address,
  // so the connection is refused rather than answered with an error.
  auto api = service(c.bridge ? bridge_.baseUrl() : nowhere(), c.daemon ? daemon_.baseUrl() : nowhere());
  EXPECT_EQ(runTask(api->checkWhatsAppStatus()), c.expected);
  EXPECT_EQ(daemon_.requestsFor("/api/status").size(), c.daemonRequests);
}

// Builds the expected status with the model's own fromJson. The table thus checks whose answer was
// used, not how the fields are read.
WhatsAppServiceStatus statusOf(const char* jsonText) {
  return WhatsAppServiceStatus::fromJson(nlohmann::json::parse(jsonText));
}

// The bridge's answer counts only when it is a 200 with a JSON object; a 404, a refused connection
// or a list sends the question on to the daemon. In the first row the daemon would say "x", so a
// wrong choice would show. A daemon status other than 200 gives the plain offline value, while an
// unreadable body or a list gives the same text as a failed connection.
INSTANTIATE_TEST_SUITE_P(
    Client, StatusTable,
    ::testing::Values(StatusCase{"BridgeAnswers", json(R"({"status":"ready","phone":"4917"})"),
                                 json(R"({"status":"x"})"), statusOf(R"({"status":"ready","phone":"4917"})"), 0},
                      StatusCase{"Bridge404DaemonDecides", json("{}", 404), json(R"({"status":"authenticated"})"),
                                 statusOf(R"({"status":"authenticated"})"), 1},
                      StatusCase{"BridgeDownDaemonUp", std::nullopt, json(R"({"qr":"abc"})"),
                                 statusOf(R"({"qr":"abc"})"), 1},
                      StatusCase{"BridgeListFallsBack", json("[]"), json("{}"), statusOf("{}"), 1},
                      StatusCase{"DaemonNot200", json("{}", 500), json("{}", 503), WhatsAppServiceStatus::offline(), 1},
                      StatusCase{"DaemonBadBody", std::nullopt, json("nope"),
                                 WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"), 1},
                      StatusCase{"DaemonList", std::nullopt, json("[]"),
                                 WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Client, StalledBridgeStatusFallsBackAfterItsLimit) {
  bridge_.route("/whatsapp/status", {.stall = true});
  daemon_.route("/api/status", json(R"({"status":"READY"})"));
  auto api = service();
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(runTask(api->checkWhatsAppStatus()), statusOf(R"({"status":"READY"})"));
  // The daemon answers at once, so nearly all of this time is the wait for the bridge. A shorter
  // time would mean the fallback began before the bridge's limit was up.
  EXPECT_GE(clock.elapsed(), 1400);
  EXPECT_LT(clock.elapsed(), 6000);
}

// ---- QR ----

struct QrCase {
  const char* name;
  HttpRoute bridge;
  HttpRoute daemon;
  // nullopt means that neither side gave a code, which is a different result from an empty text.
  std::optional<QString> expected;
  int daemonRequests;
};

class QrTable : public Client, public ::testing::WithParamInterface<QrCase> {};

TEST_P(QrTable, Lookup) {
  const QrCase& c = GetParam();
  bridge_.route("/whatsapp/qr", c.bridge);
  daemon_.route("/api/qr", c.daemon);
  auto api = service();
  EXPECT_EQ(runTask(api->getWhatsAppQr()), c.expected);
  EXPECT_EQ(daemon_.requestsFor("/api/qr").size(), c.daemonRequests);
}

// Within one body the keys are tried in the order qr, qrCode, code, whatever their order in the
// text, and null is skipped. An empty qr from the bridge ends the search in that body: the
// daemon's "d" wins over the bridge's own "b". The daemon's empty code, the last resort, is
// returned as it is.
INSTANTIATE_TEST_SUITE_P(
    Client, QrTable,
    ::testing::Values(QrCase{"QrCodeOnly", json(R"({"qrCode":"abc"})"), json(R"({"qr":"daemon"})"), QString("abc"), 0},
                      QrCase{"KeyOrder", json(R"({"code":"c","qrCode":"b","qr":"a"})"), json("{}"), QString("a"), 0},
                      QrCase{"NullSkipped", json(R"({"qr":null,"code":"c"})"), json("{}"), QString("c"), 0},
                      QrCase{"EmptyQrAsksDaemon", json(R"({"qr":"","qrCode":"b"})"), json(R"({"qrCode":"d"})"),
                             QString("d"), 1},
                      QrCase{"DaemonEmptyCodeIsText", json("{}", 500), json(R"({"code":""})"), QString(""), 1},
                      QrCase{"DaemonNothing", json("{}"), json(R"({"other":1})"), std::nullopt, 1},
                      QrCase{"DaemonNot200", json("{}", 404), json(R"({"qr":"x"})", 500), std::nullopt, 1},
                      QrCase{"DaemonList", json("[]"), json("[\"qr\"]"), std::nullopt, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- posts ----

TEST(TestReceipt, CompactKeysInOrderRealsWithPoint) {
  // The 59 seconds must be cut off, not rounded up to 07:05, and the single digits must be padded
  // with a zero.
  const QDateTime at(QDate(2026, 3, 5), QTime(7, 4, 59));
  // Compared as text, because parsing would hide the key order, the absence of spaces and the form
  // 0.0 instead of 0.
  EXPECT_EQ(BridgeApiService::_testReceiptJson(at).toStdString(),
            R"({"invoiceNumber":"TEST-1001","date":"2026-03-05","time":"07:04","cashier":"Admin",)"
            R"("customer":"Test Customer","items":[{"name":"TALVEX Terminal Bridge","quantity":1,"unitPrice":0.0,)"
            R"("total":0.0},{"name":"TALVEX Terminal Bridge Manager","quantity":1,"unitPrice":0.0,"total":0.0}],)"
            R"("subtotal":0.0,"tax":0.0,"discount":0.0,"total":0.0,"paymentMethod":"TEST",)"
            R"("footer":"TALVEX System Diagnostic Print OK"})");
  // An hour past noon shows that the time is written in 24-hour form.
  const QDateTime evening(QDate(2026, 12, 31), QTime(23, 59, 0));
  EXPECT_NE(BridgeApiService::_testReceiptJson(evening).indexOf(R"("date":"2026-12-31","time":"23:59")"), -1);
}

TEST_F(Client, TestPrintSendsTheReceipt) {
  bridge_.route("/print/receipt", json("{}"));
  auto api = service();
  // The receipt carries the time to the minute, and the minute may turn while the request runs.
  // The body must then match the receipt of one end of the call or the other.
  const QDateTime before = QDateTime::currentDateTime();
  EXPECT_TRUE(runTask(api->sendTestPrint()));
  const QDateTime after = QDateTime::currentDateTime();
  ASSERT_EQ(bridge_.requests().size(), 1);
  const auto& request = bridge_.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/print/receipt");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_TRUE(request.body == BridgeApiService::_testReceiptJson(before) ||
              request.body == BridgeApiService::_testReceiptJson(after))
      << request.body.toStdString();

  // Only 200 counts as printed, so even the success codes 201 and 204 give false.
  for (int status : {201, 204, 500}) {
    bridge_.route("/print/receipt", json("{}", status));
    EXPECT_FALSE(runTask(api->sendTestPrint())) << status;
  }
}

TEST_F(Client, TestMessageBody) {
  daemon_.route("/api/send-test", json("{\"ok\":true}"));
  auto api = service();
  const QString phone = QString::fromUtf8("+49 170 \"1\"\\ \u00fc");
  EXPECT_TRUE(runTask(api->sendTestWhatsApp(phone)));
  ASSERT_EQ(daemon_.requests().size(), 1);
  const auto& request = daemon_.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.body.toStdString(), "{\"phone\":\"+49 170 \\\"1\\\"\\\\ \xc3\xbc\"}");
  daemon_.route("/api/send-test", json("{}", 400));
  EXPECT_FALSE(runTask(api->sendTestWhatsApp("1")));
}

TEST_F(Client, LogoutPostsNothing) {
  // The body is not JSON and the logout still succeeds, so only the status decides.
  daemon_.route("/api/logout", {.body = "bye"});
  auto api = service();
  EXPECT_TRUE(runTask(api->logoutWhatsApp()));
  ASSERT_EQ(daemon_.requests().size(), 1);
  const auto& request = daemon_.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/logout");
  EXPECT_TRUE(request.body.isEmpty());
  EXPECT_FALSE(request.hasHeader("Content-Type"));
  // Framed as an empty body, so a strict server neither waits for one nor refuses the request.
  EXPECT_EQ(request.header("Content-Length"), "0");
  EXPECT_FALSE(request.hasHeader("Transfer-Encoding"));
  daemon_.route("/api/logout", {.status = 404});
  EXPECT_FALSE(runTask(api->logoutWhatsApp()));
}

// ---- bodies past the cap ----

// Only a parsed 200 body is held to the size cap: a larger body elsewhere changes nothing of the result.
TEST_F(Client, BodiesPastTheCapKeepWhatTheStatusSays) {
  // Twice the cap and not JSON, so an operation that parsed it could not succeed.
  const QByteArray big(2 * 1024 * 1024, 'x');
  // Builds a response without Content-Length, whose body ends when the connection closes. The
  // client cannot learn the size from the head.
  const auto unframed = [&](const char* statusLine) {
    return HttpRoute{.raw = QByteArray(statusLine) + "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + big};
  };
  struct Row {
    const char* name;
    HttpRoute route;
    BridgeServiceStatus health;
    WhatsAppServiceStatus daemonStatus;
    bool posted;  // the test print, the test message and the logout
  };
  // With 503 and 404 the status settles each result before the size matters. With 200 the two
  // operations that parse the body fail, the daemon's with its connection text, while the three
  // posts succeed.
  const Row rows[] = {
      {"503 with a length",
       {.status = 503, .body = big},
       BridgeServiceStatus::offline("HTTP 503"),
       WhatsAppServiceStatus::offline(),
       false},
      {"404 without a length", unframed("HTTP/1.1 404 Not Found"), BridgeServiceStatus::offline("HTTP 404"),
       WhatsAppServiceStatus::offline(), false},
      {"200 with a length",
       {.body = big},
       BridgeServiceStatus::offline("Response body larger than 1 MiB"),
       WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"),
       true},
      {"200 without a length", unframed("HTTP/1.1 200 OK"),
       BridgeServiceStatus::offline("Response body larger than 1 MiB"),
       WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"), true},
  };
  for (const Row& row : rows) {
    for (const char* path : {"/health", "/print/receipt"}) bridge_.route(path, row.route);
    for (const char* path : {"/api/status", "/api/send-test", "/api/logout"}) daemon_.route(path, row.route);
    auto api = service(bridge_.baseUrl(), daemon_.baseUrl());
    EXPECT_EQ(runTask(api->checkBridgeHealth()), row.health) << row.name;
    // Its bridge refuses the connection, so the status can only come from the daemon's large
    // answer.
    auto direct = service(nowhere(), daemon_.baseUrl());
    EXPECT_EQ(runTask(direct->checkWhatsAppStatus()), row.daemonStatus) << row.name;
    EXPECT_EQ(runTask(api->sendTestPrint()), row.posted) << row.name;
    EXPECT_EQ(runTask(api->sendTestWhatsApp("+9607999999")), row.posted) << row.name;
    EXPECT_EQ(runTask(api->logoutWhatsApp()), row.posted) << row.name;
  }
}

// ---- service forwarders ----

TEST(ClientForwarders, ReachTheOneControllerAndSurviveDestruction) {
  // Answers each command with a non-zero exit code, one for "stop" and another for the rest. The
  // results below are successes all the same, so the controller must accept these codes for the
  // command they belong to.
  talvex::test::ScriptedRunner fake(
      [](const QString&, const QStringList& args) {
        return talvex::ProcessResult{.exitCode = args.value(0) == "stop" ? 1062 : 1056};
      },
      20);
  BridgeApiConfig config;
  config.runner = fake.runner();
  config.executablePath = QStringLiteral("/opt/talvex/manager");
  auto api = std::make_unique<BridgeApiService>(config);
  EXPECT_EQ(runTask(api->startAllServices()), (ServiceControlResult{true, "Services started."}));
  EXPECT_EQ(runTask(api->stopAllServices()), (ServiceControlResult{true, "Services stopped."}));
  // Starting and stopping take two commands each.
  EXPECT_EQ(fake.calls().size(), 4);

  auto pending = api->restartAllServices();
  // The restart is under way when the client goes, and it must still run its remaining commands.
  // It adds four calls to the four above, and its result is that of the final start.
  api.reset();
  EXPECT_EQ(runTask(std::move(pending)), (ServiceControlResult{true, "Services started."}));
  EXPECT_EQ(fake.calls().size(), 8);
}

}  // namespace
