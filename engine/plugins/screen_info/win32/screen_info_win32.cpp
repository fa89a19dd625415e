// Monitors, their bounds and work areas (physical pixels) and their DPI.
#include <windows.h>

#include <shellscalingapi.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "plugin_support.h"
#include "screen_info_plugin.h"

namespace {

using talvex::plugin::MethodCall;
using Json = nlohmann::json;

Json RectJson(const RECT& r) {
  return {{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

Json DisplayJson(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(monitor, &info)) {
    return nullptr;
  }
  UINT dpiX = 96;
  UINT dpiY = 96;
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
    dpiX = 96;
  }
  return {{"id", talvex::plugin::WideToUtf8(info.szDevice)},
          {"bounds", RectJson(info.rcMonitor)},
          {"workArea", RectJson(info.rcWork)},
          {"dpi", dpiX},
          {"scaleFactor", dpiX / 96.0},
          {"isPrimary", (info.dwFlags & MONITORINFOF_PRIMARY) != 0}};
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

void Handle(MethodCall& call) {
  const std::string& method = call.method();
  if (method == "getDisplays") {
    std::vector<HMONITOR> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    Json displays = Json::array();
    for (HMONITOR monitor : monitors) {
      Json display = DisplayJson(monitor);
      if (!display.is_null()) {
        displays.push_back(std::move(display));
      }
    }
    call.Success(displays);
  } else if (method == "getPrimaryDisplay") {
    call.Success(DisplayJson(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
  } else {
    call.Error("screen_info has no method " + method);
  }
}

}  // namespace

extern "C" TALVEX_PLUGIN_EXPORT void TalvexScreenInfoPluginRegister(TalvexPluginRegistrarRef registrar) {
  TalvexPluginRegistrarPublish(
      registrar, "screen_info",
      [](void*, const char* method, const char* args, TalvexReplyFn reply, void* replyData) {
        talvex::plugin::Dispatch(method, args, reply, replyData, Handle);
      },
      nullptr);
}
