// What the test engine does to the host's window after its first frame (TALVEX_TEST_SCENARIO). Every step
// is bracketed by "step <name>" lines so the test can tell which messages and calls it caused.
#include <cstdlib>
#include <string>

#include "test_engine.h"

namespace talvex::test {

namespace {

std::string Utf8(const wchar_t* text) {
  // With -1 as the input length the result counts the terminator: "ab" gives 3 and a string of 2.
  // Empty text gives 1 and a failure gives 0; both end as an empty string without a second
  // conversion.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) {
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  }
  return utf8;
}

// Creates and shows a second top-level window on the same thread, to compete with the host's for
// activation. ShowHook skips this class by name, so the two spellings must stay equal or the
// window appears in the log as shown. The caller destroys it.
HWND CreateOtherWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TalvexTestEngineOther";
    ::RegisterClassW(&windowClass);
    registered = true;
  }
  HWND other = ::CreateWindowExW(0, L"TalvexTestEngineOther", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::ShowWindow(other, SW_SHOWNORMAL);
  return other;
}

// True when `upper` comes before `lower` in the z-order of top-level windows.
bool Above(HWND upper, HWND lower) {
  // The walk goes from the top of the z-order downwards, so whichever window is met first is the
  // higher one. If neither is met the answer is false.
  for (HWND w = ::GetTopWindow(nullptr); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == upper) {
      return true;
    }
    if (w == lower) {
      return false;
    }
  }
  return false;
}

void Step(const char* name) { Log("step %s", name); }
void StepEnd(const char* name) { Log("step %s end", name); }

// Writes the per-user theme value as a number, or deletes it for "missing", so that a test can
// cover the absent value too. Text that does not start with a number is stored as 0.
void SetAppsUseLightTheme(const std::string& value) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  if (value == "missing") {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    return;
  }
  const DWORD data = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
  ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &data, sizeof(data));
}

