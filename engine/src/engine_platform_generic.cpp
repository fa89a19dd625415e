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

void* nativeTopLevel(EngineView* view) {
  return view ? reinterpret_cast<void*>(view->window()->winId()) : nullptr;
}

void adoptHostWindow(EngineView* /*view*/) {}

void releaseHostWindow() {}

bool viewOnScreen(EngineView* view) { return view && view->isVisible(); }

}  // namespace talvex::engine
