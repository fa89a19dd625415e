// Stands in for sc.exe or powershell.exe (by the name it is copied under) where wine's own cannot give the
// outcome a test needs, such as "access denied" from a real Windows service manager.
//
// As sc.exe: TALVEX_STANDIN_SC holds rules "VERB NAME=CODE" separated by ';' (VERB or NAME may be '*'). The
// first matching rule gives the exit code and a Windows-style "[SC] ... FAILED" text on standard output.
// Without a match it does what Windows' sc.exe does, through the service manager's API, and exits with the
// Windows error code (1056 already running, 1062 not started, 1060 missing), which wine's sc.exe turns into 1.
// As powershell.exe: TALVEX_STANDIN_POWERSHELL is an exit code (a declined consent prompt is non-zero), or
// "run": decode the elevated script from -EncodedCommand and apply its Start-Service / Stop-Service line with
// the service manager, as an accepted prompt would.
// Every call is appended to TALVEX_STANDIN_LOG: "<tool> <arg>|<arg>|... -> <code>".
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "utf8.h"

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buffer[8192];
  const DWORD size = GetEnvironmentVariableW(name, buffer, 8192);
  return size > 0 && size < 8192 ? std::wstring(buffer, size) : std::wstring();
}

void logCall(const std::wstring& tool, int argc, wchar_t** argv, int code) {
  const std::wstring path = env(L"TALVEX_STANDIN_LOG");
  if (path.empty()) return;
  std::wstring line = tool + L" ";
  for (int i = 1; i < argc; ++i) line += (i > 1 ? L"|" : L"") + std::wstring(argv[i]);
  std::string text = utf8(line) + " -> " + std::to_string(code) + "\n";
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

void printFailure(const std::wstring& call, int code) {
  wchar_t text[512] = L"";
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0, text,
                 512, nullptr);
  const std::string out = "[SC] " + utf8(call) + " FAILED " + std::to_string(code) + ":\r\n\r\n" + utf8(trim(text));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// sc.exe start|stop NAME as Windows runs it: the exit code is the service manager's error code.
int windowsSc(const std::wstring& verb, const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) {
    const int code = static_cast<int>(GetLastError());
    printFailure(L"OpenSCManager", code);
    return code;
  }
  if (verb == L"lockable") {
    // Not an sc.exe verb: whether the service database can be locked now (1055 while someone holds it).
    SC_HANDLE admin = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_LOCK);
    SC_LOCK lock = admin ? LockServiceDatabase(admin) : nullptr;
    const int code = lock ? 0 : static_cast<int>(GetLastError());
    if (lock) UnlockServiceDatabase(lock);
    if (admin) CloseServiceHandle(admin);
    CloseServiceHandle(manager);
    return code;
  }
  int code = 0;
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) {
    code = static_cast<int>(GetLastError());
    printFailure(L"OpenService", code);
  } else if (verb == L"start") {
    if (!StartServiceW(service, 0, nullptr)) {
      code = static_cast<int>(GetLastError());
      printFailure(L"StartService", code);
    }
  } else if (verb == L"stop") {
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
      code = static_cast<int>(GetLastError());
      printFailure(L"ControlService", code);
    }
  } else {
    code = ERROR_INVALID_PARAMETER;
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return code;
}

int asSc(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  const std::wstring name = argc > 2 ? argv[2] : L"";
  std::wstring rules = env(L"TALVEX_STANDIN_SC");
  size_t at = 0;
  while (at <= rules.size()) {
    size_t end = rules.find(L';', at);
    if (end == std::wstring::npos) end = rules.size();
    const std::wstring rule = trim(rules.substr(at, end - at));
    at = end + 1;
    const size_t space = rule.find(L' ');
    const size_t equals = rule.rfind(L'=');
    if (space == std::wstring::npos || equals == std::wstring::npos || equals < space) continue;
    const std::wstring ruleVerb = rule.substr(0, space);
    const std::wstring ruleName = trim(rule.substr(space + 1, equals - space - 1));
    if ((ruleVerb != L"*" && ruleVerb != verb) || (ruleName != L"*" && ruleName != name)) continue;
    const int code = _wtoi(rule.c_str() + equals + 1);
    if (code != 0) printFailure(verb == L"stop" ? L"ControlService" : L"StartService", code);
    return code;
  }
  return windowsSc(verb, name);
}

std::wstring base64Utf16(const std::wstring& encoded) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned value = 0;
  int bits = 0;
  for (const wchar_t c : encoded) {
    const size_t digit = c < 128 ? alphabet.find(static_cast<char>(c)) : std::string::npos;
    if (digit == std::string::npos) continue;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  std::wstring text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

// Applies the script's last line ("Start-Service -Name 'A','B'" or "Stop-Service -Force -Name 'A'").
int applyScript(const std::wstring& script) {
  const std::wstring line = script.substr(script.rfind(L'\n') == std::wstring::npos ? 0 : script.rfind(L'\n') + 1);
  const bool starting = line.rfind(L"Start-Service -Name ", 0) == 0;
  if (!starting && line.rfind(L"Stop-Service -Force -Name ", 0) != 0) return 0;
  std::vector<std::wstring> names;
  for (size_t at = line.find(L'\''); at != std::wstring::npos;) {
    std::wstring name;
    size_t i = at + 1;
    for (; i < line.size(); ++i) {
      if (line[i] == L'\'' && i + 1 < line.size() && line[i + 1] == L'\'') {
        name += L'\'';
        ++i;
      } else if (line[i] == L'\'') {
        break;
      } else {
        name += line[i];
      }
    }
    names.push_back(name);
    at = line.find(L'\'', i + 1);
  }
  int result = 0;
  for (const std::wstring& name : names) {
    const int code = windowsSc(starting ? L"start" : L"stop", name);
    if (code != 0) result = code;
  }
  return result;
}

int asPowerShell(int argc, wchar_t** argv) {
  const std::wstring mode = env(L"TALVEX_STANDIN_POWERSHELL");
  if (mode != L"run") return _wtoi(mode.c_str());
  const std::wstring command = argc > 3 ? argv[3] : L"";
  const std::wstring marker = L"'-EncodedCommand','";
  const size_t start = command.find(marker);
  if (start == std::wstring::npos) return 1;
  const size_t from = start + marker.size();
  return applyScript(base64Utf16(command.substr(from, command.find(L'\'', from) - from)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring tool = path;
  tool = tool.substr(tool.find_last_of(L"\\/") + 1);
  for (wchar_t& c : tool) c = static_cast<wchar_t>(towlower(c));
  if (tool.size() > 4) tool.resize(tool.size() - 4);
  const int code = tool == L"powershell" ? asPowerShell(argc, argv) : asSc(argc, argv);
  logCall(tool, argc, argv, code);
  return code;
}
