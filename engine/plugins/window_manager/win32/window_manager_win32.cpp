// Window management on the host's top-level window, in plain Win32. Sizes and positions that cross the
// interface are logical pixels (96 per inch); the window's own DPI turns them into physical ones.
#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "plugin_support.h"
#include "window_manager_plugin.h"

namespace {

using talvex::plugin::MethodCall;
using Json = nlohmann::json;

class WindowManager {
 public:
  explicit WindowManager(TalvexPluginRegistrarRef registrar) : registrar_(registrar) {}

  void Handle(MethodCall& call);
  bool HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 private:
  // Looked up on every call: the view becomes the host window's child only after registration.
  HWND TopLevel() const { return static_cast<HWND>(TalvexPluginRegistrarGetNativeTopLevel(registrar_)); }
  static double ScaleOf(HWND window) {
    const UINT dpi = ::GetDpiForWindow(window);
    return dpi == 0 ? 1.0 : dpi / 96.0;
  }
  static int ToPhysical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

  Json Bounds(HWND window) const;
  void SetFullScreen(HWND window, bool fullScreen);
  void SetSkipTaskbar(HWND window, bool skip);

  TalvexPluginRegistrarRef registrar_;
  SIZE minimumLogical_{0, 0};
  bool fullScreen_ = false;
  LONG savedStyle_ = 0;
  WINDOWPLACEMENT savedPlacement_{sizeof(WINDOWPLACEMENT)};
  DWORD background_ = 0;  // ARGB; fully transparent leaves painting to the view
};

Json WindowManager::Bounds(HWND window) const {
  RECT frame{};
  ::GetWindowRect(window, &frame);
  const double scale = ScaleOf(window);
  return {{"x", frame.left / scale},
          {"y", frame.top / scale},
          {"width", (frame.right - frame.left) / scale},
          {"height", (frame.bottom - frame.top) / scale}};
}

void WindowManager::SetFullScreen(HWND window, bool fullScreen) {
  if (fullScreen == fullScreen_) {
    return;
  }
  if (fullScreen) {
    savedStyle_ = ::GetWindowLongW(window, GWL_STYLE);
    savedPlacement_.length = sizeof(savedPlacement_);
    ::GetWindowPlacement(window, &savedPlacement_);
    MONITORINFO monitor{sizeof(monitor)};
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    ::SetWindowLongW(window, GWL_STYLE, savedStyle_ & ~WS_OVERLAPPEDWINDOW);
    const RECT& area = monitor.rcMonitor;
    ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    ::SetWindowLongW(window, GWL_STYLE, savedStyle_);
    ::SetWindowPlacement(window, &savedPlacement_);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  fullScreen_ = fullScreen;
}

void WindowManager::SetSkipTaskbar(HWND window, bool skip) {
  // The taskbar list is the documented way; the extended style covers systems without a shell.
  ITaskbarList* taskbar = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&taskbar)))) {
    if (SUCCEEDED(taskbar->HrInit())) {
      if (skip) {
        taskbar->DeleteTab(window);
      } else {
        taskbar->AddTab(window);
      }
    }
    taskbar->Release();
  }
  LONG exStyle = ::GetWindowLongW(window, GWL_EXSTYLE);
  exStyle = skip ? (exStyle | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW : exStyle & ~WS_EX_TOOLWINDOW;
  ::SetWindowLongW(window, GWL_EXSTYLE, exStyle);
}

