#include "shell/chrome/header_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/icon.h"
#include "components/spinner.h"
#include "components/text_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

constexpr int kButtonHeight = 38;
constexpr int kIcon = 18;

ActionButton::Inputs saveInputs(bool saving) {
  return {.icon = QStringLiteral("save"), .text = QStringLiteral("Save Settings"), .busy = saving,
          .busyText = QStringLiteral("Saving...")};
}

bool isThemeChange(const QEvent* event) {
  return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

}  // namespace

// ---- ThemeSwitch ----

ThemeSwitch::ThemeSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  nameTheThemeToCome();
}

void ThemeSwitch::nameTheThemeToCome() {
  const QString tip = TalvexTheme::current().isDark ? QStringLiteral("Switch to Day Theme")
                                                    : QStringLiteral("Switch to Night Theme");
  if (toolTip() == tip) return;
  setToolTip(tip);
  setAccessibleName(tip);
}

void ThemeSwitch::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (isThemeChange(event)) nameTheThemeToCome();
}

QString ThemeSwitch::iconName() const {
  return TalvexTheme::current().isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode");
}

QColor ThemeSwitch::iconColor() const { return TalvexTheme::current().themeIcon; }

QSize ThemeSwitch::sizeHint() const { return {kButtonHeight, kButtonHeight}; }

void ThemeSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOutlinedFrame(p, rect(), TalvexTheme::current(), underMouse(), isDown());
  const QRect iconRect((width() - kIcon) / 2, (height() - kIcon) / 2, kIcon, kIcon);
  p.drawPixmap(iconRect, iconPixmap(iconName(), iconColor(), kIcon, devicePixelRatioF()));
}

// ---- HeaderIconButton ----

HeaderIconButton::HeaderIconButton(const QString& icon, const QString& name, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(name);
  setAccessibleName(name);
}

QSize HeaderIconButton::sizeHint() const { return {kButtonHeight, kButtonHeight}; }

void HeaderIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& t = TalvexTheme::current();
  paintOutlinedFrame(p, rect(), t, underMouse(), isDown());
  const QRect iconRect((width() - kIcon) / 2, (height() - kIcon) / 2, kIcon, kIcon);
  p.drawPixmap(iconRect, iconPixmap(icon_, t.ink, kIcon, devicePixelRatioF()));
}

// ---- HeaderBar ----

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

  start_ = new ActionButton(ActionButton::Kind::HeaderOutlined, {}, this);
  start_->setObjectName(QStringLiteral("startButton"));
  stop_ = new ActionButton(ActionButton::Kind::HeaderOutlined, {}, this);
  stop_->setObjectName(QStringLiteral("stopButton"));
  restart_ = new ActionButton(ActionButton::Kind::HeaderOutlined, {}, this);
  restart_->setObjectName(QStringLiteral("restartButton"));
  save_ = new ActionButton(ActionButton::Kind::HeaderFilled, saveInputs(false), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->spinner()->setObjectName(QStringLiteral("saveSpinner"));
  history_ = new HeaderIconButton(QStringLiteral("history"), QStringLiteral("Saved Settings History"), this);
  history_->setObjectName(QStringLiteral("historyButton"));
  theme_ = new ThemeSwitch(this);
  theme_->setObjectName(QStringLiteral("themeSwitch"));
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

void HeaderBar::setSaving(bool saving) { save_->setInputs(saveInputs(saving)); }

void HeaderBar::showServiceCommands() {
  start_->setInputs({.icon = QStringLiteral("play_arrow"), .text = QStringLiteral("Start"),
                     .enabled = !online_ && !busy_, .role = ColorRole::success});
  stop_->setInputs({.icon = QStringLiteral("stop"), .text = QStringLiteral("Stop"), .enabled = online_ && !busy_,
                    .role = ColorRole::failure});
  restart_->setInputs({.icon = QStringLiteral("restart_alt"), .text = QStringLiteral("Restart"), .enabled = !busy_});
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
  p.fillRect(QRect(0, height() - 1, width(), 1), t.outline);
}

}  // namespace talvex
