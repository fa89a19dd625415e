#include "console.h"

#include <io.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "talvex_engine.h"

namespace {

std::atomic<HWND> closeTarget{nullptr};
HANDLE loopEnded = nullptr;

// Windows ends the process about 5 seconds after a close event reaches the handler.
constexpr DWORD kCloseWait = 4500;

bool IsRedirected(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void FollowReopenedStreams() {
  // The C++ streams and the engine's own output must follow the reopened descriptors.
  std::ios::sync_with_stdio();
  TalvexResyncOutputStreams();
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    case CTRL_CLOSE_EVENT:
      if (const HWND window = closeTarget.load()) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        if (loopEnded != nullptr) ::WaitForSingleObject(loopEnded, kCloseWait);
      }
      return TRUE;
    default:
      // Logoff and shutdown reach a program with windows as WM_QUERYENDSESSION / WM_ENDSESSION.
      return TRUE;
  }
}

}  // namespace

void OpenDebugConsole() {
  if (!::AllocConsole()) {
    return;
  }
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
    _dup2(_fileno(stdout), 1);
  }
  if (std::freopen("CONOUT$", "w", stderr) == nullptr) {
    _dup2(_fileno(stdout), 2);
  }
  FollowReopenedStreams();
}

void ReopenConsoleOutput() {
  bool reopened = false;
  if (!IsRedirected(STD_OUTPUT_HANDLE) && std::freopen("CONOUT$", "w", stdout) != nullptr) reopened = true;
  if (!IsRedirected(STD_ERROR_HANDLE) && std::freopen("CONOUT$", "w", stderr) != nullptr) reopened = true;
  if (reopened) FollowReopenedStreams();
}

void InstallConsoleControlHandler() {
  if (loopEnded == nullptr) loopEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void SetConsoleCloseTarget(HWND window) { closeTarget.store(window); }

void NotifyMessageLoopEnded() {
  closeTarget.store(nullptr);
  if (loopEnded != nullptr) ::SetEvent(loopEnded);
}
