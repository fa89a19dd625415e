/*
 * Builds and paints the bar above a page together with its three kinds of button, each a
 * self-painted QAbstractButton. State flows down: HeaderBar::setInputs takes one Inputs struct,
 * works out which commands are enabled and hands each button its own smaller Inputs. Clicks flow
 * back up through the std::function callbacks in those structs; a click changes nothing stored
 * here, and the new state arrives with the next setInputs. Constructors that have child widgets
 * create them before their closing setInputs call, which uses them.
 */
#include "components/header_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "components/icon.h"
#include "components/rounded_frame.h"
#include "components/spinner.h"
#include "components/text_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

// The size hints and the paint code share these measures, so a change here moves both together.
constexpr int kButtonHeight = 38;
constexpr int kRadius = 10;
constexpr int kIcon = 18;
constexpr int kPadH = 12;
constexpr int kGap = 7;

// Size hints measure with this font and paintEvent draws with it; if the two differed, labels
// would be cut off or leave a gap.
QFont buttonFont() { return textStyle(TextRole::button).font(); }

// The label's sheet in a role: its colour and the role's size and weight.
QString labelSheet(const QColor& color, TextRole role) {
  const TextStyle s = textStyle(role);
  return QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
      .arg(css(color))
      .arg(s.pixelSize)
      .arg(s.weight);
}

// The outlined frame shared by the service commands and the theme switch.
void paintOutlinedFrame(QPainter& p, const QRect& rect, const TalvexTheme& t, bool hovered, bool down) {
  // The fill and outline go first because the wash is translucent and has to lie over them. A
  // press wins over a hover: 10 % ink against 4 %.
  paintRoundedFrame(p, rect, kRadius, t.surface, QPen(t.outline, 1));
  // The press and hover wash stays inside the border line.
  if (down || hovered) paintRoundedFrame(p, frameRect(rect), kRadius, withOpacity(t.ink, down ? 0.10 : 0.04));
}

}  // namespace

// ---- HeaderActionButton ----

HeaderActionButton::HeaderActionButton(Inputs inputs, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // The handler reads inputs_ at the time of the click, so a later setInputs needs no new
  // connection. An empty callback is skipped, as calling an empty std::function throws.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the callback may re-render this button and replace its inputs while it runs.
    if (auto call = inputs_.onPressed; inputs_.enabled && call) call();
  });
  setInputs(std::move(inputs));
}

void HeaderActionButton::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  setText(inputs_.label);
  setAccessibleName(inputs_.label);
  // A disabled QAbstractButton emits no clicked from mouse or keyboard; the handler's own test of
  // enabled keeps to the same rule.
  setEnabled(inputs_.enabled);
  // The size hint depends on the label, so the layout has to be told to ask for it again.
  updateGeometry();
  update();
}

QColor HeaderActionButton::iconColor() const {
  // The talvex:: qualifier is needed: inside the class the plain name finds this member, which
  // takes no arguments.
  return talvex::iconColor(inputs_.color, inputs_.enabled, TalvexTheme::of(inputs_.isDark));
}

QColor HeaderActionButton::labelColor() const {
  const auto& t = TalvexTheme::of(inputs_.isDark);
  return inputs_.enabled ? t.strongInk : t.disabled;
}

QSize HeaderActionButton::sizeHint() const {
  // The width follows the label: one 40 pixels wide gives 12 + 18 + 7 + 40 + 12 + 2 = 91.
  return {kPadH + kIcon + kGap + QFontMetrics(buttonFont()).horizontalAdvance(inputs_.label) + kPadH + 2,
          kButtonHeight};
}

void HeaderActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& t = TalvexTheme::of(inputs_.isDark);
  // Hover and press count only while enabled, so a disabled button shows no wash under the
  // pointer.
  paintOutlinedFrame(p, rect(), t, inputs_.enabled && underMouse(), inputs_.enabled && isDown());
  const QRect iconRect(kPadH, (height() - kIcon) / 2, kIcon, kIcon);
  p.drawPixmap(iconRect, iconPixmap(inputs_.icon, iconColor(), kIcon, devicePixelRatioF()));
  p.setFont(buttonFont());
  p.setPen(labelColor());
  // QRect::right() is the last column inside the rectangle, hence the + 1: the icon covers 12 to
  // 29 and the text starts at 30 + 7 = 37. The rectangle runs past the right edge, which does not
  // matter for left-aligned text clipped to the widget.
  p.drawText(QRect(iconRect.right() + 1 + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
             inputs_.label);
}

// ---- SaveButton ----

SaveButton::SaveButton(Inputs inputs, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Created before setInputs and before any resize, since both use spinner_ without a null check.
  // As a child widget it is deleted with the button.
  spinner_ = new Spinner(16, Qt::white, this);
  spinner_->setObjectName(QStringLiteral("saveSpinner"));
  spinner_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Copied before the call for the same reason as in HeaderActionButton: the callback may lead
    // to setInputs, which replaces the function while it is running.
    if (auto call = inputs_.onPressed; !inputs_.isSaving && call) call();
  });
  setInputs(std::move(inputs));
}

void SaveButton::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  setText(label());
  setAccessibleName(label());
  // Disabled for the length of a save, so a second click cannot start another one.
  setEnabled(!inputs_.isSaving);
  spinner_->setVisible(inputs_.isSaving);
  updateGeometry();
  update();
}

QString SaveButton::label() const {
  return inputs_.isSaving ? QStringLiteral("Saving...") : QStringLiteral("Save Settings");
}

QSize SaveButton::sizeHint() const {
  // Wide enough for either label, so the bar does not shift when a save starts.
  const QFontMetrics fm(buttonFont());
  const int text = qMax(fm.horizontalAdvance(QStringLiteral("Save Settings")), fm.horizontalAdvance(QStringLiteral("Saving...")));
  return {kPadH + kIcon + kGap + text + kPadH + 4, kButtonHeight};
}

void SaveButton::resizeEvent(QResizeEvent*) {
  // Centres the ring in the slot the icon otherwise fills: a ring 16 pixels wide lands at x = 12 +
  // (18 - 16) / 2 = 13.
  spinner_->move(kPadH + (kIcon - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void SaveButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // These Inputs carry no theme flag, so the fill comes from the theme in force, unlike the other
  // buttons, which go by isDark.
  paintRoundedFrame(p, rect(), kRadius, TalvexTheme::current().primary);
  if (!inputs_.isSaving && (isDown() || underMouse())) {
    paintRoundedFrame(p, rect(), kRadius, withOpacity(Qt::white, isDown() ? 0.16 : 0.08));
  }
  const QRect iconRect(kPadH, (height() - kIcon) / 2, kIcon, kIcon);
  // While saving, the slot stays unpainted because the spinner is showing there.
  if (!inputs_.isSaving) {
    p.drawPixmap(iconRect, iconPixmap(QStringLiteral("save"), Qt::white, kIcon, devicePixelRatioF()));
  }
  p.setFont(buttonFont());
  p.setPen(Qt::white);
  p.drawText(QRect(iconRect.right() + 1 + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label());
}

// ---- ThemeSwitch ----

ThemeSwitch::ThemeSwitch(Inputs inputs, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (auto call = inputs_.onToggle) call();
  });
  setInputs(std::move(inputs));
}

void ThemeSwitch::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  // The tooltip, which is also the accessible name, tells what a click will do, not the present
  // state. The icon follows the same rule: in the dark theme it is light_mode.
  const QString tip = inputs_.isDark ? QStringLiteral("Switch to Day Theme") : QStringLiteral("Switch to Night Theme");
  setToolTip(tip);
  setAccessibleName(tip);
  // No updateGeometry here: the size hint is a fixed square that no input changes.
  update();
}

QString ThemeSwitch::iconName() const {
  return inputs_.isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode");
}

QColor ThemeSwitch::iconColor() const { return TalvexTheme::of(inputs_.isDark).themeIcon; }

