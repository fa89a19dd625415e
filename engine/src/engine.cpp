// The C API of talvex_engine.h over Qt Widgets.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <iostream>

#include "engine_platform.h"
#include "engine_state.h"

using talvex::engine::EngineView;

namespace {

// One engine per process: Qt allows one application object. The application's invoke has no engine
// argument, so it finds the engine here.
TalvexEngine_* liveEngine = nullptr;

QString fromWide(const wchar_t* text) { return text ? QString::fromWCharArray(text) : QString(); }

QString resolveAgainstExecutable(const QString& path) {
  if (path.isEmpty()) return {};
  return QDir::cleanPath(
      QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QDir::fromNativeSeparators(path)));
}

bool invokeOn(TalvexEngine_* engine, const char* interfaceName, const char* method, const char* argsJson,
              TalvexReplyFn reply, void* replyData) {
  if (!engine || !interfaceName || !method || !reply) return false;
  const auto it = engine->interfaces.find(interfaceName);
  if (it == engine->interfaces.end() || !it->second.handler) return false;
  it->second.handler(it->second.data, method, argsJson ? argsJson : "", reply, replyData);
  return true;
}

bool contextInvoke(const char* interfaceName, const char* method, const char* argsJson, TalvexReplyFn reply,
                   void* replyData) {
  return invokeOn(liveEngine, interfaceName, method, argsJson, reply, replyData);
}

bool contextHasInterface(const char* interfaceName) {
  return liveEngine && interfaceName && liveEngine->interfaces.count(interfaceName) > 0;
}

void runApplicationEntry(TalvexEngine_* engine) {
  if (!engine->entry) return;
  TalvexAppContext& context = engine->context;
  context.struct_size = sizeof(TalvexAppContext);
  context.argc = static_cast<int>(engine->entryArgStorage.size());
  context.argv = context.argc > 0 ? engine->entryArgv.data() : nullptr;
  context.assets_dir_utf8 = engine->assetsDirUtf8.c_str();
  context.toolkit_view = engine->view.data();
  context.invoke = &contextInvoke;
  context.has_interface = &contextHasInterface;
  try {
    engine->entry(&context);
  } catch (...) {
    // The entry is C; an exception escaping it is the application's fault and must not take the host down.
  }
}

void destroyEngine(TalvexEngine_* engine) {
  if (!engine) return;
  if (engine->view) delete engine->view.data();
  talvex::engine::releaseHostWindow();
  if (engine->ownApplication) {
    // Let deferred deletions of the application's objects run while Qt is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine->ownApplication.reset();
  }
  // Deleting the handle leaves the library mapped: code of it may still sit on the stack or in atexit.
  delete engine->appLibrary;
  if (liveEngine == engine) liveEngine = nullptr;
  delete engine;
}

}  // namespace

