// Sets registry values, then starts a program with a command line built from its arguments, where "\uXXXX"
// stands for one UTF-16 code unit (so a test can pass what a shell cannot, such as an unpaired surrogate).
// Returns the program's exit code; standard output and error are inherited.
//   spawn [--dword KEY NAME N] [--sz KEY NAME TEXT] [--delete KEY NAME] [PROGRAM [ARGUMENTS...]]
// KEY begins with HKCU\ or HKLM\; NAME "@" is the key's default value.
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

// Splits "HKCU\\path" into the root key and the path.
bool SplitKey(const std::wstring& key, HKEY* root, std::wstring* path) {
  const size_t slash = key.find(L'\\');
  const std::wstring head = key.substr(0, slash);
  *path = slash == std::wstring::npos ? L"" : key.substr(slash + 1);
  if (head == L"HKCU") {
    *root = HKEY_CURRENT_USER;
  } else if (head == L"HKLM") {
    *root = HKEY_LOCAL_MACHINE;
  } else {
    return false;
  }
  return true;
}

const wchar_t* ValueName(const wchar_t* name) { return std::wcscmp(name, L"@") == 0 ? nullptr : name; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  while (first < argc && std::wcsncmp(argv[first], L"--", 2) == 0) {
    const std::wstring option = argv[first];
    const int needed = option == L"--delete" ? 2 : 3;
    HKEY root = nullptr;
    std::wstring path;
    if (first + needed >= argc) {
      return 2;
    }
    if (!SplitKey(argv[first + 1], &root, &path)) {
      return 2;
    }
    LSTATUS status = ERROR_SUCCESS;
    if (option == L"--dword") {
      const DWORD value = std::wcstoul(argv[first + 3], nullptr, 10);
      status = ::RegSetKeyValueW(root, path.c_str(), ValueName(argv[first + 2]), REG_DWORD, &value, sizeof(value));
    } else if (option == L"--sz") {
      const std::wstring text = argv[first + 3];
      status = ::RegSetKeyValueW(root, path.c_str(), ValueName(argv[first + 2]), REG_SZ, text.c_str(),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    } else if (option == L"--delete") {
      status = ::RegDeleteKeyValueW(root, path.c_str(), ValueName(argv[first + 2]));
      if (status == ERROR_FILE_NOT_FOUND) {
        status = ERROR_SUCCESS;
      }
    } else {
      return 2;
    }
    if (status != ERROR_SUCCESS) {
      return 4;
    }
    first += needed + 1;
  }
  if (first >= argc) {
    return 0;
  }
  std::wstring commandLine = Quote(argv[first]);
  for (int i = first + 1; i < argc; ++i) {
    commandLine += L" " + Quote(Unescape(argv[i]));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!::CreateProcessW(argv[first], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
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
