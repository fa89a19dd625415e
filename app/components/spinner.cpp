/*
 * Draws a three-quarter arc whose start angle a timer advances by 8 degrees about every 16 ms,
 * wrapping at 360; show and hide events start and stop that timer.
 */
#include "components/spinner.h"

#include <QPainter>

namespace talvex {

Spinner::Spinner(int size, QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("progress"));
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void Spinner::setColor(const QColor& color) {
  color_ = color;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal stroke = qMax(1.5, width() / 8.0);
  const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  QPen pen(color_, stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start angle turns
  // the ring clockwise.
  p.drawArc(r, -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace talvex
