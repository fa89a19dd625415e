// The top-level window that hosts the UI engine's view.
#pragma once

#include <memory>

#include "engine_project.h"
#include "engine_view_controller.h"
#include "win32_window.h"

// Holds a controller only between AfterCreate and BeforeDestroy; outside that span, as during
// window creation, messages go straight to Win32Window. The project is kept from construction
// because the engine starts later, inside Open.
class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const EngineProject& project);
  ~EngineWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool AfterCreate() override;
  void BeforeDestroy() override;

 private:
  static void RegisterPlugins(TalvexEngineRef engine);

  EngineProject project;
  std::unique_ptr<EngineViewController> controller;
};
