// Window management over Qt: acts on the top-level widget that holds the engine's view.

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "../../common/method_table.h"
#include "../../common/plugin_methods.h"
#include "../../common/plugin_support.h"
#include "../../common/window_fit.h"
#include "window_manager_plugin.h"

namespace {

namespace fit = talvex::window_fit;

// Uses width and height, since QRect::right() is one less than left + width while Box counts with
// full lengths.
fit::Box boxOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

using talvex::plugins::BadArguments;
using talvex::plugins::json;
namespace pl = talvex::plugins;

// Serves the method calls for one engine view by looking each up in kMethods, and is also the
// event filter that paints the background on the top-level window. It keeps only what the handlers
// can't read back from the widget in this form: the colour, the taskbar choice and whether the
// filter is installed.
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
    // The event is never consumed, so the window goes on to paint its own content over the fill.
    return false;
  }

 private:
  // One method call on the window `w`.
  struct Call {
    // Never null: handle() answers "no window" before it builds a Call.
    QWidget* w;
    // A reference, good only while the handler runs. Work queued for later must copy what it needs
    // out of the Call.
    const json& args;
    TalvexReplyFn reply;
    void* replyData;
    // Without an argument the answer is JSON null, which the methods that only act use as their
    // success.
    void done(const json& result = nullptr) const { pl::replyResult(reply, replyData, result); }
  };
  using Handler = void (*)(WindowManager&, const Call&);
  static const pl::Method<Handler> kMethods[];

  // Looked up afresh on each use, so it follows the view to whichever top-level widget holds it,
  // and is null once the view is gone.
  QWidget* window() const { return view_ ? view_->window() : nullptr; }
  // Changes only the bits named and leaves the others, so states can be combined. A maximized
  // window that is minimized carries both bits; "restore" clears only the minimized one, and the
  // window comes back maximized. Needs a window, which handle() has checked.
  void setState(Qt::WindowStates on, Qt::WindowStates off) {
    QWidget* w = window();
    w->setWindowState((w->windowState() & ~off) | on);
  }
  // Reached from both ensureInitialized and setBackgroundColor, in either order and any number of
  // times; the flag makes the first call the one that installs.
  void installFilter(QWidget* w) {
    if (!filterInstalled_) {
      w->installEventFilter(this);
      filterInstalled_ = true;
    }
  }

  // QPointer turns null when the view is destroyed, which is what lets window() report that there
  // is no window instead of using a dangling pointer.
  QPointer<QWidget> view_;
  QColor background_ = Qt::transparent;
  bool filterInstalled_ = false;
  bool skipTaskbar_ = false;
};

json sizeJson(QSize size) { return {{"width", size.width()}, {"height", size.height()}}; }

