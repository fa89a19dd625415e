// The application's side of plug-in calls and the start-up registrations that depend on it.

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "shell/plugin_channel.h"
#include "shell/plugin_url_launcher.h"
#include "support/run_task.h"

namespace talvex {
namespace {

using test::FakePlugins;

// Checks how a plug-in call turns into a result or a PluginError, with FakePlugins in place of the
// engine. A test scripts the fake, hands its context to plugin_channel::bind, runs a coroutine to
// its end with runTask and looks at the outcome and the recorded calls. The binding is shared
// state that outlives a test, so each test ends by binding nullptr while its fake still exists.
struct Outcome {
  nlohmann::json result;
  std::string error;
};

// The parameters are taken by value because a coroutine keeps them in its frame; references to the
// caller's temporaries could dangle across co_await. Only PluginError becomes text, and other
// exceptions pass on.
QCoro::Task<Outcome> call(QString iface, QString method, std::chrono::milliseconds timeout) {
  const nlohmann::json args = nlohmann::json::object();
  Outcome outcome;
  try {
    outcome.result = co_await plugin_channel::invoke(iface, method, args, timeout);
  } catch (const PluginError& e) {
    outcome.error = e.what();
  }
  co_return outcome;
}

struct ChannelCase {
  const char* name;
  bool async;
  FakePlugins::Answer answer;
  nlohmann::json expectedResult;
  const char* expectedErrorPart;  // "" when the call succeeds
};

class PluginChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(PluginChannelTest, deliversAnswersAndErrors) {
  const ChannelCase c = GetParam();
  FakePlugins fake;
  fake.publish("window_manager");
  fake.setAsynchronous(c.async);
  fake.answer("probe", c.answer);
  plugin_channel::bind(fake.context());
  // The 300 ms bound the row that never answers. The asynchronous rows reply from a 1 ms timer,
  // well within it.
  const Outcome o =
      test::runTask(call(QStringLiteral("window_manager"), QStringLiteral("probe"), std::chrono::milliseconds(300)));
  if (std::string(c.expectedErrorPart).empty()) {
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.result, c.expectedResult);
  } else {
    EXPECT_NE(o.error.find(c.expectedErrorPart), std::string::npos) << o.error;
  }
  plugin_channel::bind(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PluginChannelTest,
    ::testing::Values(
        ChannelCase{"syncResult", false, {.result = {{"width", 3}}}, {{"width", 3}}, ""},
        ChannelCase{"asyncResult", true, {.result = true}, true, ""},
        ChannelCase{
            "syncError", false, {.ok = false, .error = "no window"}, nullptr, "window_manager.probe: no window"},
        ChannelCase{"asyncError", true, {.ok = false, .error = "boom"}, nullptr, "boom"},
        ChannelCase{"neverAnswers", true, {.never = true}, nullptr, "did not answer in time"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginChannel, missingInterfaceOrEngineThrowsAtOnce) {
  plugin_channel::bind(nullptr);
  // The five seconds are not what ends these calls: the expected text is that of a missing
  // interface, not of a timeout.
  Outcome o = test::runTask(call(QStringLiteral("window_manager"), QStringLiteral("show"), std::chrono::seconds(5)));
  EXPECT_NE(o.error.find("no plug-in interfaces"), std::string::npos) << o.error;

  FakePlugins fake;
  plugin_channel::bind(fake.context());
  o = test::runTask(call(QStringLiteral("window_manager"), QStringLiteral("show"), std::chrono::seconds(5)));
  EXPECT_NE(o.error.find("no plug-in interface named window_manager"), std::string::npos) << o.error;
  // The context is bound but nothing was published, so the call must fail without being recorded.
  EXPECT_TRUE(fake.calls().empty());
  plugin_channel::bind(nullptr);
}

TEST(UrlLauncherRegistration, needsThePluginAndThenGoesThroughIt) {
  FakePlugins fake;
  plugin_channel::bind(fake.context());
  EXPECT_THROW(registerPluginUrlLauncher(), PluginError);
  // The failed registration leaves no working launcher behind, and launching then gives false
  // instead of throwing.
  EXPECT_FALSE(test::runTask(UrlLauncher::instance().launch(QStringLiteral("http://127.0.0.1/"))));

  fake.publish("url_launcher");
  fake.answer("launch", {.result = true});
  ASSERT_NO_THROW(registerPluginUrlLauncher());
  EXPECT_TRUE(test::runTask(UrlLauncher::instance().launch(QStringLiteral("http://127.0.0.1:17890/preview/receipt"))));
  // Exactly one call: registering sends none, and the launch before publish never reached the
  // plug-in.
  ASSERT_EQ(fake.calls().size(), 1u);
  EXPECT_EQ(fake.calls()[0].args, (nlohmann::json{{"url", "http://127.0.0.1:17890/preview/receipt"}}));

  fake.answer("canLaunch", {.ok = false, .error = "broken"});
  EXPECT_FALSE(test::runTask(UrlLauncher::instance().canLaunch(QStringLiteral("http://x/")))) << "errors become false";
  // The launcher instance is shared too, so it is cleared before the channel it goes through loses
  // its context.
  UrlLauncher::setInstance(nullptr);
  plugin_channel::bind(nullptr);
}

}  // namespace
}  // namespace talvex
