#include "engine_window.h"

#include "plugin_registrant.h"

EngineWindow::EngineWindow(const EngineProject& project) : project(project) {}

EngineWindow::~EngineWindow() {
  // Virtual calls in the base destructor no longer reach this class's BeforeDestroy, so the engine
  // must go here, before the base destroys the window.
  if (controller) {
    controller.reset();
  }
}

bool EngineWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) {
    return false;
  }
  const RECT frame = ClientRect();
  controller = std::make_unique<EngineViewController>(frame.right - frame.left, frame.bottom - frame.top, project);
  if (controller->engine() == nullptr || controller->view() == nullptr) {
    return false;
  }
  RegisterPlugins(controller->engine());
  AttachContent(controller->viewWindow());
  // Shown only once the engine has something to show.
  TalvexEngineSetNextFrameCallback(
      controller->engine(), [](void* window) { static_cast<EngineWindow*>(window)->Reveal(); }, this);
  // Requested after the callback is set, so the frame that triggers Reveal cannot come too early.
  controller->ForceRedraw();
  return true;
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (controller) {
    LRESULT result = 0;
    if (controller->HandleTopLevelWindowMessage(window, message, wparam, lparam, &result)) {
      return result;
    }
  }
  if (message == WM_FONTCHANGE && controller) {
    controller->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void EngineWindow::BeforeDestroy() {
  if (controller) {
    controller.reset();
  }
  Win32Window::BeforeDestroy();
}

void EngineWindow::RegisterPlugins(TalvexEngineRef engine) { RegisterNativePlugins(engine); }
