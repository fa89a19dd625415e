#include "components/card.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/talvex_theme.h"

namespace talvex {

Card::Card(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void Card::paintEvent(QPaintEvent*) {
  const auto& t = TalvexTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(t.cardBorder, 1));
  p.setBrush(t.cardColor);
  p.drawRoundedRect(r, t.cardRadius, t.cardRadius);
}

}  // namespace talvex
