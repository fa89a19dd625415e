/* The UI engine's C API. Hosts (the Win32 host, the Linux launcher, the Win32 test engine's callers)
 * compile against this header only; it carries no toolkit types. Plug-in libraries use the registrar
 * part; the application library reaches plug-ins through TalvexAppContext. */
#ifndef TALVEX_ENGINE_H
#define TALVEX_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#if defined(TALVEX_ENGINE_BUILD)
#define TALVEX_ENGINE_API __declspec(dllexport)
#else
#define TALVEX_ENGINE_API __declspec(dllimport)
#endif
#define TALVEX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define TALVEX_ENGINE_API __attribute__((visibility("default")))
#define TALVEX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TalvexEngine_* TalvexEngineRef;
typedef struct TalvexViewController_* TalvexViewControllerRef;
typedef struct TalvexView_* TalvexViewRef;
typedef struct TalvexPluginRegistrar_* TalvexPluginRegistrarRef;

/* What the host hands the engine. Paths are relative to the folder of the running executable
 * (never the current directory) unless absolute. */
typedef struct {
  size_t struct_size;              /* sizeof(TalvexEngineProperties) */
  const wchar_t* assets_path;      /* e.g. data/engine_assets */
  const wchar_t* icu_data_path;    /* e.g. data/icudtl.dat (unused by the Qt engine, kept for hosts) */
  const wchar_t* app_library_path; /* e.g. data/app.so */
  const char* entrypoint;          /* NULL or "": the application's default entry */
  int entrypoint_argc;             /* number of UTF-8 arguments */
  const char** entrypoint_argv;    /* NULL when argc is 0 */
  int reserved_options[4];         /* all zero */
} TalvexEngineProperties;

/* --- engine and view --------------------------------------------------------------------------- */
TALVEX_ENGINE_API TalvexEngineRef TalvexEngineCreate(const TalvexEngineProperties* properties);
/* Only for an engine never handed to a view controller. */
TALVEX_ENGINE_API bool TalvexEngineDestroy(TalvexEngineRef engine);
/* Physical pixels; takes ownership of the engine (also on failure, when it destroys it). */
TALVEX_ENGINE_API TalvexViewControllerRef TalvexViewControllerCreate(int width, int height, TalvexEngineRef engine);
/* Shuts down the view, its window and the engine it owns. */
TALVEX_ENGINE_API void TalvexViewControllerDestroy(TalvexViewControllerRef controller);
TALVEX_ENGINE_API TalvexEngineRef TalvexViewControllerGetEngine(TalvexViewControllerRef controller);
TALVEX_ENGINE_API TalvexViewRef TalvexViewControllerGetView(TalvexViewControllerRef controller);
/* HWND on Windows, X11/Wayland window id elsewhere. */
TALVEX_ENGINE_API void* TalvexViewGetNativeWindow(TalvexViewRef view);
/* Offers a top-level window message (Windows). Returns true when handled; *result is then set. */
TALVEX_ENGINE_API bool TalvexViewControllerHandleTopLevelWindowMessage(TalvexViewControllerRef controller, void* hwnd,
                                                                       unsigned int message, uintptr_t wparam,
                                                                       intptr_t lparam, intptr_t* result);
TALVEX_ENGINE_API void TalvexViewControllerForceRedraw(TalvexViewControllerRef controller);
typedef void (*TalvexVoidCallback)(void* user_data);
/* Called once, after the next frame has been presented. */
TALVEX_ENGINE_API void TalvexEngineSetNextFrameCallback(TalvexEngineRef engine, TalvexVoidCallback callback,
                                                        void* user_data);
TALVEX_ENGINE_API void TalvexEngineReloadSystemFonts(TalvexEngineRef engine);
TALVEX_ENGINE_API TalvexPluginRegistrarRef TalvexEngineGetPluginRegistrar(TalvexEngineRef engine,
                                                                          const char* plugin_name);
/* DPI of a monitor (HMONITOR on Windows); 96 is 100 %. */
TALVEX_ENGINE_API unsigned int TalvexGetDpiForMonitor(void* monitor);
/* Makes the engine's own console output follow reopened standard streams. */
TALVEX_ENGINE_API void TalvexResyncOutputStreams(void);

