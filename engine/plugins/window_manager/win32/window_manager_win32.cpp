// Window management on the host's top-level window, in plain Win32. Sizes and positions that cross the
// interface are logical pixels (96 per inch); the window's own DPI turns them into physical ones.
#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "method_call.h"
#include "window_fit.h"
#include "window_manager_plugin.h"

namespace {

using talvex::plugin::MethodCall;

class WindowManager {
 public:
  explicit WindowManager(TalvexPluginRegistrarRef registrar) : registrar_(registrar) {}

  void Handle(MethodCall& call);
  bool HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 private:
  // Looked up on every call: the view becomes the host window's child only after registration.
  HWND TopLevel() const { return static_cast<HWND>(TalvexPluginRegistrarGetNativeTopLevel(registrar_)); }
  static double ScaleOf(HWND window) {
    const UINT dpi = DpiOf(window);
    return dpi == 0 ? 1.0 : dpi / 96.0;
  }
  // GetDpiForWindow arrived with Windows 10 1607: looked up at run time, so the plug-in (and with it the
  // program) still loads on older systems, where the DPI of the window's monitor stands in.
  static UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
      return getDpiForWindow(window);
    }
    return TalvexGetDpiForMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
  }
  static int ToPhysical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }
  static int ToLogical(int physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }
  static talvex::window_fit::Box WorkAreaOf(HWND window) {
    MONITORINFO monitor{sizeof(monitor)};
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    return {work.left, work.top, work.right - work.left, work.bottom - work.top};
  }
  // Places the frame where the geometry code put it, in one step.
  static void Place(HWND window, const talvex::window_fit::Box& box) {
    ::SetWindowPos(window, nullptr, box.left, box.top, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void SetFullScreen(HWND window, bool fullScreen);
  void SetSkipTaskbar(HWND window, bool skip);

  TalvexPluginRegistrarRef registrar_;
  double minimumWidth_ = 0;  // logical; 0 until set
  double minimumHeight_ = 0;
  bool skipTaskbar_ = false;
  bool fullScreen_ = false;
  LONG savedStyle_ = 0;
  WINDOWPLACEMENT savedPlacement_{sizeof(WINDOWPLACEMENT)};
  DWORD background_ = 0;  // ARGB; fully transparent leaves painting to the view
};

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
  skipTaskbar_ = skip;
}

