/*
 * Draws an antialiased circle that fills a fixed square widget, with no outline to add to its
 * size.
 */
#include "components/dot.h"

#include <QPainter>

namespace talvex {

Dot::Dot(int size, QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
  setFixedSize(size, size);
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QRectF(rect()));
}

}  // namespace talvex
