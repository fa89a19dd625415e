// The start-up chain of window_manager calls, against recorded fake plug-ins.

#include <gtest/gtest.h>

#include "fake_plugins.h"
#include "shell/plugin_channel.h"
#include "shell/window_preparation.h"
#include "support/run_task.h"

namespace talvex {
namespace {

using test::FakePlugins;

// runTask does not carry exceptions out; this turns a PluginError into its text ("" when none came).
QCoro::Task<std::string> failureOf(QCoro::Task<void> task) {
  // Only PluginError is turned into text. The message is copied into a string before the exception
  // object goes away.
  try {
    co_await std::move(task);
  } catch (const PluginError& e) {
    co_return std::string(e.what());
  }
  co_return std::string();
}

// One case: what the fake answers to the three state queries, and whether it answers
// asynchronously. The name becomes the test's suffix.
struct StartState {
  const char* name;
  bool fullScreen, maximized, minimized;
  bool async;
};

class WindowPreparationTest : public ::testing::TestWithParam<StartState> {};

TEST_P(WindowPreparationTest, leavesEveryStartStateForTheSameNormalWindow) {
  const StartState s = GetParam();
  FakePlugins fake;
  fake.publish(TALVEX_WINDOW_MANAGER_PLUGIN);
  fake.setAsynchronous(s.async);
  fake.answer("isFullScreen", {.result = s.fullScreen});
  fake.answer("isMaximized", {.result = s.maximized});
  fake.answer("isMinimized", {.result = s.minimized});
  // The fake must be bound before prepareWindow() runs, and is unbound at the end because it is
  // local to the test.
  plugin_channel::bind(fake.context());

  test::runTask(prepareWindow());

  // Each state is queried in turn, and its corrective call comes right after a true answer, before
  // the next query. So "normal" expects 12 calls, "fullScreen" 13 and "everything" 15.
  std::vector<std::string> expected{"waitUntilReadyToShow", "isFullScreen"};
  if (s.fullScreen) expected.push_back("setFullScreen");
  expected.push_back("isMaximized");
  if (s.maximized) expected.push_back("unmaximize");
  expected.push_back("isMinimized");
  if (s.minimized) expected.push_back("restore");
  for (const char* m :
       {"setSize", "center", "setMinimumSize", "setBackgroundColor", "setSkipTaskbar", "setTitle", "show", "focus"}) {
    expected.push_back(m);
  }
  EXPECT_EQ(fake.methods(), expected);

  // Gives the arguments of the first call with that name, or a null value when there was none,
  // which then fails the comparison.
  auto argsOf = [&](const std::string& method) {
    for (const auto& c : fake.calls()) {
      if (c.method == method) return c.args;
    }
    return nlohmann::json();
  };
  EXPECT_EQ(argsOf("setSize"), (nlohmann::json{{"width", 1180}, {"height", 760}}));
  EXPECT_EQ(argsOf("setMinimumSize"), (nlohmann::json{{"width", 980}, {"height", 650}}));
  EXPECT_EQ(argsOf("setBackgroundColor"), (nlohmann::json{{"argb", 0}}));
  EXPECT_EQ(argsOf("setSkipTaskbar"), (nlohmann::json{{"skip", false}}));
  EXPECT_EQ(argsOf("setTitle"), (nlohmann::json{{"title", "TALVEX Terminal Bridge Manager"}}));
  if (s.fullScreen) {
    EXPECT_EQ(argsOf("setFullScreen"), (nlohmann::json{{"isFullScreen", false}}));
  }
  plugin_channel::bind(nullptr);
}

// Each state is covered alone and all three together. Synchronous and asynchronous answers are
// spread over the cases, not crossed with them.
INSTANTIATE_TEST_SUITE_P(StartStates, WindowPreparationTest,
                         ::testing::Values(StartState{"normal", false, false, false, false},
                                           StartState{"fullScreen", true, false, false, true},
                                           StartState{"maximized", false, true, false, false},
                                           StartState{"minimized", false, false, true, true},
                                           StartState{"everything", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPreparation, stopsAtTheFirstFailingCall) {
  FakePlugins fake;
  fake.publish(TALVEX_WINDOW_MANAGER_PLUGIN);
  fake.setAsynchronous(true);
  // The size call comes before this one, so the failure falls in the middle of the chain.
  fake.answer("center", {.ok = false, .error = "no screen"});
  plugin_channel::bind(fake.context());

  const std::string failure = test::runTask(failureOf(prepareWindow()));
  // Searches for the text instead of comparing it whole, so the exception may add words around the
  // plug-in's message.
  EXPECT_NE(failure.find("no screen"), std::string::npos) << failure;
  // The failed call is itself recorded. Being the last one shows that setMinimumSize and
  // everything after it, including show, was not sent.
  EXPECT_EQ(fake.methods().back(), "center");
  plugin_channel::bind(nullptr);
}

}  // namespace
}  // namespace talvex
