// The plug-in methods the application calls: the shared list follows the application, and every back end's
// handler table (held to its interface's list when it builds) has each of them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app_plugin_calls.h"
#include "fake_plugins.h"
#include "plugin_methods.h"
#include "shell/plugin_channel.h"
#include "shell/plugin_url_launcher.h"
#include "shell/window_preparation.h"
#include "support/run_task.h"

namespace talvex {
namespace {

using Call = std::pair<std::string, std::string>;  // interface, method

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view method) {
  for (const std::string_view name : names) {
    if (name == method) return true;
  }
  return false;
}

TEST(AppPluginCalls, listWhatTheApplicationSends) {
  test::FakePlugins fake;
  fake.publish(TALVEX_WINDOW_MANAGER_PLUGIN);
  fake.publish(TALVEX_URL_LAUNCHER_PLUGIN);
  // A window in every state that needs undoing, so the preparation makes each of its calls.
  for (const char* state : {"isFullScreen", "isMaximized", "isMinimized"}) fake.answer(state, {.result = true});
  fake.answer("canLaunch", {.result = true});
  fake.answer("launch", {.result = true});
  plugin_channel::bind(fake.context());
  test::runTask(prepareWindow());
  registerPluginUrlLauncher();
  test::runTask(UrlLauncher::instance().canLaunch(QStringLiteral("http://127.0.0.1:17890/preview/receipt")));
  test::runTask(UrlLauncher::instance().launch(QStringLiteral("http://127.0.0.1:17890/preview/receipt")));
  UrlLauncher::setInstance(nullptr);
  plugin_channel::bind(nullptr);

  std::set<Call> sent;
  for (const auto& c : fake.calls()) sent.insert({c.interfaceName, c.method});
  // The entry's own call comes before the preparation, outside what a fake can drive.
  sent.insert({TALVEX_WINDOW_MANAGER_PLUGIN, "ensureInitialized"});
  std::set<Call> listedCalls;
  for (const test::AppPluginCall& c : test::kAppPluginCalls) listedCalls.insert({c.interfaceName, c.method});
  EXPECT_EQ(listedCalls.size(), std::size(test::kAppPluginCalls)) << "a call listed twice";
  EXPECT_EQ(sent, listedCalls);
}

TEST(AppPluginCalls, areInTheirInterfaceOnEveryBackEnd) {
  for (const test::AppPluginCall& c : test::kAppPluginCalls) {
    const std::string interfaceName = c.interfaceName;
    SCOPED_TRACE(interfaceName + "." + c.method);
    if (interfaceName == TALVEX_WINDOW_MANAGER_PLUGIN) {
      EXPECT_TRUE(listed(plugins::kWindowManagerMethods, c.method));
    } else if (interfaceName == TALVEX_URL_LAUNCHER_PLUGIN) {
      EXPECT_TRUE(listed(plugins::kUrlLauncherMethods, c.method));
    } else if (interfaceName == TALVEX_SCREEN_INFO_PLUGIN) {
      EXPECT_TRUE(listed(plugins::kScreenInfoMethods, c.method));
    } else {
      ADD_FAILURE() << "no such interface";
    }
  }
}

}  // namespace
}  // namespace talvex
