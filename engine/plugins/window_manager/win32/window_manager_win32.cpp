// Window management on the host's top-level window, in plain Win32. Sizes and positions that cross the
// interface are logical pixels (96 per inch); the window's own DPI turns them into physical ones.
#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "method_call.h"
#include "method_table.h"
#include "plugin_methods.h"
#include "window_fit.h"
#include "window_manager_plugin.h"

namespace {

using talvex::plugin::MethodCall;

class WindowManager {
 public:
  explicit WindowManager(TalvexPluginRegistrarRef registrar) : registrar_(registrar) {}

  void Handle(MethodCall& call);
  // Returns true when the message is answered here, and only then writes *result. The engine stops
  // at the first delegate that returns true, so later ones do not see that message.
  bool HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 private:
  // What a method acts on: the top-level window and its frame (physical pixels), read once per call.
  struct Target {
    HWND window;
    double scale;
    RECT frame;
    int width;
    int height;
  };
  using Handler = void (*)(WindowManager&, MethodCall&, const Target&);
  static const talvex::plugins::Method<Handler> kMethods[];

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
  // Kept logical, so the limit is converted at the window's current DPI each time the system asks
  // for it.
  double minimumWidth_ = 0;  // logical; 0 until set
  double minimumHeight_ = 0;
  // The last value requested through SetSkipTaskbar; it is not read back from the system.
  bool skipTaskbar_ = false;
  bool fullScreen_ = false;
  // This style and the placement below are meaningful only while fullScreen_ is true.
  LONG savedStyle_ = 0;
  WINDOWPLACEMENT savedPlacement_{sizeof(WINDOWPLACEMENT)};
  DWORD background_ = 0;  // ARGB; fully transparent leaves painting to the view
};

// Entering saves style and placement, strips the frame and covers the monitor. Leaving puts the
// style back before the placement, then forces the frame to be recalculated, since a style change
// alone does not redraw it. A window that was maximised before comes back maximised.
void WindowManager::SetFullScreen(HWND window, bool fullScreen) {
  // Entering twice would save the frameless style and the monitor-sized placement over the
  // originals, leaving nothing to go back to.
  if (fullScreen == fullScreen_) {
    return;
  }
  if (fullScreen) {
    savedStyle_ = ::GetWindowLongW(window, GWL_STYLE);
    // GetWindowPlacement fails unless length holds the structure's size.
    savedPlacement_.length = sizeof(savedPlacement_);
    ::GetWindowPlacement(window, &savedPlacement_);
    MONITORINFO monitor{sizeof(monitor)};
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    ::SetWindowLongW(window, GWL_STYLE, savedStyle_ & ~WS_OVERLAPPEDWINDOW);
    // The whole monitor, including the part under the taskbar, unlike the work area that "center"
    // uses.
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
  // This fails if, for example, COM is not initialised on the calling thread; the extended style
  // below is then the only thing that changes.
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&taskbar)))) {
    // HrInit has to succeed before other methods of the taskbar list may be used.
    if (SUCCEEDED(taskbar->HrInit())) {
      if (skip) {
        taskbar->DeleteTab(window);
      } else {
        taskbar->AddTab(window);
      }
    }
    taskbar->Release();
  }
  // WS_EX_TOOLWINDOW keeps a window off the taskbar and WS_EX_APPWINDOW forces it on, so skipping
  // sets the first and clears the second. The other bits are carried over.
  LONG exStyle = ::GetWindowLongW(window, GWL_EXSTYLE);
  exStyle = skip ? (exStyle | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW : exStyle & ~WS_EX_TOOLWINDOW;
  ::SetWindowLongW(window, GWL_EXSTYLE, exStyle);
  skipTaskbar_ = skip;
}

