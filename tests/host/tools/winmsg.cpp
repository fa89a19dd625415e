// Sends a window message to the manager's window from another process, as the system and the shell do
// (the Restart Manager's session-end messages, the taskbar's close, a monitor's new scale).
//   winmsg send MESSAGE WPARAM LPARAM        SendMessageTimeout; prints "result N"
//   winmsg post MESSAGE WPARAM LPARAM        PostMessage
//   winmsg dpichanged DPI X Y WIDTH HEIGHT   WM_DPICHANGED with its suggested rectangle placed in the target
//                                            process (a pointer in lparam is not carried across processes)
//   winmsg state                             prints "visible= iconic= foreground= x= y= width= height="
//   winmsg hold 1|0                          sets or removes the property by which the application holds off
//                                            the end of the session while a service action runs
// Numbers may be decimal or 0x hexadecimal. Exit code 0 done, 2 no window, 1 other failure.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kClassName[] = L"TALVEX_MANAGER_WINDOW";

unsigned long long Number(const wchar_t* text) { return std::wcstoull(text, nullptr, 0); }

int SendDpiChanged(HWND window, int argc, wchar_t** argv) {
  if (argc != 7) return 1;
  const auto dpi = static_cast<WORD>(Number(argv[2]));
  const LONG x = static_cast<LONG>(Number(argv[3]));
  const LONG y = static_cast<LONG>(Number(argv[4]));
  const RECT suggested{x, y, x + static_cast<LONG>(Number(argv[5])), y + static_cast<LONG>(Number(argv[6]))};
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
  if (process == nullptr) return 1;
  void* remote = ::VirtualAllocEx(process, nullptr, sizeof(suggested), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  int code = 1;
  if (remote != nullptr && ::WriteProcessMemory(process, remote, &suggested, sizeof(suggested), nullptr)) {
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                              SMTO_NORMAL, 30000, &result) != 0) {
      std::printf("result %llu\n", static_cast<unsigned long long>(result));
      code = 0;
    }
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  ::CloseHandle(process);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  HWND window = ::FindWindowW(kClassName, nullptr);
  if (window == nullptr) return 2;
  const std::wstring verb = argv[1];
  if (verb == L"state") {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    std::printf("visible=%d iconic=%d foreground=%d x=%ld y=%ld width=%ld height=%ld\n",
                ::IsWindowVisible(window) ? 1 : 0, ::IsIconic(window) ? 1 : 0,
                ::GetForegroundWindow() == window ? 1 : 0, frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    return 0;
  }
  if (verb == L"dpichanged") return SendDpiChanged(window, argc, argv);
  if (verb == L"hold" && argc == 3) {
    if (Number(argv[2]) != 0) return ::SetPropW(window, L"TalvexSessionEndHold", reinterpret_cast<HANDLE>(1)) ? 0 : 1;
    ::RemovePropW(window, L"TalvexSessionEndHold");
    return 0;
  }
  if (argc != 5) return 1;
  const auto message = static_cast<UINT>(Number(argv[2]));
  const auto wparam = static_cast<WPARAM>(Number(argv[3]));
  const auto lparam = static_cast<LPARAM>(Number(argv[4]));
  if (verb == L"post") return ::PostMessageW(window, message, wparam, lparam) ? 0 : 1;
  if (verb != L"send") return 1;
  DWORD_PTR result = 0;
  if (::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, 30000, &result) == 0) return 1;
  std::printf("result %llu\n", static_cast<unsigned long long>(result));
  std::fflush(stdout);
  return 0;
}