// A static member and not a free table, so that its lambdas may use private members such as
// setState and background_. It must stay above handle(), whose static_assert needs the finished
// array.
constexpr pl::Method<WindowManager::Handler> WindowManager::kMethods[] = {
    {"ensureInitialized", [](WindowManager& self, const Call& c) { self.installFilter(c.w), c.done(); }},
    {"waitUntilReadyToShow",
     [](WindowManager& self, const Call& c) {
       (void)c.w->winId();
       // Queued: state changes and layout requests made before this call are processed first.
       QTimer::singleShot(0, &self, [reply = c.reply, replyData = c.replyData] {
         // Runs after the handler has returned and its Call is gone, which is why the lambda holds
         // copies of `reply` and `replyData`.
         pl::replyResult(reply, replyData, nullptr);
       });
     }},
    {"isFullScreen", [](WindowManager&, const Call& c) { c.done(c.w->isFullScreen()); }},
    {"setFullScreen",
     [](WindowManager& self, const Call& c) {
       const bool on = pl::boolean(c.args, "isFullScreen");
       // Leaving full screen clears just that bit, so a window that was maximized before is
       // maximized again.
       on ? self.setState(Qt::WindowFullScreen, {}) : self.setState({}, Qt::WindowFullScreen);
       c.done();
     }},
    {"isMaximized", [](WindowManager&, const Call& c) { c.done(c.w->isMaximized()); }},
    {"maximize", [](WindowManager& self, const Call& c) { self.setState(Qt::WindowMaximized, {}), c.done(); }},
    {"unmaximize", [](WindowManager& self, const Call& c) { self.setState({}, Qt::WindowMaximized), c.done(); }},
    {"isMinimized", [](WindowManager&, const Call& c) { c.done(c.w->isMinimized()); }},
    {"minimize", [](WindowManager& self, const Call& c) { self.setState(Qt::WindowMinimized, {}), c.done(); }},
    {"restore", [](WindowManager& self, const Call& c) { self.setState({}, Qt::WindowMinimized), c.done(); }},
    {"isVisible", [](WindowManager&, const Call& c) { c.done(c.w->isVisible()); }},
    {"show", [](WindowManager&, const Call& c) { c.w->show(), c.done(); }},
    {"hide", [](WindowManager&, const Call& c) { c.w->hide(), c.done(); }},
    {"focus",
     [](WindowManager&, const Call& c) {
       // raise() only changes the stacking order; activateWindow() is what asks for keyboard
       // focus.
       c.w->raise();
       c.w->activateWindow();
       c.done();
     }},
    {"isFocused", [](WindowManager&, const Call& c) { c.done(c.w->isActiveWindow()); }},
    {"setSize",
     [](WindowManager&, const Call& c) {
       QWidget* w = c.w;
       // Width and height are those of the client area, without the title bar and borders.
       const int width = pl::pixelLength(c.args, "width");
       const int height = pl::pixelLength(c.args, "height");
       const QScreen* screen = w->screen();
       if (!screen) {
         w->resize(width, height);  // QWidget keeps it within the minimum and maximum sizes
         return c.done();
       }
       // The frame within the work area (never below the minimum), as on Windows; the client follows it.
       const QRect frame = w->frameGeometry();
       // What the window frame adds around the client area. FitSize works on whole frames and
       // resize() on the client area, so the margins are added before the fit and taken off after
       // it.
       const QSize margins = frame.size() - w->size();
       const fit::Box box = fit::FitSize({frame.x(), frame.y(), frame.width(), frame.height()},
                                         width + margins.width(), height + margins.height(),
                                         boxOf(screen->availableGeometry()), w->minimumWidth() + margins.width(),
                                         w->minimumHeight() + margins.height());
       // With margins of 16 x 39 and a work area of 1920 x 1040, a request for 2000 x 1000 becomes
       // a frame of 2016 x 1039, is cut to 1920 x 1039, and leaves a client area of 1904 x 1000.
       w->resize(box.width - margins.width(), box.height - margins.height());
       // For a top-level window move() places the corner of the frame, not of the client area, so
       // box.left and box.top need no correction.
       w->move(box.left, box.top);
       c.done();
     }},
    {"getSize", [](WindowManager&, const Call& c) { c.done(sizeJson(c.w->size())); }},
    {"setPosition",
     [](WindowManager&, const Call& c) {
       // The position is taken as given; unlike setSize and center, this does not pull the window
       // back into the work area.
       c.w->move(pl::pixelCoordinate(c.args, "x"), pl::pixelCoordinate(c.args, "y"));
       c.done();
     }},
    {"getPosition", [](WindowManager&, const Call& c) { c.done({{"x", c.w->pos().x()}, {"y", c.w->pos().y()}}); }},
    {"getBounds",
     [](WindowManager&, const Call& c) {
       QWidget* w = c.w;
       // For a window, pos() is the corner of the frame while width() and height() leave the frame
       // out, so the two pairs don't describe one rectangle. They match what setPosition and
       // setSize take.
       c.done({{"x", w->pos().x()}, {"y", w->pos().y()}, {"width", w->width()}, {"height", w->height()}});
     }},
    {"center",
     [](WindowManager&, const Call& c) {
       QWidget* w = c.w;
       const QScreen* screen = w->screen();
       // setSize can still resize without a screen, but there is nothing to centre in, so this is
       // an error.
       if (!screen) return pl::replyError(c.reply, c.replyData, "no screen");
       const QRect frame = w->frameGeometry();
       const QSize margins = frame.size() - w->size();
       // Also shrinks a window that is too large for the work area. A frame of 816 x 639 in a work
       // area of 1920 x 1040 at the origin goes to left (1920 - 816) / 2 = 552 and top (1040 -
       // 639) / 2 = 200.
       const fit::Box box = fit::Center({frame.x(), frame.y(), frame.width(), frame.height()},
                                        boxOf(screen->availableGeometry()), w->minimumWidth() + margins.width(),
                                        w->minimumHeight() + margins.height());
       w->resize(box.width - margins.width(), box.height - margins.height());
       w->move(box.left, box.top);
       c.done();
     }},
    {"setMinimumSize",
     [](WindowManager&, const Call& c) {
       // The minimum applies to the client area, hence the margins added to it in setSize and
       // center. Qt enlarges a window that is smaller than the new minimum.
       c.w->setMinimumSize(pl::pixelLength(c.args, "width"), pl::pixelLength(c.args, "height"));
       c.done();
     }},
    {"getMinimumSize", [](WindowManager&, const Call& c) { c.done(sizeJson(c.w->minimumSize())); }},
    {"setBackgroundColor",
     [](WindowManager& self, const Call& c) {
       // The number is laid out as 0xAARRGGBB and fromRgba keeps the alpha, so 0x80FF0000 is a
       // half-transparent red. An alpha of 0 turns the fill in eventFilter off.
       const QColor color = QColor::fromRgba(static_cast<QRgb>(pl::unsignedInt32(c.args, "argb")));
       self.installFilter(c.w);
       // The same colour again changes nothing on screen; a repaint of the whole window would cost a frame.
       if (color != self.background_) {
         self.background_ = color;
         c.w->update();
       }
       c.done();
     }},
    {"setSkipTaskbar",
     [](WindowManager& self, const Call& c) {
       const bool skip = pl::boolean(c.args, "skip");
       // A repeated value leaves the window flags alone, which spares the window from being hidden
       // and shown again for nothing.
       if (skip != self.skipTaskbar_) {
         self.skipTaskbar_ = skip;
         // Tool windows get no taskbar entry; changing flags hides the window, so show it again if it was shown.
         const bool wasVisible = c.w->isVisible();
         c.w->setWindowFlag(Qt::Tool, skip);
         if (wasVisible) c.w->show();
       }
       c.done();
     }},
    {"isSkipTaskbar", [](WindowManager& self, const Call& c) { c.done(self.skipTaskbar_); }},
    {"setTitle",
     [](WindowManager&, const Call& c) {
       c.w->setWindowTitle(QString::fromStdString(pl::text(c.args, "title")));
       c.done();
     }},
    {"getTitle", [](WindowManager&, const Call& c) { c.done(c.w->windowTitle().toStdString()); }},
    {"close",
     [](WindowManager&, const Call& c) {
       // Queued, so the answer reaches the caller before the window and perhaps the engine go away.
       QWidget* w = c.w;
       // With `w` as the timer's context object, the callback is dropped if the window is
       // destroyed before it runs.
       QTimer::singleShot(0, w, [w] { w->close(); });
       c.done();
     }},
};

// The window is checked before the name, so once the view is gone even an unknown method is
// answered with "no window". Each path through here either answers or hands the reply to one
// handler.
void WindowManager::handle(const std::string& method, const json& args, TalvexReplyFn reply, void* replyData) {
  // Stands inside a member function because kMethods is private and can't be named at namespace
  // scope.
  static_assert(pl::namesExactly(kMethods, pl::kWindowManagerMethods));
  QWidget* w = window();
  if (!w) return pl::replyError(reply, replyData, "no window");
  const Handler* handler = pl::findMethod(kMethods, method);
  if (!handler) return pl::replyUnknownMethod(reply, replyData, method);
  (*handler)(*this, Call{w, args, reply, replyData});
}

// `data` is the manager given to TalvexPluginRegistrarPublish below. The arguments are parsed
// inside the answerCall body, so that a failure there is answered as well.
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
  // The pointer goes in as void* and handleCall casts it back, so both places must use exactly
  // WindowManager*.
  TalvexPluginRegistrarPublish(registrar, TALVEX_WINDOW_MANAGER_PLUGIN, &handleCall, manager);
}
