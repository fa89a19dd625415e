// Starts the manager from a console of its own, as from a command prompt, then presses Ctrl+C and Ctrl+Break in
// that console and reports whether the manager is still there; closes it from its window afterwards.
//   console_ctrl PROGRAM   prints "after ctrl: running" or "after ctrl: ended N", then "closed N"
// Exit code 0 when it could do all that, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 1;
  ::FreeConsole();
  if (!::AllocConsole()) return 1;
  // This program stays out of the way of its own key presses.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return 1;
  }
  HWND window = nullptr;
  for (int i = 0; i < 600 && window == nullptr; ++i) {
    window = ::FindWindowW(L"TALVEX_MANAGER_WINDOW", nullptr);
    if (window == nullptr) ::Sleep(100);
  }
  if (window == nullptr) return 1;
  ::Sleep(1000);
  ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  DWORD code = 0;
  if (::WaitForSingleObject(process.hProcess, 3000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &code);
    std::printf("after ctrl: ended %lu\n", code);
    return 0;
  }
  std::printf("after ctrl: running\n");
  std::fflush(stdout);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) return 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  std::printf("closed %lu\n", code);
  return 0;
}
