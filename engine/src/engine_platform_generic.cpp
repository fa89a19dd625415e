// Systems where the view is its own top-level window (the Linux launcher).

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "engine_platform.h"
#include "engine_view.h"

namespace talvex::engine {

unsigned int monitorDpi(void* /*monitor*/) {
  // Qt places windows in device-independent pixels, so the primary screen's scale is what a host needs.
  const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) return 96;
  return static_cast<unsigned int>(std::lround(96.0 * screen->devicePixelRatio()));
}

qreal initialPixelRatio() {
  const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
}

void* nativeTopLevel(EngineView* view) { return view ? reinterpret_cast<void*>(view->window()->winId()) : nullptr; }

void adoptHostWindow(EngineView* /*view*/) {}

void releaseHostWindow() {}

bool viewOnScreen(EngineView* view) { return view && view->isVisible(); }

bool handleTopLevelMessage(EngineView* /*view*/, void* /*window*/, unsigned int /*message*/, std::uintptr_t /*wparam*/,
                           std::intptr_t /*lparam*/, std::intptr_t* /*result*/) {
  return false;
}

}  // namespace talvex::engine
