// Stands in for sc.exe or powershell.exe (by the name it is copied under) where wine's own cannot give the
// outcome a test needs, such as "access denied" from a real Windows service manager. It writes its texts as the
// real programs do when their output is redirected: in the console's OEM code page, in English or, with
// TALVEX_STANDIN_LANG=de, in German.
//
// As sc.exe: TALVEX_STANDIN_SC holds rules "VERB NAME=CODE" separated by ';' (VERB or NAME may be '*'; CODE
// may be "hang": the program never ends). The first matching rule gives the exit code and a Windows-style
// "[SC] ... FAILED" text on standard output. Without a match it does what Windows' sc.exe does, through the
// service manager's API, and exits with the Windows error code (1056 already running, also while the service
// is still stopping; 1062 not started, 1060 missing), which wine's sc.exe turns into 1.
// As powershell.exe:
//   - a printer query (Get-Printer): TALVEX_STANDIN_PRINTERS holds the names, '|' between them, "@FILE" (one
//     name a line, UTF-8), or "hang".
//     The names are written in UTF-8 when the command sets [Console]::OutputEncoding to UTF-8, else in the OEM
//     code page (what it cannot hold becomes '?'), one line each.
//   - otherwise TALVEX_STANDIN_POWERSHELL says how the consent prompt is answered: "run" (accepted: decode the
//     elevated script from -EncodedCommand and apply its Start-Service / Stop-Service line with the service
//     manager), "decline" (PowerShell's cancellation error, and the exit code PowerShell gives for that command
//     text: powershell_model.h), "hang", or a plain exit code.
// Every call is appended to TALVEX_STANDIN_LOG: "<tool> <arg>|<arg>|... -> <code>".
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "powershell_model.h"
#include "utf8.h"

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buffer[8192];
  const DWORD size = GetEnvironmentVariableW(name, buffer, 8192);
  return size > 0 && size < 8192 ? std::wstring(buffer, size) : std::wstring();
}

void logCall(const std::wstring& tool, int argc, wchar_t** argv, const std::string& outcome) {
  const std::wstring path = env(L"TALVEX_STANDIN_LOG");
  if (path.empty()) return;
  std::wstring line = tool + L" ";
  for (int i = 1; i < argc; ++i) line += (i > 1 ? L"|" : L"") + std::wstring(argv[i]);
  std::string text = utf8(line) + " -> " + outcome + "\n";
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

bool german() { return env(L"TALVEX_STANDIN_LANG") == L"de"; }

// Redirected console output of a Windows program: the OEM code page; what it cannot hold becomes '?'.
void writeOem(HANDLE to, const std::wstring& text) {
  if (text.empty()) return;
  const int size =
      WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// German Windows' texts for the codes the tests use (wine's own messages are English).
std::wstring germanText(int code) {
  switch (code) {
    case 5: return L"Zugriff verweigert";
    case 1053: return L"Der Dienst antwortete nicht rechtzeitig auf die Start- oder Steuerungsanforderung.";
    case 1055: return L"Die Dienstdatenbank ist gesperrt.";
    case 1056: return L"Es wird bereits eine Instanz des Dienstes ausgeführt.";
    case 1060: return L"Der angegebene Dienst ist kein installierter Dienst.";
    case 1061: return L"Der Dienst kann zurzeit keine Steuerelementmeldungen annehmen.";
    case 1062: return L"Der Dienst wurde nicht gestartet.";
    default: return L"Unbekannter Fehler " + std::to_wstring(code) + L" – Vorgang überprüfen.";
  }
}

void printFailure(const std::wstring& call, int code) {
  std::wstring text;
  if (german()) {
    text = germanText(code);
  } else {
    wchar_t buffer[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   buffer, 512, nullptr);
    text = trim(buffer);
  }
  const std::wstring failed = german() ? L" FEHLER " : L" FAILED ";
  writeOem(GetStdHandle(STD_OUTPUT_HANDLE),
           L"[SC] " + call + failed + std::to_wstring(code) + L":\r\n\r\n" + text + L"\r\n");
}

int g_argc = 0;
wchar_t** g_argv = nullptr;
std::wstring g_tool;

void logCall(const std::wstring& tool, int argc, wchar_t** argv, const std::string& outcome);

// A program that never ends (a stuck spooler, a service that never finishes starting); logged first.
[[noreturn]] void hang() {
  logCall(g_tool, g_argc, g_argv, "hang");
  for (;;) Sleep(INFINITE);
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
      // Windows refuses the start of a service that has not reached STOPPED as "already running".
      SERVICE_STATUS status{};
      if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOP_PENDING) {
        code = ERROR_SERVICE_ALREADY_RUNNING;
      }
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
    if (trim(rule.substr(equals + 1)) == L"hang") hang();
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
    text.push_back(
        static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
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

bool containsNoCase(std::wstring text, std::wstring part) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  for (wchar_t& c : part) c = static_cast<wchar_t>(towlower(c));
  return text.find(part) != std::wstring::npos;
}

// "@FILE": the names are the lines of a UTF-8 file (the environment of a test's wine may not carry them intact).
std::wstring printerNames() {
  std::wstring names = env(L"TALVEX_STANDIN_PRINTERS");
  if (names.empty() || names[0] != L'@') return names;
  HANDLE file = CreateFileW(names.c_str() + 1, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(65536, '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                      text.data(), static_cast<int>(text.size()))));
  names.clear();
  for (const wchar_t c : text) {
    if (c == L'\n') names += L'|';
    else if (c != L'\r') names += c;
  }
  while (!names.empty() && names.back() == L'|') names.pop_back();
  return names;
}

int printerQuery(const std::wstring& command) {
  const std::wstring names = printerNames();
  if (names == L"hang") hang();
  std::wstring text;
  for (size_t at = 0; at <= names.size() && !names.empty();) {
    size_t end = names.find(L'|', at);
    if (end == std::wstring::npos) end = names.size();
    text += names.substr(at, end - at) + L"\r\n";
    at = end + 1;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (containsNoCase(command, L"[Console]::OutputEncoding = [System.Text.UTF8Encoding]")) {
    const std::string bytes = utf8(text);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  } else {
    writeOem(out, text);
  }
  return 0;
}

int asPowerShell(int argc, wchar_t** argv) {
  const std::wstring command = argc > 3 ? argv[3] : L"";
  if (containsNoCase(command, L"Get-Printer")) return printerQuery(command);
  const std::wstring mode = env(L"TALVEX_STANDIN_POWERSHELL");
  if (mode == L"hang") hang();
  if (mode == L"decline") {
    writeOem(GetStdHandle(STD_ERROR_HANDLE),
             german() ? L"Start-Process : Dieser Befehl kann aufgrund des folgenden Fehlers nicht ausgeführt werden: "
                        L"Der Vorgang wurde durch den Benutzer abgebrochen.\r\n"
                      : L"Start-Process : This command cannot be run due to the error: The operation was canceled by "
                        L"the user.\r\n");
    return talvex::standin::exitCodeAfterDeclinedConsent(command);
  }
  if (mode != L"run") return _wtoi(mode.c_str());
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
  g_argc = argc;
  g_argv = argv;
  g_tool = tool;
  const int code = tool == L"powershell" ? asPowerShell(argc, argv) : asSc(argc, argv);
  logCall(tool, argc, argv, std::to_string(code));
  return code;
}
