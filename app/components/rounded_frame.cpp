/*
 * Strokes a border wholly inside its rectangle: a 1-pixel border on a 100 x 40 area runs along a
 * 99 x 39 rectangle starting at (0.5, 0.5).
 */
#include "components/rounded_frame.h"

namespace talvex {

QRectF frameRect(const QRectF& outer, qreal borderWidth) {
  const qreal inset = borderWidth / 2.0;
  return outer.adjusted(inset, inset, -inset, -inset);
}

void paintRoundedFrame(QPainter& p, const QRectF& outer, qreal radius, const QBrush& fill, const QPen& border) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(border);
  p.setBrush(fill);
  const bool stroked = border.style() != Qt::NoPen;
  p.drawRoundedRect(stroked ? frameRect(outer, border.widthF()) : outer, radius, radius);
}

}  // namespace talvex