extern "C" {

TalvexEngineRef TalvexEngineCreate(const TalvexEngineProperties* properties) {
  if (!properties || properties->struct_size < sizeof(TalvexEngineProperties)) return nullptr;
  if (!properties->app_library_path || liveEngine) return nullptr;
  if (properties->entrypoint_argc < 0 || (properties->entrypoint_argc > 0 && !properties->entrypoint_argv)) {
    return nullptr;
  }

  auto engine = std::make_unique<TalvexEngine_>();
  for (int i = 0; i < properties->entrypoint_argc; ++i) {
    const char* arg = properties->entrypoint_argv[i];
    engine->entryArgStorage.emplace_back(arg ? arg : "");
  }
  for (const auto& arg : engine->entryArgStorage) engine->entryArgv.push_back(arg.c_str());

  if (!QCoreApplication::instance()) {
    // Qt sees only the program's name: the entry arguments are the application's, and options such as
    // -platform, -style or -reverse in them must neither change the toolkit nor abort the program.
    engine->qtArgStorage.emplace_back("talvex_manager");
    for (auto& arg : engine->qtArgStorage) engine->qtArgv.push_back(arg.data());
    engine->qtArgv.push_back(nullptr);
    engine->qtArgc = static_cast<int>(engine->qtArgStorage.size());
    engine->ownApplication = std::make_unique<QApplication>(engine->qtArgc, engine->qtArgv.data());
    // One look on every system: the application paints its own widgets over Fusion's metrics.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  }

  engine->assetsDir = resolveAgainstExecutable(fromWide(properties->assets_path));
  engine->icuDataPath = resolveAgainstExecutable(fromWide(properties->icu_data_path));
  engine->appLibraryPath = resolveAgainstExecutable(fromWide(properties->app_library_path));
  engine->assetsDirUtf8 = engine->assetsDir.toStdString();

  const QString entryName = (properties->entrypoint && properties->entrypoint[0])
                                ? QString::fromUtf8(properties->entrypoint)
                                : QString::fromLatin1(TALVEX_APP_ENTRY_SYMBOL);
  bool loaded = false;
  if (QFileInfo(engine->appLibraryPath).isFile()) {
    auto* library = new QLibrary(engine->appLibraryPath);
    if (library->load()) {
      engine->entry = reinterpret_cast<TalvexAppEntryFn>(library->resolve(entryName.toUtf8().constData()));
      loaded = engine->entry != nullptr;
    }
    if (loaded) {
      engine->appLibrary = library;
    } else {
      library->unload();  // nothing of it ran yet
      delete library;
    }
  }
  if (!loaded) {
    TalvexEngine_* failed = engine.release();
    destroyEngine(failed);
    return nullptr;
  }

  liveEngine = engine.get();
  return engine.release();
}

bool TalvexEngineDestroy(TalvexEngineRef engine) {
  if (!engine || engine->controller) return false;  // a view controller owns it
  destroyEngine(engine);
  return true;
}

TalvexViewControllerRef TalvexViewControllerCreate(int width, int height, TalvexEngineRef engine) {
  if (!engine) return nullptr;
  if (width <= 0 || height <= 0 || engine->controller) {
    if (!engine->controller) destroyEngine(engine);
    return nullptr;
  }
  // Hosts speak physical pixels; Qt widgets are sized in device-independent ones, at the scale of the monitor
  // the window opens on.
  const qreal ratio = talvex::engine::initialPixelRatio();
  const QSize logical(qMax(1, qRound(width / ratio)), qMax(1, qRound(height / ratio)));

  auto* controller = new TalvexViewController_;
  controller->engine = engine;
  controller->viewHandle.controller = controller;
  engine->controller = controller;
  engine->view = new EngineView(logical);
  (void)engine->view->winId();

  // From the event loop, so the host has registered its plug-ins by the time the application starts.
  if (!engine->entryScheduled) {
    engine->entryScheduled = true;
    QTimer::singleShot(0, engine->view.data(), [engine] { runApplicationEntry(engine); });
  }
  return controller;
}

void TalvexViewControllerDestroy(TalvexViewControllerRef controller) {
  if (!controller) return;
  TalvexEngine_* engine = controller->engine;
  if (engine) engine->controller = nullptr;
  delete controller;
  destroyEngine(engine);
}

TalvexEngineRef TalvexViewControllerGetEngine(TalvexViewControllerRef controller) {
  return controller ? controller->engine : nullptr;
}

TalvexViewRef TalvexViewControllerGetView(TalvexViewControllerRef controller) {
  if (!controller || !controller->engine || !controller->engine->view) return nullptr;
  return &controller->viewHandle;
}

void* TalvexViewGetNativeWindow(TalvexViewRef view) {
  if (!view || !view->controller->engine->view) return nullptr;
  return reinterpret_cast<void*>(view->controller->engine->view->winId());
}

bool TalvexViewControllerHandleTopLevelWindowMessage(TalvexViewControllerRef controller, void* hwnd,
                                                     unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                     intptr_t* result) {
  if (!controller || !controller->engine) return false;
  talvex::engine::adoptHostWindow(controller->engine->view);
  if (talvex::engine::handleTopLevelMessage(controller->engine->view, hwnd, message, wparam, lparam, result)) {
    return true;
  }
  // Copy: a delegate may register another one while it runs.
  const auto delegates = controller->engine->windowProcDelegates;
  for (const auto& delegate : delegates) {
    intptr_t delegateResult = 0;
    if (delegate.fn && delegate.fn(hwnd, message, wparam, lparam, delegate.data, &delegateResult)) {
      if (result) *result = delegateResult;
      return true;
    }
  }
  return false;
}

void TalvexViewControllerForceRedraw(TalvexViewControllerRef controller) {
  if (!controller || !controller->engine || !controller->engine->view) return;
  // The host embeds the view just before it asks for the first frame.
  talvex::engine::adoptHostWindow(controller->engine->view);
  controller->engine->view->forceRedraw();
}

void TalvexEngineSetNextFrameCallback(TalvexEngineRef engine, TalvexVoidCallback callback, void* userData) {
  if (!engine) return;
  engine->nextFrameCallback = callback;
  engine->nextFrameData = userData;
  if (!engine->view) return;
  if (!callback) {
    engine->view->notifyAfterNextFrame(nullptr);
    return;
  }
  engine->view->notifyAfterNextFrame([engine] {
    TalvexVoidCallback fn = engine->nextFrameCallback;
    void* data = engine->nextFrameData;
    engine->nextFrameCallback = nullptr;
    engine->nextFrameData = nullptr;
    if (fn) fn(data);
  });
}

void TalvexEngineReloadSystemFonts(TalvexEngineRef engine) {
  if (!engine || !qApp) return;
  // Qt has no public call to rescan installed fonts, but adding or removing an application font empties its
  // font database, which then asks the system again on the next lookup. Adding one of our own faces a
  // second time and removing that copy does exactly that and leaves the registered faces as they were.
  const QDir fonts(engine->assetsDir + QStringLiteral("/fonts"));
  const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
  if (!files.isEmpty()) {
    const int copy = QFontDatabase::addApplicationFont(fonts.filePath(files.first()));
    if (copy >= 0) QFontDatabase::removeApplicationFont(copy);
  }
  // Every widget resolves its font again and lays its text out anew.
  QApplication::setFont(QApplication::font());
  QEvent fontChange(QEvent::ApplicationFontChange);
  QCoreApplication::sendEvent(qApp, &fontChange);
  for (QWidget* widget : QApplication::allWidgets()) widget->update();
}

TalvexPluginRegistrarRef TalvexEngineGetPluginRegistrar(TalvexEngineRef engine, const char* pluginName) {
  if (!engine || !pluginName || !pluginName[0]) return nullptr;
  auto& slot = engine->registrars[pluginName];
  if (!slot) {
    slot = std::make_unique<TalvexPluginRegistrar_>();
    slot->engine = engine;
    slot->name = pluginName;
  }
  return slot.get();
}

bool TalvexEngineInvokeInterface(TalvexEngineRef engine, const char* interfaceName, const char* method,
                                 const char* argsJson, TalvexReplyFn reply, void* replyData) {
  return invokeOn(engine, interfaceName, method, argsJson, reply, replyData);
}

unsigned int TalvexGetDpiForMonitor(void* monitor) { return talvex::engine::monitorDpi(monitor); }

void TalvexResyncOutputStreams(void) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::clearerr(stdout);
  std::clearerr(stderr);
  std::cout.clear();
  std::cerr.clear();
  std::ios::sync_with_stdio(true);
}

void TalvexViewPlaceAsTopLevel(TalvexViewRef view, int x, int y, const char* titleUtf8) {
  if (!view || !view->controller->engine->view) return;
  QWidget* widget = view->controller->engine->view;
  widget->move(x, y);
  widget->setWindowTitle(titleUtf8 ? QString::fromUtf8(titleUtf8) : QString());
}

void TalvexViewReveal(TalvexViewRef view) {
  if (!view || !view->controller->engine->view) return;
  // show() keeps whatever window state was asked for meanwhile.
  view->controller->engine->view->show();
}

int TalvexRunEventLoop(void) {
  if (!qApp) return 1;
  return QApplication::exec();
}

void* TalvexPluginRegistrarGetNativeView(TalvexPluginRegistrarRef registrar) {
  if (!registrar || !registrar->engine->view) return nullptr;
  return reinterpret_cast<void*>(registrar->engine->view->winId());
}

void* TalvexPluginRegistrarGetNativeTopLevel(TalvexPluginRegistrarRef registrar) {
  if (!registrar || !registrar->engine->view) return nullptr;
  return talvex::engine::nativeTopLevel(registrar->engine->view);
}

void* TalvexPluginRegistrarGetToolkitView(TalvexPluginRegistrarRef registrar) {
  if (!registrar) return nullptr;
  return static_cast<QWidget*>(registrar->engine->view.data());
}

void TalvexPluginRegistrarAddWindowProcDelegate(TalvexPluginRegistrarRef registrar, TalvexWindowProcDelegate delegate,
                                                void* userData) {
  if (!registrar || !delegate) return;
  registrar->engine->windowProcDelegates.push_back({delegate, userData});
}

void TalvexPluginRegistrarPublish(TalvexPluginRegistrarRef registrar, const char* interfaceName,
                                  TalvexMethodHandler handler, void* handlerData) {
  if (!registrar || !interfaceName || !interfaceName[0]) return;
  if (!handler) {
    registrar->engine->interfaces.erase(interfaceName);
    return;
  }
  registrar->engine->interfaces[interfaceName] = {handler, handlerData};
}

}  // extern "C"
