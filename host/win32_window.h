// A small top-level Win32 window: DPI-scaled creation, a title bar that follows the Windows app theme, one
// child window (the content) filling the client area, and an optional quit when it is destroyed.
#pragma once

#include <windows.h>

#include <string>

class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden, at the origin and size given in logical pixels (96 per inch) scaled by the DPI
  // of the monitor nearest to the origin. Replaces a window already open.
  bool Open(const std::wstring& title, const Point& origin, const Size& size);
  void Reveal();
  void DestroyHandle();
  void SetQuitWhenClosed(bool quit);
  void AttachContent(HWND child);
  RECT ClientRect() const;
  HWND Handle() const { return handle; }

  // The fixed window class name, the same for registering, creating, unregistering and finding the window.
  static constexpr wchar_t kClassName[] = L"TALVEX_MANAGER_WINDOW";
  // Set on the window by the application while the end of the session must wait.
  static constexpr wchar_t kSessionEndHoldProperty[] = L"TalvexSessionEndHold";

 protected:
  // Kept in this order: destructor, HandleMessage, AfterCreate, BeforeDestroy.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool AfterCreate();
  virtual void BeforeDestroy();

 private:
  static LRESULT CALLBACK RouteWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static void ApplyTitleBarTheme(HWND window);
  static void RegisterWindowClass();
  static void UnregisterWindowClass();

  // Shared by every Win32Window of the process; touched only on the UI thread.
  static inline int liveWindowCount = 0;
  static inline bool windowClassRegistered = false;

  bool quitWhenClosed = false;
  HWND handle = nullptr;
  HWND content = nullptr;
};
