/*
 * Puts the main window into its starting state through a chain of awaited calls to the window
 * manager plug-in, and prints plug-in failures to the console. prepareWindow runs strictly in
 * order: wait until ready, leave special states, set geometry and look, then show and focus. It
 * catches nothing, so a failing call ends the chain and the later steps, show included, do not
 * run.
 */
#include "shell/window_preparation.h"

#include <cstdio>

#include "shell/plugin_channel.h"

namespace talvex {

namespace {

// Not a coroutine itself: it returns invoke's task, and nothing here waits for the result.
QCoro::Task<nlohmann::json> windowManager(const char* method, const nlohmann::json& args) {
  return plugin_channel::invoke(QString::fromLatin1(TALVEX_WINDOW_MANAGER_PLUGIN), QString::fromLatin1(method), args);
}

// A null, a number or a string counts as false, so an unexpected reply skips the corrective call
// instead of throwing on the conversion.
bool isTrue(const nlohmann::json& value) { return value.is_boolean() && value.get<bool>(); }

nlohmann::json size(int width, int height) {
  nlohmann::json args = nlohmann::json::object();
  args["width"] = width;
  args["height"] = height;
  return args;
}

nlohmann::json single(const char* key, nlohmann::json value) {
  nlohmann::json args = nlohmann::json::object();
  args[key] = std::move(value);
  return args;
}

}  // namespace

// Results and arguments live in named locals: GCC 12 mishandles some temporaries inside co_await conditions.
QCoro::Task<void> prepareWindow() {
  const nlohmann::json none = nlohmann::json::object();
  co_await windowManager("waitUntilReadyToShow", none);
  const nlohmann::json fullScreen = co_await windowManager("isFullScreen", none);
  if (isTrue(fullScreen)) {
    const nlohmann::json leave = single("isFullScreen", false);
    co_await windowManager("setFullScreen", leave);
  }
  const nlohmann::json maximized = co_await windowManager("isMaximized", none);
  if (isTrue(maximized)) co_await windowManager("unmaximize", none);
  const nlohmann::json minimized = co_await windowManager("isMinimized", none);
  if (isTrue(minimized)) co_await windowManager("restore", none);
  // Full screen, maximized and minimized have each been queried and left by now, one after the
  // other, so the size and centring are asked of a normal window.
  const nlohmann::json normalSize = size(kWindowWidth, kWindowHeight);
  co_await windowManager("setSize", normalSize);
  co_await windowManager("center", none);
  const nlohmann::json minimumSize = size(kWindowMinimumWidth, kWindowMinimumHeight);
  co_await windowManager("setMinimumSize", minimumSize);
  const nlohmann::json transparent = single("argb", 0x00000000u);
  co_await windowManager("setBackgroundColor", transparent);
  const nlohmann::json inTaskbar = single("skip", false);
  co_await windowManager("setSkipTaskbar", inTaskbar);
  const nlohmann::json title = single("title", kWindowTitle.toStdString());
  co_await windowManager("setTitle", title);
  co_await windowManager("show", none);
  co_await windowManager("focus", none);
}

void reportPluginFailure(const QString& plugin, const QString& error) {
  // The two-argument arg() fills both places in one pass, so a "%2" inside the plug-in's name
  // stays as it is.
  const QString line =
      QStringLiteral("Plug-in %1 failed to start: %2. The application may not work as expected.\n").arg(plugin, error);
  std::fputs(line.toUtf8().constData(), stdout);
  // Redirected output is usually buffered in full; the flush sends the line out at once.
  std::fflush(stdout);
}

}  // namespace talvex
