#pragma once

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QRectF>

namespace talvex {

// The rectangle a border of `borderWidth` is stroked on: inset by half its width, so the whole line stays
// inside `outer` and a 1-pixel line falls on whole pixels.
QRectF frameRect(const QRectF& outer, qreal borderWidth = 1.0);

// A rounded frame filling `outer`, antialiased: with a border pen, stroked on frameRect(); without one, the
// fill covers `outer`. Leaves the painter's pen and brush set to the frame's.
void paintRoundedFrame(QPainter& p, const QRectF& outer, qreal radius, const QBrush& fill,
                       const QPen& border = Qt::NoPen);

}  // namespace talvex
