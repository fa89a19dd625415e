/*
 * Shows one service's state as a tinted tile, two lines of text, a badge and a ping. The
 * constructor builds the widgets without content, and setInputs fills them all from one Inputs, so
 * it must be called before the card says anything.
 */
#include "components/health_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/badge.h"
#include "components/icon_tile.h"
#include "components/text_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

HealthCard::HealthCard(QWidget* parent) : Card(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(14);
  tile_ = new IconTile(52, 28, this);
  row->addWidget(tile_, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = textLabel({}, TextRole::itemTitle, this);
  title_->setObjectName(QStringLiteral("healthTitle"));
  subtitle_ = textLabel({}, TextRole::caption, this);
  subtitle_->setObjectName(QStringLiteral("healthSubtitle"));
  // Wrapped: two cards side by side fit the minimum window only when their texts may take two lines.
  for (QLabel* label : {title_, subtitle_}) label->setWordWrap(true);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  // The texts take the spare width; the badge column keeps to what it needs.
  row->addLayout(texts, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  // 4 x 10 pixels of padding inside a 1-pixel border.
  badge_ = new Badge(TextRole::badge, QSize(10, 4), this);
  badge_->setObjectName(QStringLiteral("healthBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  ping_ = textLabel({}, TextRole::smallCaption, this);
  ping_->setObjectName(QStringLiteral("healthPing"));
  ping_->setAlignment(Qt::AlignRight);
  badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Equal stretches centre the badge and ping together; with the ping hidden, the badge is centred
  // alone.
  right->addStretch(1);
  right->addWidget(badge_, 0, Qt::AlignRight);
  right->addWidget(ping_, 0, Qt::AlignRight);
  right->addStretch(1);
  row->addLayout(right);
}

void HealthCard::setInputs(const Inputs& in) {
  const auto& theme = TalvexTheme::current();
  // Offline, the accent colour is ignored. The failure colour is read from the theme here and
  // passed on as a plain colour, so a theme change needs another setInputs.
  const QColor color = in.isOnline ? in.accentColor : theme.failure;
  color_ = color;
  tile_->set(in.isOnline ? QStringLiteral("check_circle") : QStringLiteral("error"), color);
  title_->setText(in.title);
  setTextColor(title_, Ink::ink);
  subtitle_->setText(in.subtitle);
  setTextColor(subtitle_, Ink::muted);
  // Offline wins over any state label. Online, a given label is shown as it is; without one, port
  // "8080" reads "PORT 8080".
  badge_->setText(!in.isOnline ? QStringLiteral("STOPPED")
                               : in.stateLabel.value_or(QStringLiteral("PORT ") + in.port));
  badge_->setTone(color);
  // A latency left over from when the service was online is not shown once it is offline.
  const bool showPing = in.isOnline && in.latencyMs.has_value();
  ping_->setText(showPing ? QStringLiteral("%1ms ping").arg(*in.latencyMs) : QString());
  ping_->setVisible(showPing);
  setTextColor(ping_, Ink::muted);
  setAccessibleName(in.title);
}

}  // namespace talvex
