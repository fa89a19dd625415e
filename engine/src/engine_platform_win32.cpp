// Windows: the host owns the top-level window and embeds the view's native window as its child.

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "engine_platform.h"
#include "engine_view.h"

namespace talvex::engine {

namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// shcore's GetDpiForMonitor exists from Windows 8.1; looked up at run time so older systems still start.
GetDpiForMonitorFn dpiForMonitorFunction() {
  static const GetDpiForMonitorFn fn = [] {
    HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return fn;
}

// The host's window as Qt sees it: a foreign window, kept as long as the view is embedded in it.
QPointer<QWindow> hostWindow;
HWND hostHandle = nullptr;
QPointer<EngineView> embeddedView;
HWND viewHandle = nullptr;  // compared only: the filter never calls into a view that may be going away
// The monitor the host last asked the DPI of: the one it opens its window on.
HMONITOR askedMonitor = nullptr;

// Closing while a modal question runs its nested event loop would pull the engine out from under that loop.
// The close waits, a few times, for the question to be ended; one that refuses to end keeps the window open.
constexpr int kCloseRetries = 50;
constexpr int kCloseRetryMilliseconds = 20;
int closeRetries = 0;

QScreen* screenOfMonitor(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!monitor || !qApp || !::GetMonitorInfoW(monitor, &info)) return nullptr;
  // Qt names a screen by its display device; its origin stays in device pixels.
  const QString device = QString::fromWCharArray(info.szDevice);
  const QPoint origin(info.rcMonitor.left, info.rcMonitor.top);
  QScreen* byOrigin = nullptr;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == device) return screen;
    if (screen->geometry().topLeft() == origin) byOrigin = screen;
  }
  return byOrigin;
}

// Qt never sees the host window's messages, so it cannot tell on its own that the window moved to another
// monitor: the view (a child of that window) takes its scale from the host window's screen, kept here.
void followMonitor(HMONITOR monitor) {
  if (!hostWindow) return;
  QScreen* screen = screenOfMonitor(monitor);
  if (screen && hostWindow->screen() != screen) hostWindow->setScreen(screen);
}

// The view fills the host's client area, sized in the logical pixels of its current scale.
void fitViewToHost(EngineView* view) {
  if (!view || !hostHandle || !::IsWindow(hostHandle) || ::IsIconic(hostHandle)) return;
  QWindow* own = view->windowHandle();
  if (!own) return;
  RECT client{};
  ::GetClientRect(hostHandle, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  const qreal ratio = own->devicePixelRatio() > 0 ? own->devicePixelRatio() : 1.0;
  view->setGeometry(0, 0, qRound(width / ratio), qRound(height / ratio));
  ::MoveWindow(reinterpret_cast<HWND>(view->winId()), 0, 0, width, height, TRUE);
}

bool fitQueued = false;

// After the host has applied a new rectangle or scale: once the current message has been handled.
void queueFit(EngineView* view) {
  if (!view || fitQueued) return;
  fitQueued = true;
  QTimer::singleShot(0, view, [view] {
    fitQueued = false;
    fitViewToHost(view);
  });
}

// Windows tells a child of a per-monitor window about a new scale with WM_DPICHANGED_AFTERPARENT, after the
// parent has taken its new rectangle. Whatever Qt makes of it for a child of a foreign window, the view is
// then fitted to the host's client area again at the scale of the host's screen.
class ChildDpiFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG" || !viewHandle) return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DPICHANGED_AFTERPARENT && msg->hwnd == viewHandle && embeddedView) {
      followMonitor(::MonitorFromWindow(hostHandle, MONITOR_DEFAULTTONEAREST));
      queueFit(embeddedView);
    }
    return false;
  }
};

std::unique_ptr<ChildDpiFilter> childDpiFilter;

bool questionOpen() {
  return QThread::currentThread()->loopLevel() > 0 || QApplication::activeModalWidget() != nullptr;
}

// True when the close has to wait: the open question has been asked to end and the close comes again.
bool deferCloseWhileQuestionOpen(HWND window) {
  if (!questionOpen()) {
    closeRetries = 0;
    return false;
  }
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->close()) break;
  }
  // A dialog closed like this rejects, as its own close box would.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->isModal()) widget->close();
  }
  if (++closeRetries <= kCloseRetries) {
    QTimer::singleShot(kCloseRetryMilliseconds, qApp, [window] {
      if (::IsWindow(window)) ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
  } else {
    closeRetries = 0;  // the question will not end: the window stays with it
  }
  return true;
}

}  // namespace

unsigned int monitorDpi(void* monitor) {
  HMONITOR handle = monitor ? static_cast<HMONITOR>(monitor)
                            : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  askedMonitor = handle;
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

qreal initialPixelRatio() {
  const QScreen* screen = screenOfMonitor(askedMonitor);
  if (!screen) screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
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
  hostHandle = parent;
  embeddedView = view;
  viewHandle = hwnd;
  followMonitor(::MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST));
  own->setParent(hostWindow);
  if (!childDpiFilter) {
    childDpiFilter = std::make_unique<ChildDpiFilter>();
    qApp->installNativeEventFilter(childDpiFilter.get());
  }

  fitViewToHost(view);
  view->show();
}

void releaseHostWindow() {
  if (childDpiFilter) {
    if (qApp) qApp->removeNativeEventFilter(childDpiFilter.get());
    childDpiFilter.reset();
  }
  if (hostWindow) delete hostWindow.data();
  hostHandle = nullptr;
  embeddedView = nullptr;
  viewHandle = nullptr;
}

bool viewOnScreen(EngineView* view) {
  return view && view->isVisible() && ::IsWindowVisible(reinterpret_cast<HWND>(view->winId()));
}

bool handleTopLevelMessage(EngineView* view, void* window, unsigned int message, std::uintptr_t wparam,
                           std::intptr_t lparam, std::intptr_t* result) {
  const auto hwnd = static_cast<HWND>(window);
  switch (message) {
    case WM_CLOSE:
      if (deferCloseWhileQuestionOpen(hwnd)) {
        if (result) *result = 0;
        return true;
      }
      return false;
    case WM_DPICHANGED:
      // Before the host applies the suggested rectangle, so the view's new size is read at the new scale.
      if (lparam) followMonitor(::MonitorFromRect(reinterpret_cast<const RECT*>(lparam), MONITOR_DEFAULTTONEAREST));
      queueFit(view);
      return false;
    case WM_WINDOWPOSCHANGED:
      // Dragged onto another monitor of the same scale: no WM_DPICHANGED, but another screen all the same.
      followMonitor(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
      return false;
    case WM_DISPLAYCHANGE:
      // Sent to top-level windows only: Qt reads its screens (and their scales) again when one of its own
      // windows gets it, and the view is a child.
      if (view) ::SendMessageW(reinterpret_cast<HWND>(view->winId()), message, wparam, lparam);
      return false;
    default: return false;
  }
}

}  // namespace talvex::engine
