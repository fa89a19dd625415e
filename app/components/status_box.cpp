/*
 * Takes its fill and border afresh at each paint, so a repaint is enough to show a changed theme.
 */
#include "components/status_box.h"

#include <QPainter>

#include "components/rounded_frame.h"
#include "theme/talvex_theme.h"

namespace talvex {

StatusBox::StatusBox(QWidget* parent) : QWidget(parent) {}

void StatusBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedFrame(p, rect(), 14, withOpacity(Qt::black, 0.20), QPen(TalvexTheme::current().sidebarRule, 1));
}

}  // namespace talvex
