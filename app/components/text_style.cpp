#include "components/text_style.h"

#include <QPainter>

#include "components/icon.h"
#include "theme/talvex_theme.h"

namespace talvex {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* textLabel(const QString& text, int px, int weight, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Texts come from the bridge, the daemon or the operator too: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(f);
  return label;
}

QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, px, weight, parent);
  setTextColor(label, color);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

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
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(color_, 0.12));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  p.drawPixmap((width() - iconSize_) / 2, (height() - iconSize_) / 2,
               iconPixmap(icon_, color_, iconSize_, devicePixelRatioF()));
}

}  // namespace talvex
