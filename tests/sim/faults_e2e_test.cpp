// Every injected fault gives the client's offline record, false or nothing, within its time limits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

#include "services/http/bridge_api_service.h"
#include "sim_process.h"
#include "support/run_task.h"

using namespace talvex;
using talvex::test::runTask;
using talvex::test::SimProcess;

namespace {

struct FaultCase {
  const char* name;
  nlohmann::json rules;     // installed on both ports before the operations run
  bool postsSucceed;        // the three POSTs ignore the body, so only status and transport faults fail them
  const char* bridgeError;  // expected error of the health probe, "" = any non-empty text
  bool daemonErrorText;     // whether the WhatsApp offline record carries the "cannot connect" text
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(InjectedFault, GivesOfflineFalseOrNothingAndNeverHangs) {
  const auto& c = GetParam();
  SimProcess sim;
  sim.pair();  // so a failed test message can only come from the fault
  for (const auto& rule : c.rules) sim.fault(rule);

  BridgeApiService api(sim.clientConfig());

  QElapsedTimer clock;
  clock.start();
  // Tasks start at once; awaiting them one after the other lets them run side by side.
  auto health = api.checkBridgeHealth();
  auto whatsApp = api.checkWhatsAppStatus();
  auto qr = api.getWhatsAppQr();
  auto print = api.sendTestPrint();
  auto message = api.sendTestWhatsApp(QStringLiteral("+960 7771234"));
  // A logout that gets through unpairs the session, so it must not overtake a test message that gets through.
  std::optional<bool> sentFirst;
  if (c.postsSucceed) sentFirst = runTask(std::move(message));
  auto logout = api.logoutWhatsApp();

  const auto bridgeStatus = runTask(std::move(health));
  const auto whatsAppStatus = runTask(std::move(whatsApp));
  const auto qrText = runTask(std::move(qr));
  const bool printed = runTask(std::move(print));
  const bool sent = sentFirst ? *sentFirst : runTask(std::move(message));
  const bool loggedOut = runTask(std::move(logout));
  // The longest limit is the test message's 10 s; anything near the watchdog means a hang.
  EXPECT_LT(clock.elapsed(), 16000);

  EXPECT_FALSE(bridgeStatus.isOnline);
  EXPECT_EQ(bridgeStatus.latencyMs, 0);
  ASSERT_TRUE(bridgeStatus.error.has_value());
  if (*c.bridgeError) EXPECT_EQ(*bridgeStatus.error, QString::fromUtf8(c.bridgeError));
  else EXPECT_FALSE(bridgeStatus.error->isEmpty());

  EXPECT_FALSE(whatsAppStatus.isOnline);
  EXPECT_FALSE(whatsAppStatus.isReady);
  EXPECT_EQ(whatsAppStatus.status, "DISCONNECTED");
  if (c.daemonErrorText) EXPECT_EQ(whatsAppStatus.error, QStringLiteral("Cannot connect to daemon on port 3100"));
  else EXPECT_FALSE(whatsAppStatus.error.has_value());

  EXPECT_FALSE(qrText.has_value());
  EXPECT_EQ(printed, c.postsSucceed);
  EXPECT_EQ(sent, c.postsSucceed);
  EXPECT_EQ(loggedOut, c.postsSucceed);
}

// Latencies just past each request's limit: 1200 ms health, 1500 ms status, 3 s QR, 8/10/5 s POSTs.
static const nlohmann::json kPastEveryLimit = nlohmann::json::parse(R"([
  {"path": "/health", "latencyMs": 1700},
  {"path": "/whatsapp/status", "latencyMs": 2000},
  {"path": "/api/status", "latencyMs": 2000},
  {"path": "/whatsapp/qr", "latencyMs": 3500},
  {"path": "/api/qr", "latencyMs": 3500},
  {"path": "/print/receipt", "latencyMs": 8500},
  {"path": "/api/send-test", "latencyMs": 10500},
  {"path": "/api/logout", "latencyMs": 5500}
])");

INSTANTIATE_TEST_SUITE_P(
    BothPorts, InjectedFault,
    ::testing::Values(
        FaultCase{"Status503", nlohmann::json::array({{{"status", 503}}}), false, "HTTP 503", false},
        FaultCase{"Status201IsNotSuccess", nlohmann::json::array({{{"status", 201}}}), false, "HTTP 201", false},
        FaultCase{"MalformedJson", nlohmann::json::array({{{"body", "malformed"}}}), true, "", true},
        FaultCase{"NonObjectJson", nlohmann::json::array({{{"body", "non-object"}}}), true, "", true},
        FaultCase{"EmptyBody", nlohmann::json::array({{{"body", "empty"}}}), true, "", true},
        FaultCase{"WrongCharset", nlohmann::json::array({{{"charset", "utf-16"}}}), true, "", true},
        FaultCase{"DroppedConnection", nlohmann::json::array({{{"drop", true}}}), false, "", true},
        FaultCase{"TruncatedBody", nlohmann::json::array({{{"truncate", true}}}), false, "", true},
        FaultCase{"Stall", nlohmann::json::array({{{"stall", true}}}), false, "", true},
        FaultCase{"ChunkSizeNotHex", nlohmann::json::array({{{"body", "badchunk"}}}), false, "", true},
        FaultCase{"ChunkShorterThanItsSize", nlohmann::json::array({{{"body", "badchunk-short"}}}), false, "", true},
        FaultCase{"LatencyPastTheLimits", kPastEveryLimit, false, "", true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(InjectedFaultScope, AFaultOnOnePathLeavesTheOthersWorking) {
  SimProcess sim;
  sim.fault({{"target", "bridge"}, {"path", "/whatsapp/status"}, {"status", 500}});
  sim.fault({{"target", "bridge"}, {"path", "/health"}, {"status", 503}, {"times", 1}});
  BridgeApiService api(sim.clientConfig());

  EXPECT_FALSE(runTask(api.checkBridgeHealth()).isOnline) << "the one refused health check";
  EXPECT_TRUE(runTask(api.checkBridgeHealth()).isOnline) << "times=1 must wear off";
  // The bridge's WhatsApp status fails, so the client falls back to the daemon, which answers.
  const auto whatsApp = runTask(api.checkWhatsAppStatus());
  EXPECT_TRUE(whatsApp.isOnline);
  EXPECT_EQ(whatsApp.status, "QR_READY");
  EXPECT_TRUE(runTask(api.sendTestPrint()));

  sim.post("/admin/fault/clear");
  EXPECT_TRUE(sim.state()["faults"].empty());
}

TEST(InjectedFaultScope, ClearingReleasesAStalledRequest) {
  SimProcess sim;
  sim.fault({{"path", "/print/receipt"}, {"stall", true}});
  BridgeApiService api(sim.clientConfig());

  QElapsedTimer clock;
  clock.start();
  auto print = api.sendTestPrint();
  // Lift the stall once the simulator holds the request, well inside the 8 s limit.
  bool held = false;
  while (!held && clock.elapsed() < 6000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    held = sim.state()["stalledRequests"] == 1;
  }
  ASSERT_TRUE(held);
  sim.post("/admin/fault/clear");
  EXPECT_TRUE(runTask(std::move(print)));
  EXPECT_LT(clock.elapsed(), 7500);
  EXPECT_EQ(sim.get("/admin/receipts").size(), 1u);
}

// Broken chunks on every path, more times than Qt has connections for a host: once the fault is cleared the
// very next probes of both ports are online again.
TEST(InjectedFaultScope, ClientIsOnlineAgainOnceBrokenChunksStop) {
  SimProcess sim;
  sim.pair();
  BridgeApiConfig config = sim.clientConfig();
  config.logOnlineChanges = false;
  const std::chrono::milliseconds limit{300};  // short waits; the fault does not depend on the limit
  config.limits = {limit, limit, limit, limit, limit, limit};
  BridgeApiService api(config);
  ASSERT_TRUE(runTask(api.checkBridgeHealth()).isOnline);

  for (const char* body : {"badchunk", "badchunk-short"}) {
    sim.post("/admin/fault/clear");
    sim.fault({{"body", body}});
    for (int i = 0; i < 8; ++i) {
      EXPECT_FALSE(runTask(api.checkBridgeHealth()).isOnline) << body;
      EXPECT_EQ(runTask(api.checkWhatsAppStatus()),
                WhatsAppServiceStatus::offline("Cannot connect to daemon on port 3100"))
          << body;
    }
    sim.post("/admin/fault/clear");
    EXPECT_TRUE(runTask(api.checkBridgeHealth()).isOnline) << "after " << body;
    EXPECT_TRUE(runTask(api.checkWhatsAppStatus()).isOnline) << "after " << body;
  }
}
