// One manager per graphical session on Linux: a second start asks the running one to come to the front
// through a local socket and ends.
//
// The session is held by a lock on a file (flock: the kernel lets go when the holder ends, however it ends),
// taken before anything else starts, so a start that comes while the first is still loading never becomes a
// second manager. The request is answered: a later start ends only once the manager has said it came to the
// front, or when it gives up waiting, never by starting a window of its own beside a running one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "talvex_engine.h"

class QLocalServer;

namespace talvex::launcher {

// Where a session's lock and socket live: the runtime folder, one pair per user and display.
struct SessionPaths {
  std::string lock;
  std::string socket;
};

SessionPaths sessionPaths();

enum class StartRole {
  manager,     // this start holds the session and runs the manager
  handedOver,  // the running manager came to the front and said so
  unanswered,  // a manager holds the session but did not answer within the patience; no window was started
};

// Holds the session for the rest of the process when it answers manager. Otherwise asks the holder to come to
// the front, retrying while the holder is still starting (not yet listening), for at most `patience`.
StartRole claimSession(const SessionPaths& paths, std::chrono::milliseconds patience);

// Answers later starts while this manager runs: each request runs `onRequest`, then is acknowledged. Needs the
// application object; keep the result for the life of the window.
std::unique_ptr<QLocalServer> listenForLaterStarts(const std::string& socketPath, std::function<void()> onRequest);

// The launcher's form: the default socket, and a request brings the window to the front, restored if it was
// minimised.
std::unique_ptr<QLocalServer> listenForLaterStarts(TalvexEngineRef engine);

}  // namespace talvex::launcher
