#include "engine_view.h"

#include <QEvent>
#include <QTimer>

#include "engine_platform.h"

namespace talvex::engine {

EngineView::EngineView(QSize logicalSize) {
  setObjectName(QStringLiteral("engineView"));
  // A window of its own from the start, so hosts can take its native handle before it is shown.
  setAttribute(Qt::WA_NativeWindow);
  resize(logicalSize);
}

EngineView::~EngineView() = default;

void EngineView::notifyAfterNextFrame(std::function<void()> callback) { afterNextFrame_ = std::move(callback); }

void EngineView::forceRedraw() {
  if (viewOnScreen(this)) {
    update();
    return;
  }
  // Views off screen (hidden, or inside a host window not shown yet) get no paint events; draw the frame off
  // screen so a host waiting for it can reveal us.
  if (offscreenRenderQueued_) return;
  offscreenRenderQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    offscreenRenderQueued_ = false;
    if (viewOnScreen(this)) {
      update();
    } else {
      (void)grab();
    }
  });
}

bool EngineView::event(QEvent* event) {
  const QEvent::Type type = event->type();
  const bool handled = QWidget::event(event);
  // UpdateRequest ends a backing-store sync (painted and flushed); Paint alone comes from off-screen renders.
  if (type == QEvent::UpdateRequest || type == QEvent::Paint) frameDrawn();
  return handled;
}

void EngineView::frameDrawn() {
  if (!afterNextFrame_) return;
  auto callback = std::move(afterNextFrame_);
  afterNextFrame_ = nullptr;
  // After the current sync has flushed, and outside the paint machinery, so the callback may show windows.
  QTimer::singleShot(0, this, std::move(callback));
}

}  // namespace talvex::engine
