#include "components/qr_box.h"

#include <QPainter>

#include "theme/talvex_theme.h"

namespace talvex {

QrBox::QrBox(QWidget* parent) : QWidget(parent) { setFixedSize(220, 220); }

void QrBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(TalvexTheme::current().outline, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace talvex
