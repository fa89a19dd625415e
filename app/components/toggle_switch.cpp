/*
 * Draws the switch by hand and slides its thumb with an animation. The checked state lives in the
 * base class; position_ holds only where the thumb is drawn, from 0 to 1, and follows that state.
 * Both state hooks call moveThumbToState, which either starts the animation or jumps to the end,
 * and each animation step stores the position and asks for a repaint. Showing or hiding the widget
 * ends any movement at once.
 */
#include "components/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

#include "components/rounded_frame.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent), accent_(TalvexTheme::current().primary) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  animation_.setDuration(140);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toReal();
    update();
  });
}

void ToggleSwitch::setAccent(const QColor& accent) {
  if (accent_ == accent) return;
  accent_ = accent;
  update();
}

QColor ToggleSwitch::trackColor() const { return TalvexStyle::switchColours(accent_, isChecked(), isEnabled()).track; }

QColor ToggleSwitch::trackBorderColor() const {
  return TalvexStyle::switchColours(accent_, isChecked(), isEnabled()).border;
}

QColor ToggleSwitch::thumbColor() const { return TalvexStyle::switchColours(accent_, isChecked(), isEnabled()).thumb; }

QSize ToggleSwitch::sizeHint() const {
  // Material proportions (52 x 32 at a 14 px font), scaled with the font.
  const int h = qMax(16, qRound(fontMetrics().height() * 1.45));
  // A font height of 22 gives 31.9, rounded to 32, and then a width of 52.
  return {qRound(h * 1.625), h};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF track = sizeHint();
  const QRectF r(QPointF((width() - track.width()) / 2.0, (height() - track.height()) / 2.0), track);
  const qreal radius = r.height() / 2.0;
  const qreal border = qMax(1.0, r.height() / 16.0);

  if (hasFocus()) {
    paintRoundedFrame(p, r.adjusted(-2, -2, 2, 2), radius + 2,
                      TalvexStyle::switchColours(accent_, isChecked(), isEnabled()).focusHalo);
  }

  if (isChecked()) {
    paintRoundedFrame(p, r, radius, trackColor());
  } else {
    // The border's middle line runs half its width inside the track, on a radius as much smaller.
    paintRoundedFrame(p, r, radius - border / 2.0, trackColor(), QPen(trackBorderColor(), border));
  }

  // The thumb grows from half to three quarters of the track height as it travels to the on end.
  const qreal small = r.height() * 0.5;
  // On a track 32 high the thumb grows from 16 to 24 across. Its centre stays 16 from the track's
  // end at either stop, leaving a gap of 8 when off and 4 when on.
  const qreal large = r.height() * 0.75;
  const qreal d = small + (large - small) * position_;
  const qreal startX = r.left() + radius;
  const qreal endX = r.right() - radius;
  const QPointF centre(startX + (endX - startX) * position_, r.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(thumbColor());
  p.drawEllipse(centre, d / 2.0, d / 2.0);
}

void ToggleSwitch::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  animation_.stop();
  position_ = isChecked() ? 1.0 : 0.0;
}

void ToggleSwitch::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  animation_.stop();
  position_ = isChecked() ? 1.0 : 0.0;
}

// Reached through setChecked, but not when that call comes from nextCheckState; a user's click
// therefore needs the override below to move the thumb.
void ToggleSwitch::checkStateSet() {
  QAbstractButton::checkStateSet();
  moveThumbToState();
}

void ToggleSwitch::nextCheckState() {
  QAbstractButton::nextCheckState();
  moveThumbToState();
}

void ToggleSwitch::moveThumbToState() {
  const qreal target = isChecked() ? 1.0 : 0.0;
  animation_.stop();
  // One is added to both sides because qFuzzyCompare cannot compare against zero, which is the
  // target when off.
  if (!isVisible() || qFuzzyCompare(position_ + 1.0, target + 1.0)) {
    // Not shown yet: no animation runs, the thumb simply sits at its end.
    position_ = target;
    update();
    return;
  }
  // Starts from where the thumb is now, so a flip back at 0.6 runs from 0.6 to 0 without a jump.
  animation_.setStartValue(position_);
  animation_.setEndValue(target);
  animation_.start();
}

}  // namespace talvex
