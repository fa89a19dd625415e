// Windows: the host owns the top-level window and embeds the view's native window as its child.

#include <windows.h>

#include <QPointer>
#include <QWindow>

#include "engine_platform.h"
#include "engine_view.h"

namespace talvex::engine {

namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// shcore's GetDpiForMonitor exists from Windows 8.1; looked up at run time so older systems still start.
GetDpiForMonitorFn dpiForMonitorFunction() {
  static const GetDpiForMonitorFn fn = [] {
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(::GetProcAddress(shcore, "GetDpiForMonitor")) : nullptr;
  }();
  return fn;
}

// The host's window as Qt sees it: a foreign window, kept as long as the view is embedded in it.
QPointer<QWindow> hostWindow;

}  // namespace

unsigned int monitorDpi(void* monitor) {
  HMONITOR handle = monitor ? static_cast<HMONITOR>(monitor) : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (const GetDpiForMonitorFn fn = dpiForMonitorFunction()) {
    UINT x = 0;
    UINT y = 0;
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    if (SUCCEEDED(fn(handle, kEffectiveDpi, &x, &y)) && x > 0) return x;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned int>(dpi) : 96;
}

void* nativeTopLevel(EngineView* view) {
  if (!view) return nullptr;
  adoptHostWindow(view);
  return ::GetAncestor(reinterpret_cast<HWND>(view->winId()), GA_ROOT);
}

void adoptHostWindow(EngineView* view) {
  if (!view) return;
  QWindow* own = view->windowHandle();
  if (!own || own->parent()) return;
  const auto hwnd = reinterpret_cast<HWND>(view->winId());
  HWND parent = ::GetAncestor(hwnd, GA_PARENT);
  if (!parent || parent == ::GetDesktopWindow()) return;  // not embedded yet

  // The host's SetParent alone leaves a pop-up window inside another, which Qt still places in screen
  // coordinates. Qt turns it into a real child (WS_CHILD, parent-relative geometry) when it reparents the
  // window itself, which it does only from the desktop: undo the host's step and let Qt redo it.
  ::SetParent(hwnd, nullptr);
  if (hostWindow) delete hostWindow.data();
  hostWindow = QWindow::fromWinId(reinterpret_cast<WId>(parent));
  own->setParent(hostWindow);

  RECT client{};
  ::GetClientRect(parent, &client);
  const qreal ratio = own->devicePixelRatio() > 0 ? own->devicePixelRatio() : 1.0;
  view->setGeometry(0, 0, qRound((client.right - client.left) / ratio), qRound((client.bottom - client.top) / ratio));
  ::MoveWindow(hwnd, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
  view->show();
}

void releaseHostWindow() {
  if (hostWindow) delete hostWindow.data();
}

bool viewOnScreen(EngineView* view) {
  return view && view->isVisible() && ::IsWindowVisible(reinterpret_cast<HWND>(view->winId()));
}

}  // namespace talvex::engine