constexpr talvex::plugins::Method<WindowManager::Handler> WindowManager::kMethods[] = {
    {"ensureInitialized", [](WindowManager&, MethodCall& call, const Target&) { call.Success(); }},
    {"waitUntilReadyToShow", [](WindowManager&, MethodCall& call, const Target&) { call.Success(); }},
    {"isFullScreen", [](WindowManager& self, MethodCall& call, const Target&) { call.Success(self.fullScreen_); }},
    {"setFullScreen",
     [](WindowManager& self, MethodCall& call, const Target& t) {
       self.SetFullScreen(t.window, call.Bool("isFullScreen"));
       call.Success();
     }},
    {"isMaximized",
     [](WindowManager&, MethodCall& call, const Target& t) { call.Success(::IsZoomed(t.window) != FALSE); }},
    {"maximize",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::ShowWindow(t.window, SW_MAXIMIZE);
       call.Success();
     }},
    {"unmaximize",
     [](WindowManager&, MethodCall& call, const Target& t) {
       if (::IsZoomed(t.window)) {
         ::ShowWindow(t.window, SW_RESTORE);
       }
       call.Success();
     }},
    {"isMinimized",
     [](WindowManager&, MethodCall& call, const Target& t) { call.Success(::IsIconic(t.window) != FALSE); }},
    {"minimize",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::ShowWindow(t.window, SW_MINIMIZE);
       call.Success();
     }},
    {"restore",
     [](WindowManager&, MethodCall& call, const Target& t) {
       const bool visible = ::IsWindowVisible(t.window) != FALSE;
       ::ShowWindow(t.window, SW_RESTORE);
       if (!visible) {
         ::ShowWindow(t.window, SW_HIDE);  // restoring does not show a hidden window
       }
       call.Success();
     }},
    {"isVisible",
     [](WindowManager&, MethodCall& call, const Target& t) { call.Success(::IsWindowVisible(t.window) != FALSE); }},
    {"show",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::ShowWindow(t.window, SW_SHOWNORMAL);
       call.Success();
     }},
    {"hide",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::ShowWindow(t.window, SW_HIDE);
       call.Success();
     }},
    {"focus",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::SetForegroundWindow(t.window);
       ::SetActiveWindow(t.window);
       call.Success();
     }},
    {"isFocused",
     [](WindowManager&, MethodCall& call, const Target& t) {
       call.Success(::GetForegroundWindow() == t.window || ::GetActiveWindow() == t.window);
     }},
    {"setSize",
     [](WindowManager& self, MethodCall& call, const Target& t) {
       const int newWidth = ToPhysical(call.Size("width"), t.scale);
       const int newHeight = ToPhysical(call.Size("height"), t.scale);
       // Never larger than the work area of its monitor (a 1366 x 768 till has 728 pixels above the taskbar) and
       // moved back into it, so the title bar stays reachable; the system applies WM_GETMINMAXINFO on the way, so a
       // size below the minimum becomes the minimum.
       Place(t.window, talvex::window_fit::FitSize({t.frame.left, t.frame.top, t.width, t.height}, newWidth,
                                                   newHeight, WorkAreaOf(t.window),
                                                   ToPhysical(self.minimumWidth_, t.scale),
                                                   ToPhysical(self.minimumHeight_, t.scale)));
       call.Success();
     }},
    {"getSize",
     [](WindowManager&, MethodCall& call, const Target& t) {
       call.Success({{"width", ToLogical(t.width, t.scale)}, {"height", ToLogical(t.height, t.scale)}});
     }},
    {"setPosition",
     [](WindowManager&, MethodCall& call, const Target& t) {
       const int x = ToPhysical(call.Position("x"), t.scale);
       const int y = ToPhysical(call.Position("y"), t.scale);
       ::SetWindowPos(t.window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       call.Success();
     }},
    {"getPosition",
     [](WindowManager&, MethodCall& call, const Target& t) {
       call.Success({{"x", ToLogical(t.frame.left, t.scale)}, {"y", ToLogical(t.frame.top, t.scale)}});
     }},
    {"getBounds",
     [](WindowManager&, MethodCall& call, const Target& t) {
       call.Success({{"x", ToLogical(t.frame.left, t.scale)},
                     {"y", ToLogical(t.frame.top, t.scale)},
                     {"width", ToLogical(t.width, t.scale)},
                     {"height", ToLogical(t.height, t.scale)}});
     }},
    {"center",
     [](WindowManager& self, MethodCall& call, const Target& t) {
       // Fitted into the work area first: centring a frame taller than it would put the title bar off screen.
       Place(t.window, talvex::window_fit::Center({t.frame.left, t.frame.top, t.width, t.height}, WorkAreaOf(t.window),
                                                  ToPhysical(self.minimumWidth_, t.scale),
                                                  ToPhysical(self.minimumHeight_, t.scale)));
       call.Success();
     }},
    {"setMinimumSize",
     [](WindowManager& self, MethodCall& call, const Target& t) {
       // Both read before either is kept: a call that fails on its height changes nothing.
       const double minimumWidth = call.Size("width");
       const double minimumHeight = call.Size("height");
       self.minimumWidth_ = minimumWidth;
       self.minimumHeight_ = minimumHeight;
       // Grows a window that is smaller now; the system asks WM_GETMINMAXINFO on the way.
       if (!::IsZoomed(t.window) && !::IsIconic(t.window) && !self.fullScreen_) {
         ::SetWindowPos(t.window, nullptr, 0, 0, t.width, t.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
       }
       call.Success();
     }},
    {"getMinimumSize",
     [](WindowManager& self, MethodCall& call, const Target&) {
       call.Success({{"width", static_cast<int>(std::lround(self.minimumWidth_))},
                     {"height", static_cast<int>(std::lround(self.minimumHeight_))}});
     }},
    {"setBackgroundColor",
     [](WindowManager& self, MethodCall& call, const Target& t) {
       const uint32_t color = call.UInt32("argb");
       // The same colour again changes nothing on screen: no repaint for it.
       if (color != self.background_) {
         self.background_ = color;
         ::InvalidateRect(t.window, nullptr, TRUE);
       }
       call.Success();
     }},
    {"setSkipTaskbar",
     [](WindowManager& self, MethodCall& call, const Target& t) {
       self.SetSkipTaskbar(t.window, call.Bool("skip"));
       call.Success();
     }},
    {"isSkipTaskbar", [](WindowManager& self, MethodCall& call, const Target&) { call.Success(self.skipTaskbar_); }},
    {"setTitle",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::SetWindowTextW(t.window, talvex::plugin::Utf8ToWide(call.String("title")).c_str());
       call.Success();
     }},
    {"getTitle",
     [](WindowManager&, MethodCall& call, const Target& t) {
       std::wstring title(static_cast<size_t>(::GetWindowTextLengthW(t.window)) + 1, L'\0');
       title.resize(static_cast<size_t>(::GetWindowTextW(t.window, title.data(), static_cast<int>(title.size()))));
       call.Success(talvex::plugin::WideToUtf8(title));
     }},
    {"close",
     [](WindowManager&, MethodCall& call, const Target& t) {
       ::PostMessageW(t.window, WM_CLOSE, 0, 0);
       call.Success();
     }},
};

