/* Window management: size, position, minimum size, state, title, visibility and focus of the top-level window.
 * Publishes the interface TALVEX_WINDOW_MANAGER_PLUGIN; methods and JSON shapes: engine/plugins/PLUGIN_METHODS.md. */
#ifndef TALVEX_WINDOW_MANAGER_PLUGIN_H
#define TALVEX_WINDOW_MANAGER_PLUGIN_H

#include "talvex_engine.h"

#if defined(_WIN32)
#if defined(TALVEX_WINDOW_MANAGER_PLUGIN_BUILD)
#define TALVEX_WINDOW_MANAGER_PLUGIN_API __declspec(dllexport)
#else
#define TALVEX_WINDOW_MANAGER_PLUGIN_API __declspec(dllimport)
#endif
#else
#define TALVEX_WINDOW_MANAGER_PLUGIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Hooks the plug-in into the engine behind `registrar` (from TalvexEngineGetPluginRegistrar with
 * TALVEX_WINDOW_MANAGER_PLUGIN) and publishes its interface. Call once per engine, on the UI thread. */
TALVEX_WINDOW_MANAGER_PLUGIN_API void TalvexWindowManagerPluginRegister(TalvexPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* TALVEX_WINDOW_MANAGER_PLUGIN_H */