// Drives the host's window through one state change after another. Messages are sent, not posted,
// up to the final close, so what they cause is logged between the two step lines.
void RunWindowScenario(TestEngine& engine, HWND top) {
  LogSnapshot(engine, "initial");

  Step("resize");
  // The new size is relative to the current one, so the step is a real change whatever size the
  // host chose: 1180x760 would become 1000x700.
  RECT frame{};
  ::GetWindowRect(top, &frame);
  ::SetWindowPos(top, nullptr, 0, 0, frame.right - frame.left - 180, frame.bottom - frame.top - 60,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  LogSnapshot(engine, "after-resize");
  StepEnd("resize");

  // The other window is made active before the DPI change, so that the two log lines around the
  // message reveal whether handling it took the activation or raised the host's window.
  HWND other = CreateOtherWindow();
  ::SetActiveWindow(other);
  Step("dpichanged");
  Log("before other_active=%d other_above_top=%d", ::GetActiveWindow() == other ? 1 : 0, Above(other, top) ? 1 : 0);
  // The rectangle is 1300x850 at 40,30, and the message carries 144 DPI, which is 150% of 96. The
  // snapshot that follows shows whether the host took over the suggested rectangle.
  RECT suggested{40, 30, 40 + 1300, 30 + 850};
  ::SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  Log("after other_active=%d other_above_top=%d", ::GetActiveWindow() == other ? 1 : 0, Above(other, top) ? 1 : 0);
  LogSnapshot(engine, "after-dpichanged");
  StepEnd("dpichanged");

  Step("activate");
  ::SetActiveWindow(other);
  // Confirms that the focus really was away before the host's window is activated; otherwise
  // focus_view=1 in the next snapshot would prove nothing.
  Log("before focus_other=%d", ::GetFocus() == other ? 1 : 0);
  ::SetActiveWindow(top);
  LogSnapshot(engine, "after-activate");
  StepEnd("activate");
  ::DestroyWindow(other);

  // Our window is active with the view focused; another window takes over.
  Step("deactivate");
  // Showing a window with SW_SHOWNORMAL activates it, so this call alone takes the activation from
  // the host's window.
  HWND taking = CreateOtherWindow();
  Log("after other_active=%d focus_view=%d", ::GetActiveWindow() == taking ? 1 : 0,
      ::GetFocus() == engine.view ? 1 : 0);
  StepEnd("deactivate");
  ::DestroyWindow(taking);
  ::SetActiveWindow(top);

  // The same message as the system sends it on deactivation, with the focus off the view inside our window.
  Step("inactive-message");
  ::SetFocus(top);
  ::SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  // The focus was put on the top-level window just before, so 1 here means that handling the
  // message moved it back to the view.
  Log("after focus_view=%d", ::GetFocus() == engine.view ? 1 : 0);
  StepEnd("inactive-message");

  Step("minimize");
  ::ShowWindow(top, SW_MINIMIZE);
  LogSnapshot(engine, "minimized");
  ::ShowWindow(top, SW_RESTORE);
  LogSnapshot(engine, "restored");
  StepEnd("minimize");

  Step("fontchange");
  ::SendMessageW(top, WM_FONTCHANGE, 0, 0);
  StepEnd("fontchange");

  // Optional step. The registry is changed before the message is sent, so a host that reads the
  // theme while handling it finds the new value.
  const std::string theme = Env("TALVEX_TEST_THEME_CHANGE");
  if (!theme.empty()) {
    Step("colorization");
    SetAppsUseLightTheme(theme);
    ::SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    StepEnd("colorization");
  }

  // Posted, because this code runs inside the view's window procedure: the close is handled only
  // after the scenario has returned, not while the engine and the view are still in use here.
  Step("close");
  ::PostMessageW(top, WM_CLOSE, 0, 0);
}

// Tries to go below the minimum size in two ways, first directly through Win32 and then through
// the plug-in. It expects the application entry to have prepared the window, which sets 980x650 as
// the minimum.
void RunWindowManagerCheck(TestEngine& engine, HWND top) {
  LogSnapshot(engine, "prepared");
  Step("shrink");
  ::SetWindowPos(top, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  LogSnapshot(engine, "after-shrink");
  StepEnd("shrink");
  Step("plugin-shrink");
  // 500x300 is below the 980x650 of the preparation; the two queries after it log the size that
  // resulted and the minimum in force.
  engine.Invoke("window_manager", "setSize", R"({"width":500,"height":300})");
  engine.Invoke("window_manager", "getSize", "{}");
  engine.Invoke("window_manager", "getMinimumSize", "{}");
  StepEnd("plugin-shrink");
  Step("close");
  engine.Invoke("window_manager", "close", "{}");
}

}  // namespace

void LogSnapshot(TestEngine& engine, const char* label) {
  HWND top = engine.TopLevel();
  RECT frame{};
  ::GetWindowRect(top, &frame);
  RECT client{};
  ::GetClientRect(top, &client);
  // The view's rectangle is read in screen coordinates and mapped into the client area of the
  // top-level window, so a view that fills the client area logs 0,0 followed by the client size.
  RECT view{};
  ::GetWindowRect(engine.view, &view);
  ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&view), 2);
  // The first member is the structure size, which GetMonitorInfoW requires to be set before the
  // call; the other members start as zero.
  MONITORINFO monitor{sizeof(monitor)};
  ::GetMonitorInfoW(::MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
  wchar_t title[256] = {};
  ::GetWindowTextW(top, title, 256);
  Log("snapshot label=%s top=%ld,%ld,%ld,%ld client=%ld,%ld view=%ld,%ld,%ld,%ld view_parent_is_top=%d visible=%d "
      "zoomed=%d iconic=%d focus_view=%d active_top=%d window_dpi=%u work=%ld,%ld,%ld,%ld style=0x%08lx "
      "exstyle=0x%08lx class_style=%lu class_icon=%d class_cursor_arrow=%d class_background=%d class=%s title=%s",
      label, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, client.right, client.bottom,
      view.left, view.top, view.right - view.left, view.bottom - view.top, ::GetParent(engine.view) == top ? 1 : 0,
      ::IsWindowVisible(top) ? 1 : 0, ::IsZoomed(top) ? 1 : 0, ::IsIconic(top) ? 1 : 0,
      ::GetFocus() == engine.view ? 1 : 0, ::GetActiveWindow() == top ? 1 : 0, ::GetDpiForWindow(top),
      monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
      monitor.rcWork.bottom - monitor.rcWork.top, static_cast<unsigned long>(::GetWindowLongW(top, GWL_STYLE)),
      static_cast<unsigned long>(::GetWindowLongW(top, GWL_EXSTYLE)),
      static_cast<unsigned long>(::GetClassLongPtrW(top, GCL_STYLE)), ::GetClassLongPtrW(top, GCLP_HICON) != 0 ? 1 : 0,
      ::GetClassLongPtrW(top, GCLP_HCURSOR) == reinterpret_cast<ULONG_PTR>(::LoadCursorW(nullptr, IDC_ARROW)) ? 1 : 0,
      ::GetClassLongPtrW(top, GCLP_HBRBACKGROUND) != 0 ? 1 : 0, ClassOf(top).c_str(), Utf8(title).c_str());
}

// Started by a message that is posted after the first frame, so the host's next-frame callback has
// already returned. A name that matches no branch is handled like "close".
void RunScenario(TestEngine& engine) {
  HWND top = engine.TopLevel();
  Log("scenario name=%s", engine.scenario.c_str());
  if (engine.scenario == "window") {
    RunWindowScenario(engine, top);
  } else if (engine.scenario == "wm-check") {
    RunWindowManagerCheck(engine, top);
  } else if (engine.scenario == "stay") {  // stays open for messages from outside (tools/winmsg.cpp)
    // Posts no close, so the window remains until something else closes it.
    LogSnapshot(engine, "initial");
  } else {  // "close": look, then close as the operator would
    LogSnapshot(engine, "initial");
    Step("close");
    ::PostMessageW(top, WM_CLOSE, 0, 0);
  }
}

}  // namespace talvex::test
