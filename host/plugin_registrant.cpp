/*
 * Fetches a registrar from the engine under each plug-in's name and passes it straight to that
 * plug-in's register function, so the engine must exist before the call.
 */
#include "plugin_registrant.h"

#include "screen_info_plugin.h"
#include "url_launcher_plugin.h"
#include "window_manager_plugin.h"

void RegisterNativePlugins(TalvexEngineRef engine) {
  // Fixed order: screen information, URL launcher, window management.
  TalvexScreenInfoPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_SCREEN_INFO_PLUGIN));
  TalvexUrlLauncherPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_URL_LAUNCHER_PLUGIN));
  TalvexWindowManagerPluginRegister(TalvexEngineGetPluginRegistrar(engine, TALVEX_WINDOW_MANAGER_PLUGIN));
}
