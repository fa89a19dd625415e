// The Linux launcher: the Windows host's start-up over the same engine API, for development and demos.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QLocalServer>

#include "screen_info_plugin.h"
#include "single_instance.h"
#include "talvex_engine.h"
#include "url_launcher_plugin.h"
#include "window_manager_plugin.h"

namespace {

constexpr const char* kTitle = "TALVEX Terminal Bridge Manager";
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1180;
constexpr int kHeight = 760;
// How long a later start waits for a manager that is still starting (a slow till, a cold disk) to answer.
constexpr std::chrono::seconds kHandOverPatience{60};
constexpr const char* kUnanswered =
    "A TALVEX Terminal Bridge Manager is already running in this session but did not answer; it was not brought "
    "to the front.\n";

void revealView(void* view) { TalvexViewReveal(static_cast<TalvexViewRef>(view)); }

}  // namespace

int main(int argc, char** argv) {
  // Arguments arrive as UTF-8 already; the program's own name is not the application's business.
  std::vector<const char*> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  TalvexEngineProperties project{};
  project.struct_size = sizeof(project);
  project.assets_path = L"data/engine_assets";
  project.icu_data_path = L"data/icudtl.dat";
  project.app_library_path = L"data/app.so";
  project.entrypoint = nullptr;
  project.entrypoint_argc = static_cast<int>(arguments.size());
  project.entrypoint_argv = arguments.empty() ? nullptr : arguments.data();

  // A second start in the same session brings the running manager to the front instead of starting another,
  // also while that one is still starting: the session is claimed before anything is loaded.
  switch (talvex::launcher::claimSession(talvex::launcher::sessionPaths(), kHandOverPatience)) {
    case talvex::launcher::StartRole::handedOver: return 0;
    case talvex::launcher::StartRole::unanswered: std::fputs(kUnanswered, stderr); return 1;
    case talvex::launcher::StartRole::manager: break;
  }

  TalvexEngineRef engine = TalvexEngineCreate(&project);
  TalvexViewControllerRef controller = nullptr;
  if (engine) {
    const double scale = TalvexGetDpiForMonitor(nullptr) / 96.0;
    controller =
        TalvexViewControllerCreate(static_cast<int>(kWidth * scale), static_cast<int>(kHeight * scale), engine);
  }
  TalvexViewRef view = controller ? TalvexViewControllerGetView(controller) : nullptr;
  if (!view) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    if (controller) TalvexViewControllerDestroy(controller);
    return 1;
  }

  TalvexViewPlaceAsTopLevel(view, kOriginX, kOriginY, kTitle);
  TalvexScreenInfoPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_SCREEN_INFO_PLUGIN));
  TalvexUrlLauncherPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_URL_LAUNCHER_PLUGIN));
  TalvexWindowManagerPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_WINDOW_MANAGER_PLUGIN));
  TalvexEngineSetNextFrameCallback(engine, &revealView, view);
  TalvexViewControllerForceRedraw(controller);
  std::unique_ptr<QLocalServer> laterStarts = talvex::launcher::listenForLaterStarts(engine);

  TalvexRunEventLoop();
  laterStarts.reset();  // removes the socket file; before the engine takes Qt down
  TalvexViewControllerDestroy(controller);
  return 0;
}
