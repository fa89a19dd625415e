#include "components/framed_box.h"

#include <QPainter>

#include "components/rounded_frame.h"

namespace talvex {

FramedBox::FramedBox(int radius, QColor fill, QColor TalvexTheme::*border, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)), border_(border) {}

void FramedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedFrame(p, rect(), radius_, fill_, QPen(TalvexTheme::current().*border_, 1));
}

}  // namespace talvex
