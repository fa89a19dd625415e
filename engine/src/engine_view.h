#pragma once

#include <QWidget>
#include <functional>

namespace talvex::engine {

// The native window the application draws into. The host either embeds its native handle or, on
// systems without a host window, lets it stand as the top-level window itself.
class EngineView : public QWidget {
  Q_OBJECT
 public:
  explicit EngineView(QSize logicalSize);
  ~EngineView() override;

  // `callback` runs once, from the event loop, after the next frame of the view has been drawn.
  void notifyAfterNextFrame(std::function<void()> callback);
  // Draws a frame soon even when nothing changed; a hidden view is drawn off screen.
  void forceRedraw();

 protected:
  bool event(QEvent* event) override;

 private:
  void frameDrawn();

  std::function<void()> afterNextFrame_;
  bool offscreenRenderQueued_ = false;
};

}  // namespace talvex::engine
