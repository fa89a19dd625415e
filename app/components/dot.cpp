/*
 * Paints a circle filling its fixed square; the colour is looked up at each paint, so a role
 * change only needs a repaint.
 */
#include "components/dot.h"

#include <QPainter>

namespace talvex {

Dot::Dot(int size, ColorRole role, QWidget* parent) : QWidget(parent), role_(role) { setFixedSize(size, size); }

void Dot::setRole(ColorRole role) {
  if (role == role_) return;
  role_ = role;
  update();
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(TalvexTheme::current().color(role_));
  p.drawEllipse(QRectF(rect()));
}

}  // namespace talvex
