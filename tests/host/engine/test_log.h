// Appends lines to the file named by TALVEX_TEST_LOG (shared by the test engine and the dwmapi recorder).
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace talvex::test {

inline void AppendLogLine(const std::string& line) {
  char path[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("TALVEX_TEST_LOG", path, MAX_PATH) == 0) {
    return;
  }
  // Opened per line so that every writer (several DLLs, the process ending at any point) lands in order.
  HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

inline void Log(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  AppendLogLine(buffer);
}

inline std::string ClassOf(HWND window) {
  char name[128] = {};
  ::GetClassNameA(window, name, sizeof(name));
  return name;
}

}  // namespace talvex::test
