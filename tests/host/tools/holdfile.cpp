// Holds a file open as a reader that lets others only read (FILE_SHARE_READ, as a .NET FileStream opened for
// reading does by default), so that a save meets it: prints "held", waits until the save's new file appears
// beside it (<path>.~*.tmp, at most a minute), keeps holding for the given milliseconds, closes it and prints
// "released" (or "released, no save seen"). Used by the release tests under wine.
//   holdfile <path> <milliseconds>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: holdfile <path> <milliseconds>\n");
    return 2;
  }
  HANDLE file =
      ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const std::wstring pattern = std::wstring(argv[1]) + L".~*.tmp";
  bool seen = false;
  for (int i = 0; i < 6000 && !seen; ++i) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    seen = search != INVALID_HANDLE_VALUE;
    if (seen) {
      ::FindClose(search);
    } else {
      ::Sleep(10);
    }
  }
  if (seen) {
    std::printf("save seen\n");
    std::fflush(stdout);
  }
  ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  ::CloseHandle(file);
  std::printf(seen ? "released\n" : "released, no save seen\n");
  std::fflush(stdout);
  return 0;
}
