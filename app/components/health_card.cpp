#include "components/health_card.h"

#include <QEvent>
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
  right->addStretch(1);
  right->addWidget(badge_, 0, Qt::AlignRight);
  right->addWidget(ping_, 0, Qt::AlignRight);
  right->addStretch(1);
  row->addLayout(right);
  render();
}

void HealthCard::setTitle(const QString& title) {
  if (title == title_->text()) return;
  title_->setText(title);
  setAccessibleName(title);
}

void HealthCard::setSubtitle(const QString& subtitle) {
  if (subtitle != subtitle_->text()) subtitle_->setText(subtitle);
}

void HealthCard::setPort(const QString& port) {
  if (port == port_) return;
  port_ = port;
  render();
}

void HealthCard::setOnline(bool online) {
  if (online == online_) return;
  online_ = online;
  render();
}

void HealthCard::setLatency(std::optional<int64_t> latencyMs) {
  if (latencyMs == latencyMs_) return;
  latencyMs_ = latencyMs;
  render();
}

void HealthCard::setStateLabel(const std::optional<QString>& label) {
  if (label == stateLabel_) return;
  stateLabel_ = label;
  render();
}

void HealthCard::setAccent(ColorRole role) {
  if (role == accent_) return;
  accent_ = role;
  render();
}

void HealthCard::changeEvent(QEvent* event) {
  Card::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) render();
}

void HealthCard::render() {
  const auto& theme = TalvexTheme::current();
  const QColor color = online_ ? theme.color(accent_) : theme.failure;
  color_ = color;
  tile_->set(online_ ? QStringLiteral("check_circle") : QStringLiteral("error"), color);
  setTextColor(title_, Ink::ink);
  setTextColor(subtitle_, Ink::muted);
  badge_->setText(!online_ ? QStringLiteral("STOPPED") : stateLabel_.value_or(QStringLiteral("PORT ") + port_));
  badge_->setTone(color);
  const bool showPing = online_ && latencyMs_.has_value();
  ping_->setText(showPing ? QStringLiteral("%1ms ping").arg(*latencyMs_) : QString());
  ping_->setVisible(showPing);
  setTextColor(ping_, Ink::muted);
}

}  // namespace talvex
