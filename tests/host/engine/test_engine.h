// Internals of the Win32 test engine, shared by its API, its "application entry" and its scenarios.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "talvex_engine.h"
#include "test_log.h"

struct TalvexPluginRegistrar_ {
  TalvexEngine_* engine;
  std::string name;
};

struct TalvexEngine_ {
  std::vector<std::string> arguments;
  bool refuseView = false;
  std::string app;
  std::string scenario;
  std::vector<UINT> claimedMessages;

  HWND parking = nullptr;  // hidden owner of the view until the host adopts it
  HWND view = nullptr;
  HWND topLevelSeen = nullptr;  // the window whose messages the host offers
  int framesPresented = 0;
  TalvexVoidCallback frameCallback = nullptr;
  void* frameCallbackData = nullptr;

  std::vector<std::pair<TalvexWindowProcDelegate, void*>> delegates;
  std::map<std::string, std::pair<TalvexMethodHandler, void*>> interfaces;
  std::map<std::string, std::unique_ptr<TalvexPluginRegistrar_>> registrars;

  HWND TopLevel() const;
  void PresentFrame();
  bool Claims(UINT message) const;
  // Calls a published plug-in interface and waits for its answer; logs the call and the answer.
  bool Invoke(const std::string& interfaceName, const std::string& method, const std::string& args,
              std::string* reply = nullptr);
};

namespace talvex::test {

using TestEngine = TalvexEngine_;

std::string Env(const char* name);
UINT MessageByName(const std::string& name);

void RunAppEntry(TestEngine& engine);  // app_entry.cpp
void RunScenario(TestEngine& engine);  // scenario.cpp

}  // namespace talvex::test

namespace talvex::test {
// One line describing the host window: geometry, state, focus, the view's place and the monitor.
void LogSnapshot(TestEngine& engine, const char* label);
}  // namespace talvex::test