void WindowManager::Handle(MethodCall& call) {
  const std::string& method = call.method();
  const Json& args = call.args();
  HWND window = TopLevel();
  if (window == nullptr || !::IsWindow(window)) {
    call.Error("the window is not available");
    return;
  }
  const double scale = ScaleOf(window);

  if (method == "ensureInitialized" || method == "waitUntilReadyToShow") {
    call.Success();
  } else if (method == "isFullScreen") {
    call.Success(fullScreen_);
  } else if (method == "setFullScreen") {
    SetFullScreen(window, args.at("isFullScreen").get<bool>());
    call.Success();
  } else if (method == "isMaximized") {
    call.Success(::IsZoomed(window) != FALSE);
  } else if (method == "maximize") {
    ::ShowWindow(window, SW_MAXIMIZE);
    call.Success();
  } else if (method == "unmaximize") {
    if (::IsZoomed(window)) {
      ::ShowWindow(window, SW_RESTORE);
    }
    call.Success();
  } else if (method == "isMinimized") {
    call.Success(::IsIconic(window) != FALSE);
  } else if (method == "minimize") {
    ::ShowWindow(window, SW_MINIMIZE);
    call.Success();
  } else if (method == "restore") {
    ::ShowWindow(window, SW_RESTORE);
    call.Success();
  } else if (method == "isVisible") {
    call.Success(::IsWindowVisible(window) != FALSE);
  } else if (method == "isFocused") {
    call.Success(::GetForegroundWindow() == window);
  } else if (method == "getBounds") {
    call.Success(Bounds(window));
  } else if (method == "setSize") {
    const int width = ToPhysical(args.at("width").get<double>(), scale);
    const int height = ToPhysical(args.at("height").get<double>(), scale);
    ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    call.Success();
  } else if (method == "setPosition") {
    const int x = ToPhysical(args.at("x").get<double>(), scale);
    const int y = ToPhysical(args.at("y").get<double>(), scale);
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    call.Success();
  } else if (method == "center") {
    MONITORINFO monitor{sizeof(monitor)};
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const RECT& work = monitor.rcWork;
    const int x = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    call.Success();
  } else if (method == "setMinimumSize") {
    const double width = args.at("width").get<double>();
    const double height = args.at("height").get<double>();
    if (width < 0 || height < 0) {
      call.Error("setMinimumSize: negative size");
      return;
    }
    minimumLogical_ = {static_cast<LONG>(std::lround(width)), static_cast<LONG>(std::lround(height))};
    // Grow a window that is already smaller; the system asks WM_GETMINMAXINFO on the way.
    RECT frame{};
    ::GetWindowRect(window, &frame);
    if (!::IsZoomed(window) && !::IsIconic(window) && !fullScreen_) {
      ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    call.Success();
  } else if (method == "setBackgroundColor") {
    background_ = static_cast<DWORD>(args.at("color").get<uint32_t>());
    ::InvalidateRect(window, nullptr, TRUE);
    call.Success();
  } else if (method == "setSkipTaskbar") {
    SetSkipTaskbar(window, args.at("isSkipTaskbar").get<bool>());
    call.Success();
  } else if (method == "setTitle") {
    ::SetWindowTextW(window, talvex::plugin::Utf8ToWide(args.at("title").get<std::string>()).c_str());
    call.Success();
  } else if (method == "getTitle") {
    std::wstring title(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(::GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    call.Success(talvex::plugin::WideToUtf8(title));
  } else if (method == "show") {
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
    call.Success();
  } else if (method == "hide") {
    ::ShowWindow(window, SW_HIDE);
    call.Success();
  } else if (method == "focus") {
    ::SetForegroundWindow(window);
    ::SetActiveWindow(window);
    call.Success();
  } else if (method == "close") {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    call.Success();
  } else {
    call.Error("window_manager has no method " + method);
  }
}

bool WindowManager::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_GETMINMAXINFO && (minimumLogical_.cx > 0 || minimumLogical_.cy > 0)) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    const double scale = ScaleOf(window);
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, ToPhysical(minimumLogical_.cx, scale));
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, ToPhysical(minimumLogical_.cy, scale));
    *result = 0;
    return true;
  }
  if (message == WM_ERASEBKGND && (background_ >> 24) != 0) {
    RECT area{};
    ::GetClientRect(window, &area);
    HBRUSH brush = ::CreateSolidBrush(RGB((background_ >> 16) & 0xFF, (background_ >> 8) & 0xFF, background_ & 0xFF));
    ::FillRect(reinterpret_cast<HDC>(wparam), &area, brush);
    ::DeleteObject(brush);
    *result = 1;
    return true;
  }
  return false;
}

}  // namespace

extern "C" TALVEX_PLUGIN_EXPORT void TalvexWindowManagerPluginRegister(TalvexPluginRegistrarRef registrar) {
  // Lives as long as the process: the engine holds the handler and the delegate until it shuts down.
  auto* manager = new WindowManager(registrar);
  TalvexPluginRegistrarAddWindowProcDelegate(
      registrar,
      [](void* hwnd, unsigned int message, uintptr_t wparam, intptr_t lparam, void* self, intptr_t* result) {
        LRESULT value = 0;
        const bool handled = static_cast<WindowManager*>(self)->HandleWindowMessage(
            static_cast<HWND>(hwnd), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam), &value);
        if (handled) {
          *result = static_cast<intptr_t>(value);
        }
        return handled;
      },
      manager);
  TalvexPluginRegistrarPublish(
      registrar, "window_manager",
      [](void* self, const char* method, const char* args, TalvexReplyFn reply, void* replyData) {
        talvex::plugin::Dispatch(method, args, reply, replyData,
                                 [self](MethodCall& call) { static_cast<WindowManager*>(self)->Handle(call); });
      },
      manager);
}