void WindowManager::Handle(MethodCall& call) {
  static_assert(talvex::plugins::namesExactly(kMethods, talvex::plugins::kWindowManagerMethods));
  HWND window = TopLevel();
  if (window == nullptr || !::IsWindow(window)) {
    call.Error("no window");
    return;
  }
  Target target{window, ScaleOf(window), {}, 0, 0};
  ::GetWindowRect(window, &target.frame);
  target.width = target.frame.right - target.frame.left;
  target.height = target.frame.bottom - target.frame.top;
  const Handler* handler = talvex::plugins::findMethod(kMethods, call.method());
  if (handler == nullptr) {
    call.UnknownMethod();
    return;
  }
  (*handler)(*this, call, target);
}

bool WindowManager::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_GETMINMAXINFO && (minimumWidth_ > 0 || minimumHeight_ > 0)) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    const double scale = ScaleOf(window);
    // The system fills in its own minimum beforehand; taking the larger value means the stored one
    // can only raise it. A dimension left at 0 changes nothing.
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, ToPhysical(minimumWidth_, scale));
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, ToPhysical(minimumHeight_, scale));
    *result = 0;
    return true;
  }
  // A non-zero alpha only switches painting on; the fill itself is opaque, so 0x80FF0000 paints
  // solid red.
  if (message == WM_ERASEBKGND && (background_ >> 24) != 0) {
    RECT area{};
    ::GetClientRect(window, &area);
    // RGB reorders the channels, since GDI keeps red in the lowest byte: 0xFF102030 becomes
    // 0x00302010.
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
  // Lambdas without captures convert to the C function pointers the engine stores, so the object
  // travels separately as the user data and returns as self.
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
  // The engine keeps one handler per interface name, so publishing the same name again replaces
  // this one.
  TalvexPluginRegistrarPublish(
      registrar, TALVEX_WINDOW_MANAGER_PLUGIN,
      [](void* self, const char* method, const char* args, TalvexReplyFn reply, void* replyData) {
        talvex::plugin::Dispatch(method, args, reply, replyData,
                                 [self](MethodCall& call) { static_cast<WindowManager*>(self)->Handle(call); });
      },
      manager);
}
