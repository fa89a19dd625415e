/*
 * Builds a heading row from a horizontal layout whose stretching middle is a column of title and
 * subtitle. The subtitle label and the icon tile are created on first need, then kept and hidden
 * when their content is empty. The icon name and colour are stored, and both setters go through
 * showTile() to reach the tile, so they may be called in either order.
 */
#include "components/card_heading.h"

#include <QStyle>

#include "components/icon_tile.h"
#include "theme/talvex_theme.h"

namespace talvex {

CardHeading::CardHeading(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), texts_(new QVBoxLayout), title_(new QLabel(title, this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(14);
  texts_->setContentsMargins(0, 0, 0, 0);
  texts_->setSpacing(4);
  title_->setProperty("talvexRole", "cardTitle");
  title_->setWordWrap(true);
  texts_->addWidget(title_);
  row_->addLayout(texts_, 1);
  // Runs after the title is in the column, since a subtitle label is appended below whatever is
  // there.
  setSubtitle(subtitle);
}

void CardHeading::setTitle(const QString& title) {
  if (title_->text() != title) title_->setText(title);
}

void CardHeading::setSubtitle(const QString& subtitle) {
  if (!subtitle_) {
    if (subtitle.isEmpty()) return;
    subtitle_ = new QLabel(this);
    subtitle_->setProperty("talvexRole", "subtitle");
    subtitle_->setWordWrap(true);
    texts_->addWidget(subtitle_);
  }
  if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
  // Compares isHidden(), the label's own flag; isVisible() would also be false while a parent is
  // not shown.
  if (subtitle_->isHidden() != subtitle.isEmpty()) subtitle_->setHidden(subtitle.isEmpty());
}

void CardHeading::setIconName(const QString& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  // The title is the larger one beside a tile.
  const char* role = icon.isEmpty() ? "cardTitle" : "cardTitleLarge";
  if (title_->property("talvexRole").toString() != QLatin1String(role)) {
    title_->setProperty("talvexRole", role);
    // Changing a property does not make Qt polish again, so an already polished title is polished
    // here; otherwise its first polish is still to come.
    if (title_->testAttribute(Qt::WA_WState_Polished)) title_->style()->polish(title_);
  }
  if (!tile_ && !icon.isEmpty()) {
    tile_ = new IconTile(42, 22, this);
    row_->insertWidget(0, tile_, 0, Qt::AlignVCenter);
  }
  showTile();
}

void CardHeading::setIconColor(const QColor& color) {
  if (color == iconColor_) return;
  iconColor_ = color;
  showTile();
}

void CardHeading::showTile() {
  if (!tile_) return;
  tile_->set(icon_, iconColor_.isValid() ? iconColor_ : TalvexTheme::current().primary);
  if (tile_->isHidden() != icon_.isEmpty()) tile_->setHidden(icon_.isEmpty());
}

void CardHeading::addTrailing(QWidget* widget) {
  widget->setParent(this);
  row_->addWidget(widget, 0, Qt::AlignVCenter);
}

}  // namespace talvex
