/* URL launcher: asks whether an address can be opened and opens it with the system's default handler.
 * Publishes the interface TALVEX_URL_LAUNCHER_PLUGIN; methods and JSON shapes: engine/plugins/PLUGIN_METHODS.md. */
#ifndef TALVEX_URL_LAUNCHER_PLUGIN_H
#define TALVEX_URL_LAUNCHER_PLUGIN_H

#include "talvex_engine.h"

#if defined(_WIN32)
#if defined(TALVEX_URL_LAUNCHER_PLUGIN_BUILD)
#define TALVEX_URL_LAUNCHER_PLUGIN_API __declspec(dllexport)
#else
#define TALVEX_URL_LAUNCHER_PLUGIN_API __declspec(dllimport)
#endif
#else
#define TALVEX_URL_LAUNCHER_PLUGIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Hooks the plug-in into the engine behind `registrar` (from TalvexEngineGetPluginRegistrar with
 * TALVEX_URL_LAUNCHER_PLUGIN) and publishes its interface. Call once per engine, on the UI thread. */
TALVEX_URL_LAUNCHER_PLUGIN_API void TalvexUrlLauncherPluginRegister(TalvexPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* TALVEX_URL_LAUNCHER_PLUGIN_H */
