/*
 * Paints the card's frame from the current theme, read anew at each paint so that a repaint is
 * enough to follow a theme change.
 */
#include "components/card.h"

#include <QPainter>
#include <QPainterPath>

#include "components/rounded_frame.h"
#include "theme/talvex_theme.h"

namespace talvex {

Card::Card(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void Card::paintEvent(QPaintEvent*) {
  const auto& t = TalvexTheme::current();
  QPainter p(this);
  paintRoundedFrame(p, rect(), t.cardRadius, t.cardColor, QPen(t.cardBorder, 1));
}

}  // namespace talvex
