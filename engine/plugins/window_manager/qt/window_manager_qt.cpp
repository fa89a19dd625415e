// Window management over Qt: acts on the top-level widget that holds the engine's view.

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>

#include "../../common/plugin_support.h"
#include "../../common/window_fit.h"
#include "window_manager_plugin.h"

namespace {

namespace fit = talvex::window_fit;

fit::Box boxOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

using talvex::plugins::BadArguments;
using talvex::plugins::json;
namespace pl = talvex::plugins;

class WindowManager : public QObject {
 public:
  explicit WindowManager(QWidget* view) : QObject(view), view_(view) {}

  void handle(const std::string& method, const json& args, TalvexReplyFn reply, void* replyData);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Paints the chosen background under the content; Qt delivers the paint event to filters first.
    if (event->type() == QEvent::Paint && background_.alpha() > 0 && watched == window()) {
      QPainter painter(window());
      painter.fillRect(window()->rect(), background_);
    }
    return false;
  }

 private:
  QWidget* window() const { return view_ ? view_->window() : nullptr; }
  void setState(Qt::WindowStates on, Qt::WindowStates off) {
    QWidget* w = window();
    w->setWindowState((w->windowState() & ~off) | on);
  }

  QPointer<QWidget> view_;
  QColor background_ = Qt::transparent;
  bool filterInstalled_ = false;
  bool skipTaskbar_ = false;
};

json sizeJson(QSize size) { return {{"width", size.width()}, {"height", size.height()}}; }

void WindowManager::handle(const std::string& method, const json& args, TalvexReplyFn reply, void* replyData) {
  QWidget* w = window();
  if (!w) return pl::replyError(reply, replyData, "no window");
  auto done = [&](const json& result = nullptr) { pl::replyResult(reply, replyData, result); };

  if (method == "ensureInitialized") {
    if (!filterInstalled_) {
      w->installEventFilter(this);
      filterInstalled_ = true;
    }
    return done();
  }
  if (method == "waitUntilReadyToShow") {
    (void)w->winId();
    // Queued: state changes and layout requests made before this call are processed first.
    QTimer::singleShot(0, this, [reply, replyData] { pl::replyResult(reply, replyData, nullptr); });
    return;
  }
  if (method == "isFullScreen") return done(w->isFullScreen());
  if (method == "setFullScreen") {
    const bool on = pl::boolean(args, "isFullScreen");
    on ? setState(Qt::WindowFullScreen, {}) : setState({}, Qt::WindowFullScreen);
    return done();
  }
  if (method == "isMaximized") return done(w->isMaximized());
  if (method == "maximize") return setState(Qt::WindowMaximized, {}), done();
  if (method == "unmaximize") return setState({}, Qt::WindowMaximized), done();
  if (method == "isMinimized") return done(w->isMinimized());
  if (method == "minimize") return setState(Qt::WindowMinimized, {}), done();
  if (method == "restore") return setState({}, Qt::WindowMinimized), done();
  if (method == "isVisible") return done(w->isVisible());
  if (method == "show") return w->show(), done();
  if (method == "hide") return w->hide(), done();
  if (method == "focus") {
    w->raise();
    w->activateWindow();
    return done();
  }
  if (method == "isFocused") return done(w->isActiveWindow());
  if (method == "setSize") {
    const int width = pl::pixelLength(args, "width");
    const int height = pl::pixelLength(args, "height");
    const QScreen* screen = w->screen();
    if (!screen) {
      w->resize(width, height);  // QWidget keeps it within the minimum and maximum sizes
      return done();
    }
    // The frame within the work area (never below the minimum), as on Windows; the client follows it.
    const QRect frame = w->frameGeometry();
    const QSize margins = frame.size() - w->size();
    const fit::Box box = fit::FitSize({frame.x(), frame.y(), frame.width(), frame.height()},
                                      width + margins.width(), height + margins.height(), boxOf(screen->availableGeometry()),
                                      w->minimumWidth() + margins.width(), w->minimumHeight() + margins.height());
    w->resize(box.width - margins.width(), box.height - margins.height());
    w->move(box.left, box.top);
    return done();
  }
  if (method == "getSize") return done(sizeJson(w->size()));
  if (method == "setPosition") {
    w->move(pl::pixelCoordinate(args, "x"), pl::pixelCoordinate(args, "y"));
    return done();
  }
  if (method == "getPosition") return done({{"x", w->pos().x()}, {"y", w->pos().y()}});
  if (method == "getBounds") {
    return done({{"x", w->pos().x()}, {"y", w->pos().y()}, {"width", w->width()}, {"height", w->height()}});
  }
  if (method == "center") {
    const QScreen* screen = w->screen();
    if (!screen) return pl::replyError(reply, replyData, "no screen");
    const QRect frame = w->frameGeometry();
    const QSize margins = frame.size() - w->size();
    const fit::Box box = fit::Center({frame.x(), frame.y(), frame.width(), frame.height()},
                                     boxOf(screen->availableGeometry()), w->minimumWidth() + margins.width(),
                                     w->minimumHeight() + margins.height());
    w->resize(box.width - margins.width(), box.height - margins.height());
    w->move(box.left, box.top);
    return done();
  }
  if (method == "setMinimumSize") {
    w->setMinimumSize(pl::pixelLength(args, "width"), pl::pixelLength(args, "height"));
    return done();
  }
  if (method == "getMinimumSize") return done(sizeJson(w->minimumSize()));
  if (method == "setBackgroundColor") {
    const QColor color = QColor::fromRgba(static_cast<QRgb>(pl::unsignedInt32(args, "argb")));
    if (!filterInstalled_) {
      w->installEventFilter(this);
      filterInstalled_ = true;
    }
    // The same colour again changes nothing on screen; a repaint of the whole window would cost a frame.
    if (color != background_) {
      background_ = color;
      w->update();
    }
    return done();
  }
  if (method == "setSkipTaskbar") {
    const bool skip = pl::boolean(args, "skip");
    if (skip != skipTaskbar_) {
      skipTaskbar_ = skip;
      // Tool windows get no taskbar entry; changing flags hides the window, so show it again if it was shown.
      const bool wasVisible = w->isVisible();
      w->setWindowFlag(Qt::Tool, skip);
      if (wasVisible) w->show();
    }
    return done();
  }
  if (method == "isSkipTaskbar") return done(skipTaskbar_);
  if (method == "setTitle") return w->setWindowTitle(QString::fromStdString(pl::text(args, "title"))), done();
  if (method == "getTitle") return done(w->windowTitle().toStdString());
  if (method == "close") {
    // Queued, so the answer reaches the caller before the window and perhaps the engine go away.
    QTimer::singleShot(0, w, [w] { w->close(); });
    return done();
  }
  pl::replyError(reply, replyData, pl::unknownMethodText(method));
}

void handleCall(void* data, const char* method, const char* argsJson, TalvexReplyFn reply, void* replyData) {
  auto* manager = static_cast<WindowManager*>(data);
  pl::answerCall(reply, replyData,
                 [&] { manager->handle(method ? method : "", pl::parseArguments(argsJson), reply, replyData); });
}

}  // namespace

extern "C" void TalvexWindowManagerPluginRegister(TalvexPluginRegistrarRef registrar) {
  auto* view = static_cast<QWidget*>(TalvexPluginRegistrarGetToolkitView(registrar));
  if (!view) return;  // nothing to manage: the interface stays unpublished and callers learn it at once
  auto* manager = new WindowManager(view);  // dies with the view
  TalvexPluginRegistrarPublish(registrar, TALVEX_WINDOW_MANAGER_PLUGIN, &handleCall, manager);
}
