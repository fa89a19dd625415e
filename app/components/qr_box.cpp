/*
 * Paints a fixed 220-pixel white rounded square whose outline colour is read from the current
 * theme at every paint.
 */
#include "components/qr_box.h"

#include <QPainter>

#include "components/rounded_frame.h"
#include "theme/talvex_theme.h"

namespace talvex {

QrBox::QrBox(QWidget* parent) : QWidget(parent) { setFixedSize(220, 220); }

void QrBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedFrame(p, rect(), 16, QColor(Qt::white), QPen(TalvexTheme::current().outline, 1));
}

}  // namespace talvex
