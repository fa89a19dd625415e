#include "console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

#include "talvex_engine.h"

void OpenDebugConsole() {
  if (!::AllocConsole()) {
    return;
  }
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
    _dup2(_fileno(stdout), 1);
  }
  if (std::freopen("CONOUT$", "w", stderr) == nullptr) {
    _dup2(_fileno(stdout), 2);
  }
  // The C++ streams and the engine's own output must follow the reopened descriptors.
  std::ios::sync_with_stdio();
  TalvexResyncOutputStreams();
}
