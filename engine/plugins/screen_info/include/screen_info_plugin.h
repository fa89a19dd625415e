/* Screen information: the displays, their geometry and scale.
 * Publishes the interface TALVEX_SCREEN_INFO_PLUGIN; methods and JSON shapes: engine/plugins/PLUGIN_METHODS.md. */
#ifndef TALVEX_SCREEN_INFO_PLUGIN_H
#define TALVEX_SCREEN_INFO_PLUGIN_H

#include "talvex_engine.h"

#if defined(_WIN32)
#if defined(TALVEX_SCREEN_INFO_PLUGIN_BUILD)
#define TALVEX_SCREEN_INFO_PLUGIN_API __declspec(dllexport)
#else
#define TALVEX_SCREEN_INFO_PLUGIN_API __declspec(dllimport)
#endif
#else
#define TALVEX_SCREEN_INFO_PLUGIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Hooks the plug-in into the engine behind `registrar` (from TalvexEngineGetPluginRegistrar with
 * TALVEX_SCREEN_INFO_PLUGIN) and publishes its interface. Call once per engine, on the UI thread. */
TALVEX_SCREEN_INFO_PLUGIN_API void TalvexScreenInfoPluginRegister(TalvexPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* TALVEX_SCREEN_INFO_PLUGIN_H */
