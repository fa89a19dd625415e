#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include "theme/talvex_theme.h"

namespace talvex {

class PulseBeat;

// A rounded status label with a dot that pulses while the reported service is up. The pulse's phase comes
// from one clock shared by every pill, so a periodic refresh never restarts it and the pills of a window
// pulse together. It ticks only while the pill is active and on screen (not hidden, not minimised); each
// tick repaints only the dot's area, about 6 times a second. Its colour is a role, looked up in the theme in
// force when it paints, so a theme change needs nothing from its owner.
class StatusPill : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPill(QWidget* parent = nullptr);
  ~StatusPill() override;

  void setLabel(const QString& label);
  // Active: the service is up, the dot pulses in the active role; inactive: steady in the failure colour.
  void setActive(bool active);
  void setActiveRole(ColorRole role);

  [[nodiscard]] const QString& label() const { return label_; }
  [[nodiscard]] bool isActive() const { return active_; }
  [[nodiscard]] ColorRole activeRole() const { return activeRole_; }
  [[nodiscard]] ColorRole effectiveRole() const { return active_ ? activeRole_ : ColorRole::failure; }
  [[nodiscard]] QColor effectiveColor() const;  // the effective role in the theme in force
  [[nodiscard]] double pulse() const;           // the controller's value t, 0..1
  [[nodiscard]] QColor dotFill() const;
  [[nodiscard]] QColor dotGlow() const;  // transparent when not active
  [[nodiscard]] QColor frameBackground() const;
  [[nodiscard]] QColor frameBorder() const;
  [[nodiscard]] QString shownLabel() const;  // the label as drawn, elided to the pill's width
  [[nodiscard]] QRect dotArea() const;       // the region one animation frame repaints
  // The pulse's curve. Never started (its timer would wake 60 times a second): the shared beat sets its time.
  [[nodiscard]] QVariantAnimation* pulseAnimation() { return &anim_; }
  [[nodiscard]] bool isPulsing() const { return pulsing_; }  // on the shared beat
  [[nodiscard]] static bool isBeatRunning();                 // some pill of the process is pulsing

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

  static constexpr int pulseHalfPeriodMs = 2000;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class PulseBeat;
  void updatePulsing();
  void advancePulse(int phaseMs);
  void changed();

  [[nodiscard]] QFont labelFont() const;
  [[nodiscard]] QRect labelRect() const;
  [[nodiscard]] QPointF dotCenter() const;
  [[nodiscard]] QPoint glowOrigin() const;
  [[nodiscard]] const QImage& glowImage() const;

  QString label_;
  bool active_ = false;
  ColorRole activeRole_ = ColorRole::success;
  QVariantAnimation anim_;
  bool shown_ = false;  // between a show and a hide event; minimising sends a hide, keeps isVisible()
  bool pulsing_ = false;
  mutable QImage glow_;  // the glow at full strength; a frame draws it at the pulse's opacity
  mutable QColor glowColor_;
  mutable QPointF glowCenter_;
  mutable QString elided_;
  mutable QString elidedFrom_;
  mutable int elidedWidth_ = -1;
};

}  // namespace talvex
