/*
 * Paints a rounded box whose fill is either a colour of its own or a member pointer into the
 * theme, looked up at each paint.
 */
#include "components/framed_box.h"

#include <QPainter>

#include "components/rounded_frame.h"
#include "theme/talvex_style.h"

namespace talvex {

FramedBox::FramedBox(int radius, QColor fill, QColor TalvexTheme::*border, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)), border_(border) {}

FramedBox::FramedBox(int radius, QColor TalvexTheme::*fill, QColor TalvexTheme::*border, QWidget* parent)
    : QWidget(parent), radius_(radius), themeFill_(fill), border_(border) {}

void FramedBox::setFill(const QColor& fill) {
  // Both tests are needed: while a theme fill is in force, fill_ is not what is shown, so being
  // equal to it proves nothing.
  if (!themeFill_ && fill == fill_) return;
  themeFill_ = nullptr;
  fill_ = fill;
  update();
}

QColor FramedBox::fill() const { return themeFill_ ? TalvexStyle::theme().*themeFill_ : fill_; }

void FramedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedFrame(p, rect(), radius_, fill(), QPen(TalvexStyle::theme().*border_, 1));
}

}  // namespace talvex
