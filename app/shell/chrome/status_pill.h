#pragma once

#include <QColor>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace talvex {

// A rounded status label with a dot that pulses while the reported service is up. The pulse runs from
// creation to destruction and keeps its phase across setInputs, so a periodic refresh never restarts it.
// Each animation frame repaints only the dot's area, at most about 12 times a second.
class StatusPill : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString label;
    bool isActive = false;
    QColor activeColor;
  };

  explicit StatusPill(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] const Inputs& inputs() const { return inputs_; }
  [[nodiscard]] QColor effectiveColor() const;  // activeColor while active, red otherwise
  [[nodiscard]] double pulse() const;           // the controller's value t, 0..1
  [[nodiscard]] QColor dotFill() const;
  [[nodiscard]] QColor dotGlow() const;  // transparent when not active
  [[nodiscard]] QColor frameBackground() const;
  [[nodiscard]] QColor frameBorder() const;
  [[nodiscard]] QString shownLabel() const;  // the label as drawn, elided to the pill's width
  [[nodiscard]] QRect dotArea() const;       // the region one animation frame repaints
  [[nodiscard]] QVariantAnimation* pulseAnimation() { return &anim_; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

  static constexpr int pulseHalfPeriodMs = 2000;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QFont labelFont() const;
  [[nodiscard]] QRect labelRect() const;
  [[nodiscard]] QPointF dotCenter() const;

  Inputs inputs_;
  QVariantAnimation anim_;
  qint64 lastBeat_ = -1;
  mutable QString elided_;
  mutable QString elidedFrom_;
  mutable int elidedWidth_ = -1;
};

}  // namespace talvex
