#include "shell/chrome/header_button.h"

#include <QEvent>

#include "components/focus_keeper.h"
#include "components/icon.h"
#include "components/rounded_frame.h"
#include "components/spinner.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"

namespace talvex {

namespace {
constexpr int kHeight = 38;
constexpr int kRadius = 10;
constexpr int kGlyph = 18;
constexpr int kPad = 12;
constexpr int kGap = 7;

const QFont& labelFont() { return TalvexStyle::font(TextRole::button); }

bool isThemeChange(const QEvent* event) {
  return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}
}  // namespace

void paintOutlinedFrame(QPainter& p, const QRect& rect, const TalvexTheme& t, bool hovered, bool down) {
  paintRoundedFrame(p, rect, kRadius, t.surface, QPen(t.outline, 1));
  // The press and hover wash stays inside the border line.
  const ControlState state = down ? ControlState::pressed : hovered ? ControlState::hover : ControlState::normal;
  const QColor wash = TalvexStyle::wash(t.ink, state, TalvexStyle::Wash::subtle);
  if (wash.alpha()) paintRoundedFrame(p, frameRect(rect), kRadius, wash);
}

// ---- HeaderButton ----

HeaderButton::HeaderButton(Kind kind, const QString& icon, const QString& label, QWidget* parent)
    : CommandButton(icon, label, parent), kind_(kind) {
  setFocusPolicy(Qt::TabFocus);
  // As a plain button: shrinkable below its hint, no minimum of its own.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (kind == Kind::Filled) {
    spinner_ = new Spinner(16, Qt::white, this);
    spinner_->hide();
  }
  refresh();
}

void HeaderButton::refresh() {
  setText(shown());
  setAccessibleName(shown());
  setEnabledKeepingFocus(this, offered());
  if (spinner_) spinner_->setVisible(isBusy());
  updateGeometry();
  update();
}

bool HeaderButton::showsSpinner() const { return spinner_ && !spinner_->isHidden(); }

QSize HeaderButton::sizeHint() const {
  const QFontMetrics fm(labelFont());
  int text = fm.horizontalAdvance(label());
  // The filled kind is wide enough for either label, so the bar does not shift when it turns busy.
  if (kind_ == Kind::Filled) text = qMax(text, fm.horizontalAdvance(busyLabel()));
  return {kPad + kGlyph + kGap + text + kPad + (kind_ == Kind::Filled ? 4 : 2), kHeight};
}

QSize HeaderButton::minimumSizeHint() const { return QWidget::minimumSizeHint(); }

QColor HeaderButton::iconColor() const {
  if (kind_ == Kind::Filled) return Qt::white;
  const auto& t = TalvexTheme::current();
  return talvex::iconColor(colorRole() ? t.color(*colorRole()) : t.ink, offered(), t);
}

QColor HeaderButton::labelColor() const {
  if (kind_ == Kind::Filled) return Qt::white;
  const auto& t = TalvexTheme::current();
  return offered() ? t.strongInk : t.disabled;
}

bool HeaderButton::hitButton(const QPoint& pos) const {
  // Answers on its whole rectangle, not the style's bevel.
  return rect().contains(pos);
}

void HeaderButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  if (spinner_) spinner_->move(kPad + (kGlyph - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void HeaderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect iconRect(kPad, (height() - kGlyph) / 2, kGlyph, kGlyph);
  if (kind_ == Kind::Filled) {
    paintRoundedFrame(p, rect(), kRadius, TalvexStyle::color(colorRole().value_or(ColorRole::brand)));
    if (!isBusy() && (isDown() || underMouse())) {
      const ControlState state = isDown() ? ControlState::pressed : ControlState::hover;
      paintRoundedFrame(p, rect(), kRadius, TalvexStyle::wash(Qt::white, state, TalvexStyle::Wash::bright));
    }
    if (!isBusy()) p.drawPixmap(iconRect, iconPixmap(iconName(), Qt::white, kGlyph, devicePixelRatioF()));
  } else {
    paintOutlinedFrame(p, rect(), TalvexTheme::current(), offered() && underMouse(), offered() && isDown());
    p.drawPixmap(iconRect, iconPixmap(iconName(), iconColor(), kGlyph, devicePixelRatioF()));
  }
  p.setFont(labelFont());
  p.setPen(labelColor());
  p.drawText(QRect(iconRect.right() + 1 + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- HeaderIconButton ----

HeaderIconButton::HeaderIconButton(const QString& icon, const QString& name, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(name);
  setAccessibleName(name);
}

QSize HeaderIconButton::sizeHint() const { return {kHeight, kHeight}; }

void HeaderIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& t = TalvexTheme::current();
  paintOutlinedFrame(p, rect(), t, underMouse(), isDown());
  const QRect iconRect((width() - kGlyph) / 2, (height() - kGlyph) / 2, kGlyph, kGlyph);
  p.drawPixmap(iconRect, iconPixmap(icon_, t.ink, kGlyph, devicePixelRatioF()));
}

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

QSize ThemeSwitch::sizeHint() const { return {kHeight, kHeight}; }

void ThemeSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOutlinedFrame(p, rect(), TalvexTheme::current(), underMouse(), isDown());
  const QRect iconRect((width() - kGlyph) / 2, (height() - kGlyph) / 2, kGlyph, kGlyph);
  p.drawPixmap(iconRect, iconPixmap(iconName(), iconColor(), kGlyph, devicePixelRatioF()));
}

}  // namespace talvex
