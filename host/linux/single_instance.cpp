#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace talvex::launcher {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kActivate = 'A';           // what a later start asks
constexpr char kCameToFront = 'K';        // what the manager answers once it has
constexpr int kSilentPeerMs = 5000;       // a connection that asks nothing is dropped after this
constexpr int kRetryMs = 50;              // between attempts while the holder is not listening yet
constexpr int kMostUnansweredCloses = 5;  // a holder that keeps hanging up is not asked forever

// The session lock, held open (never closed) once this process runs the manager.
int heldLock = -1;

enum class Asked { notListening, cameToFront, hungUp, noAnswer };

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void pause(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

Asked askToComeToFront(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return Asked::noAnswer;  // nobody can listen there either
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Asked::notListening;
  Asked result = Asked::notListening;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    ssize_t written;
    do {
      written = ::send(fd, &kActivate, 1, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    result = written == 1 ? Asked::noAnswer : Asked::hungUp;
    // A manager still starting has the connection in its queue and answers once its event loop runs.
    while (result == Asked::noAnswer) {
      pollfd wait{fd, POLLIN, 0};
      const int ready = ::poll(&wait, 1, remainingMs(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char answer = 0;
      const ssize_t got = ::recv(fd, &answer, 1, 0);
      if (got < 0 && errno == EINTR) continue;
      result = got == 1 && answer == kCameToFront ? Asked::cameToFront : Asked::hungUp;
    }
  }
  ::close(fd);
  return result;
}

std::string sessionName() {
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
  return folder + "/talvex-manager" + user + "-" + (display.empty() ? "default" : display);
}

void noReply(void*, bool, const char*) {}

}  // namespace

// One pair per user and display: a session is its display, and another display (a second seat, a test's
// virtual screen) runs its own manager.
SessionPaths sessionPaths() {
  const std::string name = sessionName();
  return {name + ".lock", name + ".socket"};
}

StartRole claimSession(const SessionPaths& paths, std::chrono::milliseconds patience) {
  const Clock::time_point deadline = Clock::now() + patience;
  const int lock = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    // No lock to be had (a runtime folder we cannot write): ask once, as a start without the guard would.
    return askToComeToFront(paths.socket, Clock::now() + std::chrono::seconds(5)) == Asked::cameToFront
               ? StartRole::handedOver
               : StartRole::manager;
  }
  int hangUps = 0;
  for (;;) {
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      heldLock = lock;
      return StartRole::manager;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(lock);
      return StartRole::manager;  // a folder without locks; the socket alone keeps starts apart
    }
    switch (askToComeToFront(paths.socket, deadline)) {
      case Asked::cameToFront: ::close(lock); return StartRole::handedOver;
      case Asked::noAnswer: ::close(lock); return StartRole::unanswered;
      case Asked::hungUp:
        // The holder may be ending; once it has, its lock is free and this start becomes the manager.
        if (++hangUps >= kMostUnansweredCloses) {
          ::close(lock);
          return StartRole::unanswered;
        }
        break;
      case Asked::notListening: break;
    }
    if (remainingMs(deadline) == 0) {
      ::close(lock);
      return StartRole::unanswered;
    }
    pause(kRetryMs);
  }
}

std::unique_ptr<QLocalServer> listenForLaterStarts(const std::string& socketPath, std::function<void()> onRequest) {
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = QString::fromStdString(socketPath);
  // This process holds the session, so a file here was left by a manager that has ended.
  QLocalServer::removeServer(path);
  if (!server->listen(path)) return nullptr;
  QLocalServer* raw = server.get();
  QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, onRequest] {
    while (QLocalSocket* peer = raw->nextPendingConnection()) {
      auto answer = [peer, onRequest] {
        if (peer->property("answered").toBool() || !peer->readAll().contains(kActivate)) return;
        peer->setProperty("answered", true);
        onRequest();
        peer->write(&kCameToFront, 1);
        peer->disconnectFromServer();  // after the answer has been written
      };
      QObject::connect(peer, &QLocalSocket::readyRead, peer, answer);
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QTimer::singleShot(kSilentPeerMs, peer, [peer] {
        peer->abort();
        peer->deleteLater();
      });
      answer();  // the request may have come with the connection
    }
  });
  return server;
}

std::unique_ptr<QLocalServer> listenForLaterStarts(TalvexEngineRef engine) {
  return listenForLaterStarts(sessionPaths().socket, [engine] {
    for (const char* method : {"restore", "show", "focus"}) {
      TalvexEngineInvokeInterface(engine, TALVEX_WINDOW_MANAGER_PLUGIN, method, "{}", &noReply, nullptr);
    }
  });
}

}  // namespace talvex::launcher
