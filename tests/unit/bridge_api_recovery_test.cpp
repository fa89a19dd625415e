// The client after exchanges it had to give up: badly framed answers, stalls, answers past the limit. Each
// must leave it able to make the next one; Qt allows six connections a host, so a seventh stuck exchange
// would leave the service offline for the client's whole life.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <unistd.h>
#include <algorithm>
#include <chrono>

#include "services/http/bridge_api_service.h"
#include "support/http_responder.h"
#include "support/run_task.h"

using talvex::BridgeApiConfig;
using talvex::BridgeApiLimits;
using talvex::BridgeApiService;
using talvex::BridgeServiceStatus;
using talvex::WhatsAppServiceStatus;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;
using talvex::test::runTask;
using namespace std::chrono_literals;

namespace {

// Chunked answers the server closes the connection after. Qt finishes neither: each waits out its limit.
const QByteArray kChunkSizeNotHex = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n";
const QByteArray kChunkShorterThanItsSize = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{}\r\n0\r\n\r\n";

const HttpRoute kGoodHealth{.headers = {{"Content-Type", "application/json"}}, .body = R"({"version":"2.0"})"};
const HttpRoute kGoodStatus{.headers = {{"Content-Type", "application/json"}}, .body = R"({"status":"READY"})"};

QString nowhere() { return QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort()); }

// Short limits keep the many waits of these cases short; the failure does not depend on the limit's length.
BridgeApiConfig shortLimits(const QString& bridge, const QString& daemon, std::chrono::milliseconds limit) {
  BridgeApiConfig config;
  config.bridgeBaseUrl = bridge;
  config.daemonBaseUrl = daemon;
  config.logOnlineChanges = false;
  config.limits = BridgeApiLimits{limit, limit, limit, limit, limit, limit};
  return config;
}

struct Framing {
  const char* name;
  QByteArray raw;
};
const Framing kFramings[] = {{"chunk size not hexadecimal", kChunkSizeNotHex},
                             {"chunk shorter than its size", kChunkShorterThanItsSize}};

// Six bad answers (Qt's connections per host), a good one, twelve more, a good one: each bad request reaches
// the server and each good answer is seen. Both ports: the bridge's health and the daemon's status.
TEST(ClientRecovery, BadlyFramedAnswersNeverLeaveAHostUnreachable) {
  for (const Framing& framing : kFramings) {
    for (const bool daemonPort : {false, true}) {
      SCOPED_TRACE(std::string(framing.name) + (daemonPort ? ", daemon status" : ", bridge health"));
      HttpResponder server;
      const QByteArray path = daemonPort ? "/api/status" : "/health";
      // The daemon is asked only when the bridge fails; here nothing listens there, so it fails at once.
      BridgeApiService api(daemonPort ? shortLimits(nowhere(), server.baseUrl(), 150ms)
                                      : shortLimits(server.baseUrl(), nowhere(), 150ms));
      const auto probeOnline = [&] {
        if (daemonPort) return runTask(api.checkWhatsAppStatus()).isOnline;
        return runTask(api.checkBridgeHealth()).isOnline;
      };
      qsizetype sent = 0;
      for (const int badAnswers : {6, 12}) {
        server.route(path, {.raw = framing.raw});
        for (int i = 0; i < badAnswers; ++i) {
          if (daemonPort) {
            EXPECT_EQ(runTask(api.checkWhatsAppStatus()),
                      WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"));
          } else {
            const BridgeServiceStatus status = runTask(api.checkBridgeHealth());
            EXPECT_FALSE(status.isOnline);
            EXPECT_FALSE(status.error.value_or(QString()).isEmpty());
          }
          EXPECT_EQ(server.requestsFor(path).size(), ++sent) << "bad answer " << i + 1 << " of " << badAnswers;
        }
        server.route(path, daemonPort ? kGoodStatus : kGoodHealth);
        EXPECT_TRUE(probeOnline()) << "after " << badAnswers << " bad answers";
        EXPECT_EQ(server.requestsFor(path).size(), ++sent);
      }
    }
  }
}

// The client's TCP connections to `port`: this process's sockets whose peer is that loopback port.
int clientConnectionsTo(quint16 port) {
  QSet<QByteArray> inodes;
  const QString fds = QStringLiteral("/proc/self/fd");
  for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[64] = {};
    if (::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1) <= 0) continue;
    const QByteArray name(target);
    if (name.startsWith("socket:[")) inodes.insert(name.mid(8, name.size() - 9));
  }
  QFile table(QStringLiteral("/proc/self/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return -1;
  const QByteArray peer = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  int count = 0;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    if (fields.size() < 10 || !fields[2].endsWith(peer)) continue;
    if (inodes.contains(fields[9])) ++count;
  }
  return count;
}

// A thousand exchanges that go wrong in every way the client must give up on, five at a time: none holds a
// connection or a network manager past its end, every request leaves the process, and the next good answer
// is seen.
TEST(ClientRecovery, AThousandBadExchangesLeaveNothingBehind) {
  if (!QFile::exists(QStringLiteral("/proc/self/net/tcp"))) GTEST_SKIP() << "no /proc/self/net/tcp here";
  ASSERT_TRUE(talvex::finishNetworkClients(30s)) << "managers of earlier tests";
  HttpResponder server;
  BridgeApiService api(shortLimits(server.baseUrl(), nowhere(), 60ms));
  const HttpRoute kinds[] = {
      {.raw = kChunkSizeNotHex},
      {.raw = kChunkShorterThanItsSize},
      {.stall = true},  // never answers
      {.headers = {{"Content-Type", "application/json"}},
       .body = "{\"version\":\"1.0\"}",
       .dripBytes = 1,
       .dripIntervalMs = 40},                                        // past the limit
      {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"v"},  // closed before its length
  };
  constexpr int kExchanges = 1000;
  constexpr int kAtOnce = 5;  // below the six a host may have, so none has to queue
  int mostConnections = 0;
  int mostManagers = 0;
  int offline = 0;
  for (int round = 0; round < kExchanges / kAtOnce; ++round) {
    server.route("/health", kinds[round % std::size(kinds)]);
    std::vector<QCoro::Task<BridgeServiceStatus>> probes;
    for (int i = 0; i < kAtOnce; ++i) probes.push_back(api.checkBridgeHealth());
    for (auto& probe : probes) offline += runTask(std::move(probe)).isOnline ? 0 : 1;
    mostConnections = std::max(mostConnections, clientConnectionsTo(server.port()));
    mostManagers = std::max(mostManagers, talvex::liveNetworkManagers());
  }
  EXPECT_EQ(offline, kExchanges);
  EXPECT_LE(mostConnections, kAtOnce + 1) << "connections of given-up exchanges are closed";
  EXPECT_EQ(mostManagers, 1);
  // On a busy machine a few requests may be given up before they are written; a stuck client sends none.
  EXPECT_GE(server.requestsFor("/health").size(), kExchanges * 9 / 10);
  server.route("/health", kGoodHealth);
  EXPECT_TRUE(runTask(api.checkBridgeHealth()).isOnline);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clientConnectionsTo(server.port()) == 0; }, 10000))
      << "still open: " << clientConnectionsTo(server.port());
}

// The limits come from the configuration, and the failure text names the one in force.
TEST(ClientRecovery, ATimedOutExchangeNamesTheConfiguredLimit) {
  HttpResponder server;
  server.route("/health", {.stall = true});
  BridgeApiService api(shortLimits(server.baseUrl(), nowhere(), 150ms));
  EXPECT_EQ(runTask(api.checkBridgeHealth()), BridgeServiceStatus::offline("Request timed out after 150 ms"));
}

}  // namespace
