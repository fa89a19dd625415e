/*
 * Wraps the engine's C interface so that the life of one object covers the engine, its view and
 * the native window. The constructor turns the project into a property block, creates the engine
 * from it and hands that engine to a view controller, which the destructor destroys. The other
 * methods start from controller_, so after a failed start they return null or false, or do
 * nothing.
 */
#include "engine_view_controller.h"

#include <cstdio>
#include <vector>

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
  std::vector<const char*> arguments;
  arguments.reserve(project.entrypointArguments.size());
  for (const std::string& argument : project.entrypointArguments) {
    // Only pointers are collected: the strings stay in the project and must not change before
    // TalvexEngineCreate returns.
    arguments.push_back(argument.c_str());
  }

  TalvexEngineProperties properties{};
  properties.struct_size = sizeof(properties);
  properties.assets_path = project.assetsPath.c_str();
  properties.icu_data_path = project.icuDataPath.c_str();
  properties.app_library_path = project.applicationLibraryPath.c_str();
  properties.entrypoint = project.entrypoint.c_str();
  properties.entrypoint_argc = static_cast<int>(arguments.size());
  properties.entrypoint_argv = arguments.empty() ? nullptr : arguments.data();
  // The project holds four options, so reserved_options needs room for indexes 0 to 3.
  for (size_t i = 0; i < project.options.size(); ++i) {
    properties.reserved_options[i] = project.options[i];
  }

  // The engine reads the properties during the call; the view controller then owns it.
  TalvexEngineRef engine = TalvexEngineCreate(&properties);
  // A null engine leaves controller_ null as well, so the single check below reports either
  // failure.
  if (engine != nullptr) {
    controller_ = TalvexViewControllerCreate(width, height, engine);
  }
  if (controller_ == nullptr) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
  }
}

EngineViewController::~EngineViewController() {
  if (controller_ != nullptr) {
    TalvexViewControllerDestroy(controller_);
  }
}

TalvexEngineRef EngineViewController::engine() const {
  return controller_ != nullptr ? TalvexViewControllerGetEngine(controller_) : nullptr;
}

TalvexViewRef EngineViewController::view() const {
  return controller_ != nullptr ? TalvexViewControllerGetView(controller_) : nullptr;
}

HWND EngineViewController::viewWindow() const {
  TalvexViewRef current = view();
  return current != nullptr ? static_cast<HWND>(TalvexViewGetNativeWindow(current)) : nullptr;
}

bool EngineViewController::HandleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                                       LRESULT* result) {
  if (controller_ == nullptr) {
    return false;
  }
  // Received in a local first, so *result is written only when the engine took the message; on
  // false the caller's value is untouched.
  intptr_t engineResult = 0;
  if (!TalvexViewControllerHandleTopLevelWindowMessage(controller_, window, message, wparam, lparam, &engineResult)) {
    return false;
  }
  *result = static_cast<LRESULT>(engineResult);
  return true;
}

void EngineViewController::ForceRedraw() {
  if (controller_ != nullptr) {
    TalvexViewControllerForceRedraw(controller_);
  }
}

void EngineViewController::ReloadSystemFonts() {
  TalvexEngineRef current = engine();
  if (current != nullptr) {
    TalvexEngineReloadSystemFonts(current);
  }
}
