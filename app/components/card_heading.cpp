#include "components/card_heading.h"

#include <QPainter>
#include <QVBoxLayout>

#include "components/icon.h"
#include "theme/talvex_theme.h"

namespace talvex {

IconBadge::IconBadge(QString icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
  setFixedSize(42, 42);
}

void IconBadge::paintEvent(QPaintEvent*) {
  const QColor accent = QColor::fromRgba(palette::brandOrange);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(accent, 0.12));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  const int size = 22;
  p.drawPixmap(QPoint((width() - size) / 2, (height() - size) / 2),
               iconPixmap(icon_, accent, size, devicePixelRatioF()));
}

CardHeading::CardHeading(const Inputs& inputs, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), title_(new QLabel(inputs.title, this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(14);
  if (!inputs.icon.isEmpty()) row_->addWidget(new IconBadge(inputs.icon, this), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(4);
  title_->setProperty("talvexRole", inputs.icon.isEmpty() ? "cardTitle" : "cardTitleLarge");
  title_->setWordWrap(true);
  texts->addWidget(title_);
  if (!inputs.subtitle.isEmpty()) {
    subtitle_ = new QLabel(inputs.subtitle, this);
    subtitle_->setProperty("talvexRole", "subtitle");
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
  }
  row_->addLayout(texts, 1);
}

void CardHeading::addTrailing(QWidget* widget) {
  widget->setParent(this);
  row_->addWidget(widget, 0, Qt::AlignVCenter);
}

}  // namespace talvex
