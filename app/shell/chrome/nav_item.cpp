/*
 * Draws a navigation entry whose look follows one number, selection_, from 0 (plain) to 1
 * (selected). setSelected moves it, through the animation while the entry is visible and at once
 * otherwise; the animation's values are stored there and trigger a repaint, and paintEvent derives
 * fill, outline, icon and label colour from it. selected_ holds the logical state and changes
 * immediately, so the two disagree during a fade.
 */
#include "shell/chrome/nav_item.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/icon.h"
#include "components/rounded_frame.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

const QColor kWhite65 = withOpacity(Qt::white, 0.65);

// t is not clamped, so callers must keep it within 0..1. Alpha is mixed as well: at t = 0.5 the
// label's alpha lies halfway between 0.65 and 1, about 0.83.
QColor lerp(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

// Ease-out: cubic Bezier (0, 0) (0.58, 1) (not the standard "ease", (0.25, 0.1) (0.25, 1)).
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // Both control points have y within 0..1, so the curve never overshoots and selection_ stays a
  // valid opacity and mixing factor.
  curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

NavItem::NavItem(const QString& icon, const QString& label, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(label);
  setText(label);
  anim_.setDuration(animationMs);
  anim_.setEasingCurve(easeOut());
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    selection_ = v.toDouble();
    update();
  });
}

void NavItem::setIconName(const QString& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void NavItem::setLabel(const QString& label) {
  if (label == text()) return;
  setAccessibleName(label);
  // setText also schedules the repaint, so no update() is needed here.
  setText(label);
}

void NavItem::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  const double target = selected ? 1.0 : 0.0;
  anim_.stop();
  if (isVisible()) {
    // Starting from the current blend avoids a jump when a fade is reversed: deselecting at 0.4
    // runs from 0.4 to 0, still over the full 200 ms.
    anim_.setStartValue(selection_);
    anim_.setEndValue(target);
    anim_.start();
  } else {
    selection_ = target;  // nothing on screen to animate
  }
  update();
}

void NavItem::setDotColor(const std::optional<QColor>& color) {
  if (dotColor_ == color) return;
  dotColor_ = color;
  update();
}

QColor NavItem::labelColor() const { return lerp(kWhite65, Qt::white, selection_); }
// paintEvent does not tint with this mix; it reaches a similar look by overlaying two pixmaps.
QColor NavItem::iconColor() const { return lerp(kWhite65, TalvexTheme::current().primary, selection_); }
QColor NavItem::background() const { return withOpacity(TalvexTheme::current().primary, 0.18 * selection_); }
QColor NavItem::border() const { return withOpacity(TalvexTheme::current().primary, 0.40 * selection_); }

QSize NavItem::sizeHint() const { return {200, 44}; }

void NavItem::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // A held Enter clicks once, since repeats go to the base class. The keypad's Enter carries
  // KeypadModifier, which is masked out so that it counts as unmodified.
  if (enter && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void NavItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = frameRect(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);

  p.fillPath(shape, background());
  // The tap feedback stays inside the rounded corners.
  const ControlState state = isDown()       ? ControlState::pressed
                             : underMouse() ? ControlState::hover
                                            : ControlState::normal;
  const QColor wash = TalvexStyle::wash(Qt::white, state, TalvexStyle::Wash::subtle);
  if (wash.alpha()) p.fillPath(shape, wash);
  if (selection_ > 0.0) {
    p.setPen(QPen(border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }

  constexpr int pad = 14;
  constexpr int iconSize = 20;
  const qreal dpr = devicePixelRatioF();
  const QRect iconRect(pad, (height() - iconSize) / 2, iconSize, iconSize);
  // Cross-fade two tinted icons instead of tinting per frame, so the icon cache stays small.
  if (selection_ < 1.0) {
    // At selection_ = 0.25 the white icon is drawn at 0.75 and the primary one at 0.25; at either
    // end only one is drawn.
    p.setOpacity(1.0 - selection_);
    p.drawPixmap(iconRect, iconPixmap(icon_, kWhite65, iconSize, dpr));
  }
  if (selection_ > 0.0) {
    p.setOpacity(selection_);
    p.drawPixmap(iconRect, iconPixmap(icon_, TalvexTheme::current().primary, iconSize, dpr));
  }
  p.setOpacity(1.0);

  // right is where the label must end. At width 200 it is 186; a dot occupies 179 to 186 and moves
  // it to 169, leaving 123 px for text that starts at x = 46.
  int right = width() - pad;
  if (dotColor_) {
    constexpr int dot = 7;
    p.setPen(Qt::NoPen);
    p.setBrush(*dotColor_);
    p.drawEllipse(QRectF(right - dot, (height() - dot) / 2.0, dot, dot));
    right -= dot + 10;
  }

  // The font follows selected_, so it switches at once while the colour fades.
  const QFont font = textStyle(selected_ ? TextRole::fieldLabel : TextRole::body).font();
  p.setFont(font);
  p.setPen(labelColor());
  const int x = iconRect.right() + 1 + 12;
  const QRect textRect(x, 0, qMax(0, right - x), height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
}

}  // namespace talvex
