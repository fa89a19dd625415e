#include "single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace talvex::launcher {

namespace {

constexpr char kActivate = 'A';  // what a later start says; the connection alone is the request

// One socket per user and display: a session is its display, and another display (a second seat, a test's
// virtual screen) runs its own manager.
std::string socketPath() {
  std::string display;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) display = wayland;
  if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11) display = x11;
  for (char& c : display) {
    if (c == '/' || c == ':') c = '_';
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without a per-user runtime folder, the user id keeps users apart in the shared temporary folder.
  const std::string folder = runtime && *runtime ? std::string(runtime) : QDir::tempPath().toStdString();
  const std::string user = runtime && *runtime ? std::string() : "-" + std::to_string(::getuid());
  return folder + "/talvex-manager" + user + "-" + (display.empty() ? "default" : display) + ".socket";
}

void noReply(void*, bool, const char*) {}

void bringToFront(TalvexEngineRef engine) {
  for (const char* method : {"restore", "show", "focus"}) {
    TalvexEngineInvokeInterface(engine, TALVEX_WINDOW_MANAGER_PLUGIN, method, "{}", &noReply, nullptr);
  }
}

}  // namespace

bool handOverToRunningInstance() {
  const std::string path = socketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Nobody listening (no file, or one left by a manager that crashed): this start is the session's manager.
  bool handedOver = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    ssize_t written;
    do {
      written = ::send(fd, &kActivate, 1, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    handedOver = written == 1;
  }
  ::close(fd);
  return handedOver;
}

std::unique_ptr<QLocalServer> listenForLaterStarts(TalvexEngineRef engine) {
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = QString::fromStdString(socketPath());
  if (!server->listen(path)) {
    // A file left by a manager that ended without removing it: nobody answered on it just now.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) return nullptr;  // still one manager; later starts just start another
  }
  QLocalServer* raw = server.get();
  // A connection is the request: the later start writes one byte and goes at once, often before its byte
  // could be read here.
  QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, engine] {
    bool asked = false;
    while (QLocalSocket* peer = raw->nextPendingConnection()) {
      asked = true;
      peer->abort();
      peer->deleteLater();
    }
    if (asked) bringToFront(engine);
  });
  return server;
}

}  // namespace talvex::launcher
