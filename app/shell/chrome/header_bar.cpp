#include "shell/chrome/header_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "components/spinner.h"
#include "components/text_style.h"
#include "shell/chrome/header_button.h"
#include "theme/talvex_theme.h"

namespace talvex {

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("headerBar"));
  setAttribute(Qt::WA_StyledBackground, false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Room for a two-line subtitle, so the bar keeps its height from page to page at the usual widths.
  setMinimumHeight(98);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(28, 18, 22, 18);
  row->setSpacing(8);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("headerTitle"));
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(QStringLiteral("headerSubtitle"));
  // Long texts wrap rather than push the commands off the bar or lose their end.
  for (QLabel* l : {title_, subtitle_}) {
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setMinimumWidth(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    l->setSizePolicy(policy);
  }
  texts->addStretch();
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  texts->addStretch();
  row->addLayout(texts, 1);
  row->addSpacing(8);

  start_ = new HeaderButton(HeaderButton::Kind::Outlined, QStringLiteral("play_arrow"), QStringLiteral("Start"), this);
  start_->setObjectName(QStringLiteral("startButton"));
  start_->setColorRole(ColorRole::success);
  stop_ = new HeaderButton(HeaderButton::Kind::Outlined, QStringLiteral("stop"), QStringLiteral("Stop"), this);
  stop_->setObjectName(QStringLiteral("stopButton"));
  stop_->setColorRole(ColorRole::failure);
  restart_ =
      new HeaderButton(HeaderButton::Kind::Outlined, QStringLiteral("restart_alt"), QStringLiteral("Restart"), this);
  restart_->setObjectName(QStringLiteral("restartButton"));
  save_ = new HeaderButton(HeaderButton::Kind::Filled, QStringLiteral("save"), QStringLiteral("Save Settings"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setBusyLabel(QStringLiteral("Saving..."));
  save_->spinner()->setObjectName(QStringLiteral("saveSpinner"));
  history_ = new HeaderIconButton(QStringLiteral("history"), QStringLiteral("Saved Settings History"), this);
  history_->setObjectName(QStringLiteral("historyButton"));
  theme_ = new ThemeSwitch(this);
  theme_->setObjectName(QStringLiteral("themeSwitch"));
  connect(start_, &QAbstractButton::clicked, this, &HeaderBar::startRequested);
  connect(stop_, &QAbstractButton::clicked, this, &HeaderBar::stopRequested);
  connect(restart_, &QAbstractButton::clicked, this, &HeaderBar::restartRequested);
  connect(save_, &QAbstractButton::clicked, this, &HeaderBar::saveRequested);
  connect(history_, &QAbstractButton::clicked, this, &HeaderBar::historyRequested);
  connect(theme_, &QAbstractButton::clicked, this, &HeaderBar::themeToggleRequested);
  for (QWidget* w : std::initializer_list<QWidget*>{start_, stop_, restart_}) row->addWidget(w, 0, Qt::AlignVCenter);
  row->addSpacing(4);
  row->addWidget(save_, 0, Qt::AlignVCenter);
  row->addWidget(history_, 0, Qt::AlignVCenter);
  row->addWidget(theme_, 0, Qt::AlignVCenter);

  styleTexts();
  showServiceCommands();
}

void HeaderBar::setPage(const QString& title, const QString& subtitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
}

// Every probe with a new latency reports the bridge again; only a change of state restyles the commands.
void HeaderBar::setBridgeOnline(bool online) {
  if (online == online_) return;
  online_ = online;
  showServiceCommands();
}

void HeaderBar::setServiceBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  showServiceCommands();
}

void HeaderBar::setSaving(bool saving) { save_->setBusy(saving); }

void HeaderBar::showServiceCommands() {
  start_->setAvailable(!online_ && !busy_);
  stop_->setAvailable(online_ && !busy_);
  restart_->setAvailable(!busy_);
}

void HeaderBar::styleTexts() {
  // The style keeps their inks in the theme.
  title_->setFont(inRole(title_->font(), TextRole::pageTitle));
  setTextColor(title_, Ink::ink);
  subtitle_->setFont(inRole(subtitle_->font(), TextRole::subtitle));
  setTextColor(subtitle_, Ink::muted);
}

void HeaderBar::paintEvent(QPaintEvent*) {
  const auto& t = TalvexTheme::current();
  QPainter p(this);
  p.fillRect(rect(), t.scaffold);
  // Drawn after the fill, which would otherwise cover it: a one-pixel line on the last row, y = 97
  // at a height of 98.
  p.fillRect(QRect(0, height() - 1, width(), 1), t.outline);
}

}  // namespace talvex
