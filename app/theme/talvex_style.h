#pragma once

#include <QColor>
#include <QPointer>
#include <QProxyStyle>

#include "theme/talvex_theme.h"

class QFocusFrame;

namespace talvex {

// How a control stands when it is painted.
enum class ControlState { normal, hover, pressed, disabled, focus };

// The application's style: it owns the theme in force and answers colours by role and state. It also draws
// the focus indicator: a ring around the control that has focus, only when the focus came from the
// keyboard (Tab, Backtab, a shortcut), never after a mouse click.
class TalvexStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Space the ring takes around a control, and its width.
  static constexpr int focusMargin = 3;
  static constexpr int focusWidth = 2;
  // A control's corner radius for its ring: the dynamic property "talvexFocusRadius" (default 10).
  static constexpr const char* focusRadiusProperty = "talvexFocusRadius";

  TalvexStyle();
  ~TalvexStyle() override;

  // The style installed in the application, or nullptr before the first applyTheme().
  static TalvexStyle* instance();

  [[nodiscard]] const TalvexTheme& theme() const { return *theme_; }
  void setTheme(bool dark);

  // The colour of a role in a state: hover and pressed a step darker, disabled at 60 %, focus the role.
  [[nodiscard]] QColor color(ColorRole role, ControlState state) const;
  // The ring's colour.
  [[nodiscard]] QColor focusColor() const;
  // The control the ring is on, or nullptr while none shows.
  [[nodiscard]] QWidget* focusRingTarget() const;

  void polish(QApplication* app) override;
  void unpolish(QApplication* app) override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showRingOn(QWidget* target);

  const TalvexTheme* theme_;
  QPointer<QFocusFrame> ring_;
};

}  // namespace talvex
