/*
 * Splits the process's own command line and converts the arguments one by one, giving an empty
 * list when the splitting fails.
 */
#include "arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

std::vector<std::string> CollectArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) {
    return arguments;
  }
  // argv[0] is the program itself, which the application does not get.
  for (int i = 1; i < count; ++i) {
    arguments.push_back(WideToUtf8(argv[i]));
  }
  ::LocalFree(argv);
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  // The explicit length leaves the terminator out, so the byte count covers the text alone.
  const int length = static_cast<int>(::wcsnlen(text, 32767));
  const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  // An empty text also ends here, because the conversion fails on a length of 0.
  if (bytes == 0) {
    return {};
  }
  std::string utf8(static_cast<size_t>(bytes), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), bytes, nullptr, nullptr) == 0) {
    return {};
  }
  return utf8;
}
