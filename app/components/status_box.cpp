#include "components/status_box.h"

#include <QPainter>

#include "theme/talvex_theme.h"

namespace talvex {

StatusBox::StatusBox(QWidget* parent) : QWidget(parent) {}

void StatusBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(TalvexTheme::current().sidebarRule, 1));
  p.setBrush(withOpacity(Qt::black, 0.20));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace talvex
