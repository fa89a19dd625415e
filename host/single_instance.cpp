#include "single_instance.h"

#include <windows.h>

#include "win32_window.h"

namespace {

// "Local\" scopes the name to the logon session: another operator's session runs its own manager.
constexpr wchar_t kInstanceMutex[] = L"Local\\TALVEX_Terminal_Bridge_Manager_Instance";
// A running manager that shows no window yet is still starting (it shows itself) or already ending (its
// mutex comes free): this long is given for either.
constexpr DWORD kSettleMilliseconds = 5000;
constexpr DWORD kPollMilliseconds = 100;

// The running manager's window once it has been shown; a hidden one has not drawn its first frame yet.
HWND ShownManagerWindow() {
  HWND window = ::FindWindowW(Win32Window::kClassName, nullptr);
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

void BringToFront(HWND window) {
  if (::IsIconic(window)) {
    ::ShowWindow(window, SW_RESTORE);  // back to its normal or maximised place
  }
  // Started by the operator, this process may hand the foreground on; the running one could not take it.
  ::SetForegroundWindow(window);
}

}  // namespace

bool HandOverToRunningInstance() {
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kInstanceMutex);
  if (mutex == nullptr) {
    return false;  // no named objects to be had: better a second manager than none
  }
  if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    return false;  // ours until the process ends; the system releases it then
  }
  const ULONGLONG deadline = ::GetTickCount64() + kSettleMilliseconds;
  do {
    if (HWND window = ShownManagerWindow()) {
      BringToFront(window);
      ::CloseHandle(mutex);
      return true;
    }
    const DWORD waited = ::WaitForSingleObject(mutex, kPollMilliseconds);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      return false;  // the other manager has ended meanwhile: this one takes over
    }
  } while (::GetTickCount64() < deadline);
  ::CloseHandle(mutex);
  return true;  // still starting: it will show itself
}
