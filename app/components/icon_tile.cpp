/*
 * Paints an icon centred on a faint rounded square of the same colour, repainting only when the
 * icon or colour changes.
 */
#include "components/icon_tile.h"

#include <QPainter>

#include "components/icon.h"
#include "components/rounded_frame.h"
#include "theme/talvex_theme.h"

namespace talvex {

IconTile::IconTile(int box, int iconSize, QWidget* parent) : QWidget(parent), iconSize_(iconSize) {
  setFixedSize(box, box);
}

void IconTile::set(const QString& icon, const QColor& color) {
  if (icon == icon_ && color == color_) return;
  icon_ = icon;
  color_ = color;
  update();
}

void IconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedFrame(p, rect(), 12, withOpacity(color_, 0.12));
  // In a box of 52 with an icon of 28, the icon starts at (52 - 28) / 2 = 12.
  p.drawPixmap((width() - iconSize_) / 2, (height() - iconSize_) / 2,
               iconPixmap(icon_, color_, iconSize_, devicePixelRatioF()));
}

}  // namespace talvex
