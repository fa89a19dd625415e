// Starts a program with a command line built from its arguments, where "\uXXXX" stands for one UTF-16 code
// unit (so a test can pass what a shell cannot, such as an unpaired surrogate). Returns the program's exit
// code; standard output and error are inherited.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Unescape(const wchar_t* text) {
  std::wstring result;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
      result += static_cast<wchar_t>(std::wcstoul(std::wstring(p + 2, 4).c_str(), nullptr, 16));
      p += 5;
    } else {
      result += *p;
    }
  }
  return result;
}

// Quotes one argument by the rules CommandLineToArgvW reads back.
std::wstring Quote(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;  // run of backslashes just copied
  for (wchar_t c : argument) {
    if (c == L'"') {
      quoted.append(backslashes + 1, L'\\');  // double the run, then escape the quote
      backslashes = 0;
    } else {
      backslashes = c == L'\\' ? backslashes + 1 : 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, L'\\');  // a run before the closing quote is doubled
  quoted += L'"';
  return quoted;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  std::wstring commandLine = Quote(argv[1]);
  for (int i = 2; i < argc; ++i) {
    commandLine += L" " + Quote(Unescape(argv[i]));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return 3;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
