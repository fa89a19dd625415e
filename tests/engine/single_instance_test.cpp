// The Linux launcher's hand-over between starts in one session, driven in-process: the session lock, the request
// and its answer, with managers that are still starting, that never answer, and that end.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "single_instance.h"

namespace {

using talvex::launcher::SessionPaths;
using talvex::launcher::StartRole;
using namespace std::chrono_literals;

SessionPaths pathsIn(const QTemporaryDir& folder) {
  const std::string base = QDir(folder.path()).filePath(QStringLiteral("session")).toStdString();
  return {base + ".lock", base + ".socket"};
}

// A connection that asks nothing, as a stray or broken client would leave it.
int connectSilently(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether another process holds the lock on `path` (taking it for a moment when nobody does).
bool heldByAnother(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);  // lets go of it, when it was ours
  return held;
}

TEST(SingleInstance, startsWhileTheManagerIsStillStartingWaitAndAreAnsweredOnceItListens) {
  QTemporaryDir folder;
  const SessionPaths paths = pathsIn(folder);
  ASSERT_EQ(talvex::launcher::claimSession(paths, 1s), StartRole::manager);

  // Three later starts while the manager has not listened yet (it is still loading).
  constexpr int kStarts = 3;
  std::vector<std::optional<StartRole>> roles(kStarts);  // each written by its thread, read after the join
  std::atomic<int> ended{0};
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.emplace_back([&, i] {
      roles[i] = talvex::launcher::claimSession(paths, 60s);
      ++ended;
    });
  }
  int requests = 0;
  std::unique_ptr<QLocalServer> server;
  int silent = -1;
  QTimer::singleShot(300, [&] {
    server = talvex::launcher::listenForLaterStarts(paths.socket, [&] { ++requests; });
    silent = connectSilently(paths.socket);  // never asks; must not hold up the others
  });
  QTRY_COMPARE_WITH_TIMEOUT(ended.load(), kStarts, 90000);
  for (std::thread& t : starts) t.join();
  ASSERT_TRUE(server) << "the manager could not listen";
  EXPECT_GE(silent, 0);
  for (int i = 0; i < kStarts; ++i) {
    ASSERT_TRUE(roles[i].has_value());
    EXPECT_EQ(*roles[i], StartRole::handedOver) << "start " << i;
  }
  EXPECT_EQ(requests, kStarts) << "each start is one request";
  if (silent >= 0) ::close(silent);

  // Once it listens, a start is answered at once, as often as the operator double-clicks.
  for (int i = 0; i < 20; ++i) {
    StartRole role = StartRole::manager;
    std::atomic<bool> done{false};
    std::thread start([&] {
      role = talvex::launcher::claimSession(paths, 60s);
      done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    start.join();
    EXPECT_EQ(role, StartRole::handedOver) << "start " << i;
  }
  EXPECT_EQ(requests, kStarts + 20);
}

TEST(SingleInstance, aManagerThatAcceptsButNeverAnswersEndsTheStartWithoutASecondManager) {
  QTemporaryDir folder;
  const SessionPaths paths = pathsIn(folder);
  ASSERT_EQ(talvex::launcher::claimSession(paths, 1s), StartRole::manager);
  // Listening (the connection is queued), but the event loop that would answer never runs.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, paths.socket.c_str(), paths.socket.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  EXPECT_EQ(talvex::launcher::claimSession(paths, 1500ms), StartRole::unanswered);
  ::close(listener);
  // Nobody listening at all, and the holder still there: the start gives up too, and starts nothing.
  EXPECT_EQ(talvex::launcher::claimSession(paths, 500ms), StartRole::unanswered);
}

TEST(SingleInstance, aStartAfterTheHolderHasEndedRunsTheManager) {
  const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
  if (flock.isEmpty()) GTEST_SKIP() << "flock (util-linux) is not installed";
  QTemporaryDir folder;
  const SessionPaths paths = pathsIn(folder);
  // Another process holds the session (as a manager that crashed before it listened would, until it ends).
  QProcess holder;
  holder.start(flock, {QString::fromStdString(paths.lock), QStringLiteral("cat")});
  ASSERT_TRUE(holder.waitForStarted(10000));
  QTRY_VERIFY_WITH_TIMEOUT(heldByAnother(paths.lock), 30000);

  StartRole role = StartRole::unanswered;
  std::atomic<bool> done{false};
  std::thread start([&] {
    role = talvex::launcher::claimSession(paths, 120s);
    done = true;
  });
  QTest::qWait(200);
  EXPECT_FALSE(done.load()) << "a start must wait while another process holds the session";
  holder.closeWriteChannel();  // the holder ends
  ASSERT_TRUE(holder.waitForFinished(30000));
  QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
  start.join();
  EXPECT_EQ(role, StartRole::manager);
  // And this process holds it now.
  EXPECT_EQ(talvex::launcher::claimSession(paths, 0ms), StartRole::unanswered);
}

}  // namespace