void WindowManager::Handle(MethodCall& call) {
  const std::string& method = call.method();
  HWND window = TopLevel();
  if (window == nullptr || !::IsWindow(window)) {
    call.Error("no window");
    return;
  }
  const double scale = ScaleOf(window);
  RECT frame{};
  ::GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;

  if (method == "ensureInitialized" || method == "waitUntilReadyToShow") {
    call.Success();
  } else if (method == "isFullScreen") {
    call.Success(fullScreen_);
  } else if (method == "setFullScreen") {
    SetFullScreen(window, call.Bool("isFullScreen"));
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
    const bool visible = ::IsWindowVisible(window) != FALSE;
    ::ShowWindow(window, SW_RESTORE);
    if (!visible) {
      ::ShowWindow(window, SW_HIDE);  // restoring does not show a hidden window
    }
    call.Success();
  } else if (method == "isVisible") {
    call.Success(::IsWindowVisible(window) != FALSE);
  } else if (method == "show") {
    ::ShowWindow(window, SW_SHOWNORMAL);
    call.Success();
  } else if (method == "hide") {
    ::ShowWindow(window, SW_HIDE);
    call.Success();
  } else if (method == "focus") {
    ::SetForegroundWindow(window);
    ::SetActiveWindow(window);
    call.Success();
  } else if (method == "isFocused") {
    call.Success(::GetForegroundWindow() == window || ::GetActiveWindow() == window);
  } else if (method == "setSize") {
    const int newWidth = ToPhysical(call.Size("width"), scale);
    const int newHeight = ToPhysical(call.Size("height"), scale);
    // Never larger than the work area of its monitor (a 1366 x 768 till has 728 pixels above the taskbar) and
    // moved back into it, so the title bar stays reachable; the system applies WM_GETMINMAXINFO on the way, so a
    // size below the minimum becomes the minimum.
    Place(window, talvex::window_fit::FitSize({frame.left, frame.top, width, height}, newWidth, newHeight,
                                              WorkAreaOf(window), ToPhysical(minimumWidth_, scale),
                                              ToPhysical(minimumHeight_, scale)));
    call.Success();
  } else if (method == "getSize") {
    call.Success({{"width", ToLogical(width, scale)}, {"height", ToLogical(height, scale)}});
  } else if (method == "setPosition") {
    const int x = ToPhysical(call.Position("x"), scale);
    const int y = ToPhysical(call.Position("y"), scale);
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    call.Success();
  } else if (method == "getPosition") {
    call.Success({{"x", ToLogical(frame.left, scale)}, {"y", ToLogical(frame.top, scale)}});
  } else if (method == "getBounds") {
    call.Success({{"x", ToLogical(frame.left, scale)},
                  {"y", ToLogical(frame.top, scale)},
                  {"width", ToLogical(width, scale)},
                  {"height", ToLogical(height, scale)}});
  } else if (method == "center") {
    // Fitted into the work area first: centring a frame taller than it would put the title bar off screen.
    Place(window, talvex::window_fit::Center({frame.left, frame.top, width, height}, WorkAreaOf(window),
                                             ToPhysical(minimumWidth_, scale), ToPhysical(minimumHeight_, scale)));
    call.Success();
  } else if (method == "setMinimumSize") {
    // Both read before either is kept: a call that fails on its height changes nothing.
    const double minimumWidth = call.Size("width");
    const double minimumHeight = call.Size("height");
    minimumWidth_ = minimumWidth;
    minimumHeight_ = minimumHeight;
    // Grows a window that is smaller now; the system asks WM_GETMINMAXINFO on the way.
    if (!::IsZoomed(window) && !::IsIconic(window) && !fullScreen_) {
      ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    call.Success();
  } else if (method == "getMinimumSize") {
    call.Success({{"width", static_cast<int>(std::lround(minimumWidth_))},
                  {"height", static_cast<int>(std::lround(minimumHeight_))}});
  } else if (method == "setBackgroundColor") {
    const uint32_t color = call.UInt32("argb");
    // The same colour again changes nothing on screen: no repaint for it.
    if (color != background_) {
      background_ = color;
      ::InvalidateRect(window, nullptr, TRUE);
    }
    call.Success();
  } else if (method == "setSkipTaskbar") {
    SetSkipTaskbar(window, call.Bool("skip"));
    call.Success();
  } else if (method == "isSkipTaskbar") {
    call.Success(skipTaskbar_);
  } else if (method == "setTitle") {
    ::SetWindowTextW(window, talvex::plugin::Utf8ToWide(call.String("title")).c_str());
    call.Success();
  } else if (method == "getTitle") {
    std::wstring title(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(::GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    call.Success(talvex::plugin::WideToUtf8(title));
  } else if (method == "close") {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    call.Success();
  } else {
    call.UnknownMethod();
  }
}

bool WindowManager::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_GETMINMAXINFO && (minimumWidth_ > 0 || minimumHeight_ > 0)) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    const double scale = ScaleOf(window);
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, ToPhysical(minimumWidth_, scale));
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, ToPhysical(minimumHeight_, scale));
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

extern "C" void TalvexWindowManagerPluginRegister(TalvexPluginRegistrarRef registrar) {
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
      registrar, TALVEX_WINDOW_MANAGER_PLUGIN,
      [](void* self, const char* method, const char* args, TalvexReplyFn reply, void* replyData) {
        talvex::plugin::Dispatch(method, args, reply, replyData,
                                 [self](MethodCall& call) { static_cast<WindowManager*>(self)->Handle(call); });
      },
      manager);
}
