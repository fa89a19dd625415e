// Owns the engine's view controller (and through it the engine, its view and the view's window).
#pragma once

#include <windows.h>

#include "engine_project.h"
#include "talvex_engine.h"

class EngineViewController {
 public:
  // Starts the engine with the project and creates its view at the given physical size. On failure the
  // controller has no engine and no view, and the failure has been reported on standard error.
  EngineViewController(int width, int height, const EngineProject& project);
  ~EngineViewController();
  EngineViewController(const EngineViewController&) = delete;
  EngineViewController& operator=(const EngineViewController&) = delete;

  TalvexEngineRef engine() const;
  TalvexViewRef view() const;
  HWND viewWindow() const;

  // True when the engine handled the message; *result then holds what the window procedure returns.
  bool HandleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  void ForceRedraw();
  void ReloadSystemFonts();

 private:
  TalvexViewControllerRef controller_ = nullptr;
};