/* --- launcher helpers (hosts without their own top-level window, e.g. Linux) ------------------- */
/* Makes the view its own top-level window at a logical position; stays hidden until revealed. */
TALVEX_ENGINE_API void TalvexViewPlaceAsTopLevel(TalvexViewRef view, int x, int y, const char* title_utf8);
TALVEX_ENGINE_API void TalvexViewReveal(TalvexViewRef view);
/* Runs the toolkit's event loop until the last window closes; returns its exit code. */
TALVEX_ENGINE_API int TalvexRunEventLoop(void);

/* --- plug-ins ------------------------------------------------------------------------------------ */
/* A plug-in answers method calls with JSON: reply(reply_data, true, result_json) or
 * reply(reply_data, false, error_text). It may reply before returning or later, on the UI thread. */
typedef void (*TalvexReplyFn)(void* reply_data, bool ok, const char* json_or_error);
typedef void (*TalvexMethodHandler)(void* handler_data, const char* method, const char* args_json, TalvexReplyFn reply,
                                    void* reply_data);
/* A top-level window message hook (Windows): return true when handled and set *result. */
typedef bool (*TalvexWindowProcDelegate)(void* hwnd, unsigned int message, uintptr_t wparam, intptr_t lparam,
                                         void* user_data, intptr_t* result);

TALVEX_ENGINE_API void* TalvexPluginRegistrarGetNativeView(TalvexPluginRegistrarRef registrar);
/* The host's top-level window (HWND), or on Linux the view's own top-level window id. */
TALVEX_ENGINE_API void* TalvexPluginRegistrarGetNativeTopLevel(TalvexPluginRegistrarRef registrar);
/* Toolkit-side handle of the view (a QWidget* for the Qt engine); NULL for engines without one. */
TALVEX_ENGINE_API void* TalvexPluginRegistrarGetToolkitView(TalvexPluginRegistrarRef registrar);
TALVEX_ENGINE_API void TalvexPluginRegistrarAddWindowProcDelegate(TalvexPluginRegistrarRef registrar,
                                                                  TalvexWindowProcDelegate delegate, void* user_data);
/* Publishes the plug-in's application-facing interface under a name (e.g. "window_manager"). */
TALVEX_ENGINE_API void TalvexPluginRegistrarPublish(TalvexPluginRegistrarRef registrar, const char* interface_name,
                                                    TalvexMethodHandler handler, void* handler_data);

/* Host-side call of a published interface (the same as TalvexAppContext::invoke, for hosts and test rigs).
 * Returns false at once when no such interface exists. */
TALVEX_ENGINE_API bool TalvexEngineInvokeInterface(TalvexEngineRef engine, const char* interface_name,
                                                   const char* method, const char* args_json, TalvexReplyFn reply,
                                                   void* reply_data);

/* Registration functions of the three native plug-ins (one library each). */
typedef void (*TalvexPluginRegisterFn)(TalvexPluginRegistrarRef registrar);
#define TALVEX_SCREEN_INFO_PLUGIN "screen_info"
#define TALVEX_URL_LAUNCHER_PLUGIN "url_launcher"
#define TALVEX_WINDOW_MANAGER_PLUGIN "window_manager"

/* --- application library ------------------------------------------------------------------------- */
/* The engine resolves the application library's one exported entry by this name and calls it from the
 * event loop after the host has registered the plug-ins. */
#define TALVEX_APP_ENTRY_SYMBOL "talvex_app_main"
typedef struct TalvexAppContext {
  size_t struct_size;
  int argc;
  const char** argv;           /* UTF-8 entry arguments, without the program's name */
  const char* assets_dir_utf8; /* absolute path of the asset folder */
  void* toolkit_view;          /* the view (QWidget*) the application fills */
  /* Calls a published plug-in interface; returns false at once when no such interface exists. */
  bool (*invoke)(const char* interface_name, const char* method, const char* args_json, TalvexReplyFn reply,
                 void* reply_data);
  /* Whether an interface of that name has been published (present when struct_size covers it). */
  bool (*has_interface)(const char* interface_name);
} TalvexAppContext;
typedef int (*TalvexAppEntryFn)(const TalvexAppContext* context);

#ifdef __cplusplus
}
#endif

#endif /* TALVEX_ENGINE_H */
