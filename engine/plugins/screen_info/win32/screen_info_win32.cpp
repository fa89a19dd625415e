// Monitors, their bounds and work areas (physical pixels) and their DPI.
#include <windows.h>

#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "method_call.h"
#include "method_table.h"
#include "plugin_methods.h"
#include "screen_info_plugin.h"

namespace {

using talvex::plugin::MethodCall;
using Json = nlohmann::json;

int Logical(LONG physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

// The monitor's own name ("Generic PnP Monitor" and the like), else the display device's name.
std::string NameOf(const MONITORINFOEXW& info) {
  DISPLAY_DEVICEW device{};
  // EnumDisplayDevicesW requires the structure's size to be set before the call.
  device.cb = sizeof(device);
  if (::EnumDisplayDevicesW(info.szDevice, 0, &device, 0) && device.DeviceString[0] != L'\0') {
    return talvex::plugin::WideToUtf8(device.DeviceString);
  }
  return talvex::plugin::WideToUtf8(info.szDevice);
}

// Describes one monitor, or returns JSON null when Windows no longer knows the handle.
Json DisplayJson(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // The size of the EX structure is what tells GetMonitorInfoW to fill in szDevice too, which "id"
  // and NameOf need.
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(monitor, &info)) {
    return nullptr;
  }
  UINT dpiX = 96;
  UINT dpiY = 96;
  // A failed query or a zero falls back to 96, so the scale below is never zero and Logical never
  // divides by zero.
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) {
    dpiX = 96;
  }
  // 96 dpi is scale 1, so 144 dpi gives 1.5. Every coordinate and length in the answer is divided
  // by this monitor's own scale.
  const double scale = dpiX / 96.0;
  const RECT& bounds = info.rcMonitor;
  const RECT& work = info.rcWork;
  return {{"id", talvex::plugin::WideToUtf8(info.szDevice)},
          {"name", NameOf(info)},
          {"isPrimary", (info.dwFlags & MONITORINFOF_PRIMARY) != 0},
          {"x", Logical(bounds.left, scale)},
          {"y", Logical(bounds.top, scale)},
          {"width", Logical(bounds.right - bounds.left, scale)},
          {"height", Logical(bounds.bottom - bounds.top, scale)},
          {"workX", Logical(work.left, scale)},
          {"workY", Logical(work.top, scale)},
          {"workWidth", Logical(work.right - work.left, scale)},
          {"workHeight", Logical(work.bottom - work.top, scale)},
          {"scaleFactor", scale},
          {"dpi", dpiX}};
}

// `data` carries the address of the vector in getDisplays. It stays valid because
// EnumDisplayMonitors makes all its callbacks before it returns.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  // TRUE keeps the enumeration going; FALSE would end it after this monitor.
  return TRUE;
}

// The primary monitor's top-left corner is the origin of the virtual screen, so the point (0, 0)
// finds it.
HMONITOR PrimaryMonitor() { return ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

using Handler = void (*)(MethodCall&);

constexpr talvex::plugins::Method<Handler> kMethods[] = {
    {"getDisplays",
     [](MethodCall& call) {
       std::vector<HMONITOR> monitors;
       ::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
       // The primary display first, the others in the system's order.
       std::stable_partition(monitors.begin(), monitors.end(), [](HMONITOR m) { return m == PrimaryMonitor(); });
       Json displays = Json::array();
       for (HMONITOR monitor : monitors) {
         Json display = DisplayJson(monitor);
         // A monitor unplugged between the enumeration and the query comes back as null and is
         // left out, so the array holds only complete entries.
         if (!display.is_null()) {
           displays.push_back(std::move(display));
         }
       }
       call.Success(displays);
     }},
    {"getPrimaryDisplay", [](MethodCall& call) { call.Success(DisplayJson(PrimaryMonitor())); }},
};
// Ties the names in the table to the shared method list; a mismatch stops the build.
static_assert(talvex::plugins::namesExactly(kMethods, talvex::plugins::kScreenInfoMethods));

void Handle(MethodCall& call) {
  const Handler* handler = talvex::plugins::findMethod(kMethods, call.method());
  if (handler == nullptr) {
    call.UnknownMethod();
    return;
  }
  (*handler)(call);
}

}  // namespace

extern "C" void TalvexScreenInfoPluginRegister(TalvexPluginRegistrarRef registrar) {
  TalvexPluginRegistrarPublish(
      registrar, TALVEX_SCREEN_INFO_PLUGIN,
      [](void*, const char* method, const char* args, TalvexReplyFn reply, void* replyData) {
        // The lambda captures nothing, so it converts to the plain function pointer the registrar
        // takes. Dispatch parses the arguments and turns exceptions from Handle into error
        // answers.
        talvex::plugin::Dispatch(method, args, reply, replyData, Handle);
      },
      nullptr);
}
