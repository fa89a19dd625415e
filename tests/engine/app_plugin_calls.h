#pragma once

// Every plug-in method the application calls, with arguments of the kind it sends; none of them opens anything
// outside the test. Plain C++: the Linux engine tests and the Win32 test engine both read it.

namespace talvex::test {

struct AppPluginCall {
  const char* interfaceName;
  const char* method;
  const char* args;
};

inline constexpr AppPluginCall kAppPluginCalls[] = {
    {"window_manager", "ensureInitialized", "{}"},  // from the entry, before the window is prepared
    {"window_manager", "waitUntilReadyToShow", "{}"},
    {"window_manager", "isFullScreen", "{}"},
    {"window_manager", "setFullScreen", R"({"isFullScreen":false})"},
    {"window_manager", "isMaximized", "{}"},
    {"window_manager", "unmaximize", "{}"},
    {"window_manager", "isMinimized", "{}"},
    {"window_manager", "restore", "{}"},
    {"window_manager", "setSize", R"({"width":1180,"height":760})"},
    {"window_manager", "center", "{}"},
    {"window_manager", "setMinimumSize", R"({"width":980,"height":650})"},
    {"window_manager", "setBackgroundColor", R"({"argb":0})"},
    {"window_manager", "setSkipTaskbar", R"({"skip":false})"},
    {"window_manager", "setTitle", R"({"title":"TALVEX Terminal Bridge Manager"})"},
    {"window_manager", "show", "{}"},
    {"window_manager", "focus", "{}"},
    {"url_launcher", "canLaunch", R"({"url":"http://127.0.0.1:17890/preview/receipt"})"},
    {"url_launcher", "launch", R"({"url":"talvex-unregistered:x"})"},  // refused by both back ends: opens nothing
};

}  // namespace talvex::test
