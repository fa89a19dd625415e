// A Win32 service that stands in for the print bridge or the WhatsApp daemon under a real service manager.
// Registered under either service name, it answers the probes the manager sends on loopback:
//   "TALVEX Terminal Bridge"   127.0.0.1:17890  GET /health
//   "TALVEX WhatsApp Service"  127.0.0.1:3100   GET /api/status
// Every other path gets 404 (the manager then asks the daemon itself for the WhatsApp state).
//   test_service.exe [--log FILE] [--port N]   (arguments of the registered command line)
// The log gets "start <name> pid=<pid> port=<port>", "running <name>" and "stopped <name>" lines, so a test
// can tell that the service manager really ran it. When a file "<log>.stop-delay" holds a number of
// milliseconds, a stop takes that long: the port closes at once, the service stays STOP_PENDING meanwhile
// (as the WhatsApp daemon does while it closes its browser). When a file "<log>.fail-start" names this service,
// its start fails as a bridge does whose port is taken: START_PENDING for a moment, then STOPPED with its own exit
// code 10048 (WSAEADDRINUSE).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "utf8.h"

namespace {

const wchar_t kBridge[] = L"TALVEX Terminal Bridge";
const wchar_t kWhatsApp[] = L"TALVEX WhatsApp Service";

std::wstring g_name;
std::wstring g_log;
int g_port = 0;
SERVICE_STATUS_HANDLE g_status = nullptr;
std::atomic<bool> g_stopping{false};

void logLine(const std::string& line) {
  if (g_log.empty()) return;
  // Both services may append to one file: open, append whole lines, close.
  HANDLE file = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void report(DWORD state, DWORD exitCode = NO_ERROR, DWORD checkPoint = 0) {
  SERVICE_STATUS status{};
  status.dwCheckPoint = checkPoint;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 3000;
  SetServiceStatus(g_status, &status);
}

DWORD stopDelayMs() {
  if (g_log.empty()) return 0;
  HANDLE file = CreateFileW((g_log + L".stop-delay").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[32] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

bool startShouldFail() {
  if (g_log.empty()) return false;
  HANDLE file = CreateFileW((g_log + L".fail-start").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[256] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  return std::string(text).find(utf8(g_name)) != std::string::npos;
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
  if (code == SERVICE_CONTROL_STOP || code == SERVICE_CONTROL_SHUTDOWN) {
    g_stopping = true;
    report(SERVICE_STOP_PENDING);
    return NO_ERROR;
  }
  return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

std::string answerFor(const std::string& request) {
  const size_t end = request.find("\r\n");
  const std::string first = request.substr(0, end);
  std::string status = "404 Not Found";
  std::string body = "{\"error\":\"not found\"}";
  const bool bridge = g_name == kBridge;
  if (bridge && first.rfind("GET /health ", 0) == 0) {
    status = "200 OK";
    body = "{\"status\":\"ok\",\"version\":\"1.1.8\",\"defaultPrinter\":\"POS-80C\",\"service\":\"test\"}";
  } else if (!bridge && first.rfind("GET /api/status ", 0) == 0) {
    status = "200 OK";
    body = "{\"status\":\"READY\",\"isReady\":true,\"phone\":\"+9607999999\"}";
  }
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void serveOne(SOCKET client) {
  std::string request;
  char buffer[2048];
  DWORD timeout = 5000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  const std::string answer = answerFor(request);
  send(client, answer.data(), static_cast<int>(answer.size()), 0);
  // The client closes first ("Connection: close"), so the TIME_WAIT stays on its side and never keeps the
  // next program (the bridge simulator of other tests) from listening on this port.
  shutdown(client, SD_SEND);
  while (recv(client, buffer, sizeof buffer, 0) > 0) {
  }
  closesocket(client);
}

void WINAPI serviceMain(DWORD argc, wchar_t** argv) {
  g_name = argc > 0 ? argv[0] : L"";
  g_status = RegisterServiceCtrlHandlerExW(g_name.c_str(), control, nullptr);
  if (!g_status) return;
  report(SERVICE_START_PENDING);
  if (g_port == 0) g_port = g_name == kBridge ? 17890 : g_name == kWhatsApp ? 3100 : 0;
  logLine("start " + utf8(g_name) + " pid=" + std::to_string(GetCurrentProcessId()) +
          " port=" + std::to_string(g_port));

  if (startShouldFail()) {
    Sleep(1500);  // after sc.exe has reported the start accepted
    logLine("failed " + utf8(g_name) + " error=10048");
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = 10048;
    SetServiceStatus(g_status, &status);
    return;
  }

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(g_port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Listening before "running": once sc.exe reports the start, the port answers.
  if (g_port == 0 || listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
    logLine("failed " + utf8(g_name) + " error=" + std::to_string(WSAGetLastError()));
    if (listener != INVALID_SOCKET) closesocket(listener);
    report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
    return;
  }
  report(SERVICE_RUNNING);
  logLine("running " + utf8(g_name));

  while (!g_stopping) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{0, 100 * 1000};  // how often the stop flag is looked at
    if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
      SOCKET client = accept(listener, nullptr, nullptr);
      if (client != INVALID_SOCKET) serveOne(client);
    }
  }
  closesocket(listener);
  WSACleanup();
  const DWORD delay = stopDelayMs();
  for (DWORD waited = 0, checkPoint = 1; waited < delay; waited += 250, ++checkPoint) {
    report(SERVICE_STOP_PENDING, NO_ERROR, checkPoint);
    Sleep(250);
  }
  logLine("stopped " + utf8(g_name));
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], L"--log") == 0) g_log = argv[++i];
    else if (std::wcscmp(argv[i], L"--port") == 0) g_port = _wtoi(argv[++i]);
  }
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), serviceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr, "test_service: not started by the service manager (error %lu)\n", GetLastError());
    return 2;
  }
  return 0;
}
