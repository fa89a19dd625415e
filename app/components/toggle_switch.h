#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace talvex {

// A Material-style on/off switch. Checkable from the start; click, Space and toggled() come from
// QAbstractButton. Its size follows the font, its colours the current theme and the accent.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);

  void setAccent(const QColor& accent);
  [[nodiscard]] QColor accent() const { return accent_; }

  // Colours of the current state, by value.
  [[nodiscard]] QColor trackColor() const;
  [[nodiscard]] QColor trackBorderColor() const;
  [[nodiscard]] QColor thumbColor() const;

  // 0 = thumb at the off end, 1 = at the on end; moves during the animation.
  [[nodiscard]] qreal thumbPosition() const { return position_; }
  [[nodiscard]] bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void checkStateSet() override;
  void nextCheckState() override;
  [[nodiscard]] bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  void moveThumbToState();

  QColor accent_;
  qreal position_ = 0.0;
  QVariantAnimation animation_;
};

}  // namespace talvex
