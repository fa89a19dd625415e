/*
 * Draws a thin rule across the top of a widget of fixed height; the rest of that height stays
 * blank as spacing below the rule.
 */
#include "components/divider.h"

#include <QPainter>

#include "theme/talvex_theme.h"

namespace talvex {

Divider::Divider(QWidget* parent, QColor color) : QWidget(parent), color_(std::move(color)) {
  const auto& t = TalvexTheme::current();
  setFixedHeight(t.dividerSpace);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
  const auto& t = TalvexTheme::current();
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), t.dividerThickness), color_.isValid() ? color_ : t.divider);
}

}  // namespace talvex
