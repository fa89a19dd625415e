// The test engine's "application entry" (TALVEX_TEST_APP): calls the real plug-ins through the interfaces
// they published, as the application does.
#include <iterator>
#include <string>

#include "../../engine/app_plugin_calls.h"
#include "test_engine.h"

namespace talvex::test {

namespace {

// The application's window preparation, one awaited call after the other.
void PrepareWindow(TestEngine& engine) {
  // Holds the text of the last answer. It is compared with "true" only when Invoke returned true,
  // because a call to a missing interface leaves the text of an earlier query in place.
  std::string answer;
  engine.Invoke("window_manager", "waitUntilReadyToShow", "{}");
  if (engine.Invoke("window_manager", "isFullScreen", "{}", &answer) && answer == "true") {
    engine.Invoke("window_manager", "setFullScreen", R"({"isFullScreen":false})");
  }
  if (engine.Invoke("window_manager", "isMaximized", "{}", &answer) && answer == "true") {
    engine.Invoke("window_manager", "unmaximize", "{}");
  }
  if (engine.Invoke("window_manager", "isMinimized", "{}", &answer) && answer == "true") {
    engine.Invoke("window_manager", "restore", "{}");
  }
  // The size is set before the minimum: 1180x760 already satisfies the 980x650 set two calls
  // later, so that minimum does not force another resize.
  engine.Invoke("window_manager", "setSize", R"({"width":1180,"height":760})");
  engine.Invoke("window_manager", "center", "{}");
  engine.Invoke("window_manager", "setMinimumSize", R"({"width":980,"height":650})");
  engine.Invoke("window_manager", "setBackgroundColor", R"({"argb":0})");
  engine.Invoke("window_manager", "setSkipTaskbar", R"({"skip":false})");
  engine.Invoke("window_manager", "setTitle", R"({"title":"TALVEX Terminal Bridge Manager"})");
  engine.Invoke("window_manager", "show", "{}");
  engine.Invoke("window_manager", "focus", "{}");
}

void ExercisePlugins(TestEngine& engine) {
  engine.Invoke("screen_info", "getDisplays", "{}");
  engine.Invoke("screen_info", "getPrimaryDisplay", "{}");
  // The urls go into the JSON text unescaped, so a backslash has to be escaped here for both C++
  // and JSON: four in the source become two in the request and one in the parsed path.
  for (const char* url :
       {"https://pos.norvane.cloud/", "http://127.0.0.1:17890/preview/receipt", "C:\\\\Windows\\\\notepad.exe",
        "file:///C:/Windows/notepad.exe", "talvex-unregistered:x", "no scheme at all", "talvextest:hello"}) {
    engine.Invoke("url_launcher", "canLaunch", std::string(R"({"url":")") + url + "\"}");
  }
  engine.Invoke("url_launcher", "launch", R"({"url":"talvex-unregistered:x"})");
  engine.Invoke("url_launcher", "launch", R"({"url":"talvextest:hello"})");
  // Bad calls get an error answer, never a crash.
  engine.Invoke("url_launcher", "canLaunch", "{}");
  // A lone brace is cut-off JSON, so this exercises the parsing itself, while the calls around it
  // parse and carry missing or wrong values.
  engine.Invoke("url_launcher", "canLaunch", "{");
  engine.Invoke("window_manager", "setSize", R"({"width":"wide"})");
  engine.Invoke("window_manager", "setSize", R"({"width":-5,"height":10})");
  engine.Invoke("window_manager", "setMinimumSize", R"({"width":500})");
  // Logged straight after the request without a height, so the log shows which minimum is in force
  // after it.
  engine.Invoke("window_manager", "getMinimumSize", "{}");
  engine.Invoke("window_manager", "noSuchMethod", "{}");
  engine.Invoke("window_manager", "getTitle", "{}");
  // Every method the application calls, as it sends them: each must be in the Win32 back ends' tables.
  Log("app_calls count=%u", static_cast<unsigned>(std::size(kAppPluginCalls)));
  Log("step app-calls");
  // Results are not checked here: Invoke logs each call with its outcome, and a failing call does
  // not stop the ones after it.
  for (const AppPluginCall& call : kAppPluginCalls) {
    engine.Invoke(call.interfaceName, call.method, call.args);
  }
  Log("step app-calls end");
}

}  // namespace

void RunAppEntry(TestEngine& engine) {
  Log("app_entry app=%s", engine.app.c_str());
  const std::string& app = engine.app;
  // A prefix test; 8 is the length of "prepare:", so "prepare:maximized" leaves "maximized". With
  // any other ending the window keeps the state the host gave it.
  if (app.rfind("prepare:", 0) == 0) {
    const std::string start = app.substr(8);
    if (start == "maximized") {
      engine.Invoke("window_manager", "maximize", "{}");
    } else if (start == "minimized") {
      engine.Invoke("window_manager", "minimize", "{}");
    } else if (start == "fullscreen") {
      engine.Invoke("window_manager", "setFullScreen", R"({"isFullScreen":true})");
    }
    // Taken after the start state is applied and before the preparation, so the log shows what
    // PrepareWindow had to undo.
    LogSnapshot(engine, "start");
    PrepareWindow(engine);
  } else if (app == "plugins") {
    ExercisePlugins(engine);
  }
}

}  // namespace talvex::test