QSize ThemeSwitch::sizeHint() const { return {kButtonHeight, kButtonHeight}; }

void ThemeSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOutlinedFrame(p, rect(), TalvexTheme::of(inputs_.isDark), underMouse(), isDown());
  const QRect iconRect((width() - kIcon) / 2, (height() - kIcon) / 2, kIcon, kIcon);
  p.drawPixmap(iconRect, iconPixmap(iconName(), iconColor(), kIcon, devicePixelRatioF()));
}

// ---- HeaderBar ----

HeaderBar::HeaderBar(Inputs inputs, QWidget* parent) : QWidget(parent) {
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
    // setSizePolicy replaces the label's whole policy, so the new one must carry this flag for the
    // layout to ask how tall the wrapped text is at a given width.
    policy.setHeightForWidth(true);
    l->setSizePolicy(policy);
  }
  // The stretches above and below keep the two texts centred vertically as a pair.
  texts->addStretch();
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  texts->addStretch();
  // Only the text column has a stretch factor, so it takes the spare width and the buttons stay
  // together at the right.
  row->addLayout(texts, 1);
  row->addSpacing(8);

  // The buttons start with empty Inputs; the setInputs call that ends this constructor fills them
  // in.
  start_ = new HeaderActionButton({}, this);
  start_->setObjectName(QStringLiteral("startButton"));
  stop_ = new HeaderActionButton({}, this);
  stop_->setObjectName(QStringLiteral("stopButton"));
  restart_ = new HeaderActionButton({}, this);
  restart_->setObjectName(QStringLiteral("restartButton"));
  save_ = new SaveButton({}, this);
  save_->setObjectName(QStringLiteral("saveButton"));
  theme_ = new ThemeSwitch({}, this);
  theme_->setObjectName(QStringLiteral("themeSwitch"));
  for (QWidget* w : std::initializer_list<QWidget*>{start_, stop_, restart_}) row->addWidget(w, 0, Qt::AlignVCenter);
  row->addSpacing(4);
  row->addWidget(save_, 0, Qt::AlignVCenter);
  row->addWidget(theme_, 0, Qt::AlignVCenter);

  setInputs(std::move(inputs));
}

void HeaderBar::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  const auto& t = TalvexTheme::of(inputs_.isDark);

  title_->setText(inputs_.title);
  subtitle_->setText(inputs_.subtitle);
  // Only a theme change restyles the texts; a refresh leaves them polished as they are.
  setStyleSheetIfChanged(title_, labelSheet(t.ink, TextRole::pageTitle));
  setStyleSheetIfChanged(subtitle_, labelSheet(t.muted, TextRole::subtitle));

  const bool dark = inputs_.isDark;
  const bool busy = inputs_.isBusy;
  const bool online = inputs_.isBridgeOnline;
  // Start and Stop exclude each other: online enables Stop, offline enables Start. Restart is open
  // in both states, and busy turns off all three.
  start_->setInputs({QStringLiteral("Start"), QStringLiteral("play_arrow"), t.success,
                     !online && !busy, inputs_.onStart, dark});
  stop_->setInputs({QStringLiteral("Stop"), QStringLiteral("stop"), t.failure,
                    online && !busy, inputs_.onStop, dark});
  restart_->setInputs({QStringLiteral("Restart"), QStringLiteral("restart_alt"), t.ink, !busy, inputs_.onRestart, dark});
  // Save depends on isSaving alone, so it stays usable while a service command is busy.
  save_->setInputs({inputs_.isSaving, inputs_.onSave});
  theme_->setInputs({dark, inputs_.onToggleTheme});
  update();
}

void HeaderBar::paintEvent(QPaintEvent*) {
  const auto& t = TalvexTheme::of(inputs_.isDark);
  QPainter p(this);
  p.fillRect(rect(), t.scaffold);
  // Drawn after the fill so that it stays visible: a dividing line on the last pixel row, y = 97
  // at a height of 98.
  p.fillRect(QRect(0, height() - 1, width(), 1), t.outline);
}

}  // namespace talvex
