#include "win32_window.h"

#include <dwmapi.h>

#include "talvex_engine.h"

namespace {

constexpr int kAppIconResource = 101;
// Older SDK headers lack the names. Windows 10 20H1 and later take 20; 1809 to 1909 (LTSC 2019 among them)
// know the same switch only as 19 and refuse 20.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

int Scale(int logical, double factor) { return static_cast<int>(logical * factor); }

// Lets the frame, caption and menus scale with the monitor on systems that have the call.
void EnableFrameDpiScaling(HWND window) {
  HMODULE user32 = ::LoadLibraryA("User32.dll");
  if (user32 == nullptr) {
    return;
  }
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) {
    enable(window);
  }
  ::FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window() {
  --liveWindowCount;
  DestroyHandle();
}

void Win32Window::RegisterWindowClass() {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = RouteWindowMessage;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResource));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  ::RegisterClassW(&windowClass);  // a failure shows as a failed CreateWindowExW
}

void Win32Window::UnregisterWindowClass() {
  ::UnregisterClassW(kClassName, ::GetModuleHandleW(nullptr));
  windowClassRegistered = false;
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size) {
  DestroyHandle();
  if (!windowClassRegistered) {
    RegisterWindowClass();
    windowClassRegistered = true;
  }

  const POINT target{origin.x, origin.y};
  HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const double scale = TalvexGetDpiForMonitor(monitor) / 96.0;

  HWND window = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    return false;
  }
  ApplyTitleBarTheme(window);
  return AfterCreate();
}

void Win32Window::Reveal() { ::ShowWindow(handle, SW_SHOWNORMAL); }

void Win32Window::DestroyHandle() {
  BeforeDestroy();
  if (handle != nullptr) {
    ::DestroyWindow(handle);
    handle = nullptr;
  }
  if (liveWindowCount == 0) {
    UnregisterWindowClass();
  }
}

void Win32Window::SetQuitWhenClosed(bool quit) { quitWhenClosed = quit; }

void Win32Window::AttachContent(HWND child) {
  content = child;
  ::SetParent(content, handle);
  const RECT frame = ClientRect();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  ::SetFocus(content);
}

RECT Win32Window::ClientRect() const {
  RECT frame{};
  ::GetClientRect(handle, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::RouteWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableFrameDpiScaling(window);
    self->handle = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      handle = nullptr;
      BeforeDestroy();
      if (liveWindowCount == 0) {
        UnregisterWindowClass();
      }
      if (quitWhenClosed) {
        ::PostQuitMessage(0);
      }
      return 0;

    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE:
      // Minimised, the client area is 0 x 0: the view keeps its size for the restore.
      if (content != nullptr && wparam != SIZE_MINIMIZED) {
        const RECT frame = ClientRect();
        ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;

    case WM_ACTIVATE:
      // Only when the window becomes active: on deactivation the focus belongs to the window taking over.
      if (content != nullptr && LOWORD(wparam) != WA_INACTIVE) {
        ::SetFocus(content);
      }
      return 0;

    case WM_QUERYENDSESSION:
      // Nothing is saved on exit, so logoff, shutdown and the Restart Manager may end the program, except while
      // a service action runs (the application sets this property and a shutdown reason for it): ending the
      // manager between a restart's stop and start would leave the till without printing.
      return ::GetPropW(window, kSessionEndHoldProperty) != nullptr ? FALSE : TRUE;

    case WM_ENDSESSION:
      // The session ends, or the Restart Manager (ENDSESSION_CLOSEAPP) wants our files: close as the operator
      // would, so the engine ends any open question first and the message loop ends with exit code 0.
      if (wparam != FALSE) {
        ::SendMessageW(window, WM_CLOSE, 0, 0);
      }
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED: ApplyTitleBarTheme(window); return 0;

    default: return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}

void Win32Window::ApplyTitleBarTheme(HWND window) {
  DWORD lightTheme = 0;
  DWORD size = sizeof(lightTheme);
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD,
                                        nullptr, &lightTheme, &size);
  if (status != ERROR_SUCCESS) {
    return;  // the title bar keeps what the system draws
  }
  const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
  if (FAILED(::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark)))) {
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkModeBefore20H1, &dark, sizeof(dark));
  }
}
