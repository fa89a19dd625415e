// Entry of talvex_manager.exe: console, COM, the engine's project, the window and the message loop.
#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <memory>

#include "arguments.h"
#include "console.h"
#include "engine_project.h"
#include "engine_window.h"
#include "single_instance.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // From a command prompt the program writes to that prompt; under a debugger it gets a console of its own.
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    ReopenConsoleOutput();
    InstallConsoleControlHandler();
  } else if (::IsDebuggerPresent()) {
    OpenDebugConsole();
    InstallConsoleControlHandler();
  }

  // A second start (a double click on the shortcut while the manager runs) shows the running one instead:
  // two managers would probe twice, prompt twice and race their saves.
  if (HandOverToRunningInstance()) {
    return EXIT_SUCCESS;
  }

  // For the engine and the plug-ins; the result is not needed here.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project(L"data");
  project.entrypointArguments = CollectArguments();

  auto window = std::make_unique<EngineWindow>(project);
  if (!window->Open(L"TALVEX Terminal Bridge Manager", {10, 10}, {1180, 760})) {
    window.reset();
    return EXIT_FAILURE;
  }
  window->SetQuitWhenClosed(true);
  SetConsoleCloseTarget(window->Handle());

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  NotifyMessageLoopEnded();

  ::CoUninitialize();
  window.reset();
  return EXIT_SUCCESS;
}
