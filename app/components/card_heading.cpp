/*
 * Builds a heading row once from its inputs, leaving out the tile or subtitle when its string is
 * empty; trailing widgets can be appended later.
 */
#include "components/card_heading.h"

#include <QVBoxLayout>

#include "components/icon_tile.h"
#include "theme/talvex_theme.h"

namespace talvex {

CardHeading::CardHeading(const Inputs& inputs, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), title_(new QLabel(inputs.title, this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(14);
  if (!inputs.icon.isEmpty()) {
    auto* tile = new IconTile(42, 22, this);
    tile->set(inputs.icon, inputs.iconColor.isValid() ? inputs.iconColor : TalvexTheme::current().primary);
    row_->addWidget(tile, 0, Qt::AlignVCenter);
  }

  // Has no parent yet; addLayout() below puts it under the row.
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
  // The stretch gives the texts the spare width, which pushes widgets from addTrailing() to the
  // right end.
  row_->addLayout(texts, 1);
}

void CardHeading::addTrailing(QWidget* widget) {
  widget->setParent(this);
  row_->addWidget(widget, 0, Qt::AlignVCenter);
}

}  // namespace talvex
