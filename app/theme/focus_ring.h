#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class QApplication;
class QFocusFrame;
class QPainter;
class QStyleOption;
class QWidget;

namespace talvex {

// The focus indicator: a ring around the control that has focus, shown only when the focus came from the
// keyboard (Tab, Backtab, a shortcut), never after a mouse click. One ring for the application; it follows the
// widget it is on (moves, resizes, hides with it).
class KeyboardFocusRing : public QObject {
 public:
  // Space the ring takes around a control, and its width.
  static constexpr int margin = 3;
  static constexpr int width = 2;
  // A control's corner radius for its ring: the dynamic property "talvexFocusRadius" (default 10).
  static constexpr const char* radiusProperty = "talvexFocusRadius";

  KeyboardFocusRing() = default;
  ~KeyboardFocusRing() override;

  // Follows the focus of `app`'s widgets, or stops.
  void watch(QApplication* app);
  void unwatch(QApplication* app);

  // The control the ring is on, or nullptr while none shows.
  [[nodiscard]] QWidget* target() const;
  // Repaints the ring (its colour comes from the theme in force).
  void repaint();

  // Draws the ring of `frame` (the style's CE_FocusFrame) in `colour`, rounded to its control's radius.
  static void paint(QPainter* painter, const QStyleOption* option, const QWidget* frame, const QColor& colour);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showOn(QWidget* target);

  QPointer<QFocusFrame> frame_;
};

}  // namespace talvex
