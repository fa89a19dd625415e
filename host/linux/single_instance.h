// One manager per graphical session on Linux: a second start asks the running one to come to the front
// through a local socket and ends.
#pragma once

#include <memory>

#include "talvex_engine.h"

class QLocalServer;

namespace talvex::launcher {

// True when a manager already runs in this session and has been asked to come to the front.
bool handOverToRunningInstance();

// Listens for later starts while this manager runs; each brings the window to the front, restored if it was
// minimised. Needs the engine's application object; keep the result for the life of the window.
std::unique_ptr<QLocalServer> listenForLaterStarts(TalvexEngineRef engine);

}  // namespace talvex::launcher
