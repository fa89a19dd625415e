/*
 * Paints a rounded frame under a plain-text label and sizes the label to leave room for it.
 * setTone() derives fill and border from one colour and goes through setColors(), which also
 * adjusts the margins that the size hints build on.
 */
#include "components/badge.h"

#include <QPainter>

#include "components/rounded_frame.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"

namespace talvex {

namespace {
constexpr int kRadius = 6;
}  // namespace

Badge::Badge(TextRole role, QSize padding, QWidget* parent) : QLabel(parent), padding_(padding) {
  setTextFormat(Qt::PlainText);
  // Must come before the indent below, which is measured in this font.
  setFont(inRole(font(), role));
  setContentsMargins(padding.width(), padding.height(), padding.width(), padding.height());
  // As a framed label: a left- or right-aligned text stands half an "x" in from its side, in a label a whole
  // "x" wider (see sizeHint()).
  setIndent(fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2);
}

void Badge::setColors(const QColor& text, const QColor& fill, const QColor& border) {
  setTextColor(this, text);
  const int frame = border.isValid() ? 1 : 0;
  // The border's pixel is added outside the padding: a padding of 8 by 3 becomes margins of 9 and
  // 4.
  const QMargins margins(padding_.width() + frame, padding_.height() + frame, padding_.width() + frame,
                         padding_.height() + frame);
  if (contentsMargins() != margins) setContentsMargins(margins);
  if (fill == fill_ && border == border_) return;
  fill_ = fill;
  border_ = border;
  update();
}

void Badge::setTone(const QColor& tone) {
  setColors(tone, TalvexStyle::badgeFill(tone), TalvexStyle::badgeBorder(tone));
}

QSize Badge::sizeHint() const { return QLabel::sizeHint() + QSize(indentRoom(), 0); }

QSize Badge::minimumSizeHint() const { return QLabel::minimumSizeHint() + QSize(indentRoom(), 0); }

// QLabel's hint already counts the indent. With an "x" 7 pixels wide the indent is 3, so 4 more
// make up the whole "x"; centred text gets none.
int Badge::indentRoom() const {
  if (!(alignment() & (Qt::AlignLeft | Qt::AlignRight))) return 0;
  return fontMetrics().horizontalAdvance(QLatin1Char('x')) - indent();
}

void Badge::paintEvent(QPaintEvent* event) {
  {
    // This painter must end before QLabel::paintEvent() opens its own on the same widget, hence
    // the inner scope.
    QPainter p(this);
    paintRoundedFrame(p, rect(), kRadius, fill_, border_.isValid() ? QPen(border_, 1) : QPen(Qt::NoPen));
  }
  QLabel::paintEvent(event);
}

}  // namespace talvex
