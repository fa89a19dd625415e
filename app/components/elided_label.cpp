/*
 * Draws one line of text, shortened to the widget's current width at each paint, while the full
 * text stays as the accessible name.
 */
#include "components/elided_label.h"

#include <QPainter>

namespace talvex {

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)) {
  setFont(font);
  setAccessibleName(text_);
  // Ignored lets a layout make the label narrower than its text, which is when the ellipsis
  // appears.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, width()); }
QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

}  // namespace talvex
