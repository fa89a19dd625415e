#include "components/action_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include "components/focus_keeper.h"
#include "components/icon.h"
#include "components/rounded_frame.h"
#include "components/spinner.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
constexpr int kHeight = 42;
constexpr int kIconButton = 38;
constexpr int kCompactGlyph = 18;
constexpr int kHeaderHeight = 38;
constexpr int kHeaderRadius = 10;
constexpr int kHeaderGlyph = 18;
constexpr int kHeaderPad = 12;
constexpr int kHeaderGap = 7;

const QFont& headerFont() { return TalvexStyle::font(TextRole::button); }

int glyphSize(ActionButton::Kind kind) { return kind == ActionButton::Kind::Icon ? 20 : 18; }
int spinnerSize(ActionButton::Kind kind) { return kind == ActionButton::Kind::Icon ? 16 : 14; }

// The fill (filled kinds) or ink (compact outlined) the style paints the button in; none for the default ink.
void setTone(QPushButton* button, const std::optional<ColorRole>& role) {
  const QVariant tone = role ? QVariant(static_cast<int>(*role)) : QVariant();
  if (button->property(TalvexStyle::toneProperty) == tone) return;
  button->setProperty(TalvexStyle::toneProperty, tone);
  button->update();
}
}  // namespace

void paintOutlinedFrame(QPainter& p, const QRect& rect, const TalvexTheme& t, bool hovered, bool down) {
  paintRoundedFrame(p, rect, kHeaderRadius, t.surface, QPen(t.outline, 1));
  // The press and hover wash stays inside the border line.
  const ControlState state = down ? ControlState::pressed : hovered ? ControlState::hover : ControlState::normal;
  const QColor wash = TalvexStyle::wash(t.ink, state, TalvexStyle::Wash::subtle);
  if (wash.alpha()) paintRoundedFrame(p, frameRect(rect), kHeaderRadius, wash);
}

ActionButton::ActionButton(Kind kind, const Inputs& inputs, QWidget* parent) : QPushButton(parent), kind_(kind) {
  setCursor(Qt::PointingHandCursor);
  if (painted()) {
    setFocusPolicy(Qt::TabFocus);
    // As a plain button: shrinkable below its hint, no minimum of its own.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (kind == Kind::HeaderFilled) {
      spinner_ = new Spinner(16, Qt::white, this);
      spinner_->hide();
    }
    setInputs(inputs);
    return;
  }
  if (compact()) {
    setProperty(TalvexStyle::roleProperty, kind == Kind::CompactFilled ? "compactFilled" : "compactOutlined");
    setIconSize(QSize(kCompactGlyph, kCompactGlyph));
    setFont(inRole(font(), TextRole::button));
    setInputs(inputs);
    return;
  }
  icon_ = new IconLabel(this);
  spinner_ = new Spinner(spinnerSize(kind), Qt::white, this);
  text_ = new QLabel(this);
  setProperty(TalvexStyle::roleProperty, kind == Kind::Filled ? "filled" : kind == Kind::Outlined ? "outlined" : "icon");
  // The filled kind's label in the emphasis weight, the outlined kind's in the button's.
  text_->setFont(inRole(text_->font(), kind == Kind::Filled ? TextRole::emphasis : TextRole::button));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (QWidget* w : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(spinner_), static_cast<QWidget*>(text_)}) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  auto* row = new QHBoxLayout(this);
  const int pad = kind == Kind::Icon ? 0 : 18;
  row->setContentsMargins(pad, 0, pad, 0);
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(icon_);
  row->addWidget(spinner_);
  row->addWidget(text_);
  row->addStretch(1);
  spinner_->hide();
  setInputs(inputs);
}

void ActionButton::applyCompactInputs() {
  const Inputs& inputs = inputs_;
  setEnabledKeepingFocus(this, offered());
  if (text() != shown()) setText(shown());
  if (!inputs.text.isEmpty() && accessibleName() != inputs.text) setAccessibleName(inputs.text);
  // The style paints the box: the fill in the tone, or the outline with the tone's ink and wash.
  setTone(this, kind_ == Kind::CompactFilled ? std::optional(inputs.role.value_or(ColorRole::brand)) : inputs.role);
  // The glyph's tint is a role: the icon looks it up when it paints, in either theme.
  const IconTint glyph = kind_ == Kind::CompactFilled ? IconTint(Qt::white)
                         : inputs.role                ? IconTint(*inputs.role)
                                                      : IconTint(&TalvexTheme::ink);
  const QString key = QStringLiteral("%1|%2").arg(inputs.icon).arg(inputs.role ? static_cast<int>(*inputs.role) : -1);
  if (key != iconKey_) {
    iconKey_ = key;
    setIcon(inputs.icon.isEmpty() ? QIcon() : themedIcon(inputs.icon, glyph, kCompactGlyph));
  }
}

IconTint ActionButton::contentTint() const {
  const auto byState = [this](QColor TalvexTheme::*fallback) {
    if (!isEnabled()) return IconTint(&TalvexTheme::disabled);
    return inputs_.role ? IconTint(*inputs_.role) : IconTint(fallback);
  };
  switch (kind_) {
    case Kind::Filled: return Qt::white;
    case Kind::Outlined: return byState(&TalvexTheme::primary);
    case Kind::Icon: return byState(&TalvexTheme::muted);
    case Kind::CompactFilled:
    case Kind::CompactOutlined:
    case Kind::HeaderFilled:
    case Kind::HeaderOutlined: break;
  }
  return &TalvexTheme::ink;
}

void ActionButton::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
  if (painted()) {
    setText(shown());
    setAccessibleName(shown());
    setEnabledKeepingFocus(this, offered());
    if (spinner_) spinner_->setVisible(inputs.busy);
    updateGeometry();
    update();
    return;
  }
  if (compact()) {
    applyCompactInputs();
    return;
  }
  // The style paints a filled button's fill in its tone.
  if (kind_ == Kind::Filled) setTone(this, inputs.role.value_or(ColorRole::brand));
  setEnabledKeepingFocus(this, offered());
  const QString text = shown();
  if (text_->text() != text) text_->setText(text);
  text_->setVisible(!text.isEmpty());
  // An icon button's accessible name is its tooltip, which the caller sets.
  if (!inputs.text.isEmpty() && accessibleName() != inputs.text) setAccessibleName(inputs.text);

  // The label's ink by state: white on the fill, the ink or the disabled ink beside an outline.
  const auto& t = TalvexTheme::current();
  if (kind_ == Kind::Filled) {
    setTextColor(text_, QColor(Qt::white));
  } else {
    setTextColor(text_, isEnabled() ? Ink::ink : Ink::disabled);
  }
  icon_->setIcon(inputs.icon, contentTint(), glyphSize(kind_));
  spinner_->setColor(kind_ == Kind::Filled ? QColor(Qt::white) : t.primary);
  icon_->setVisible(!inputs.busy && !inputs.icon.isEmpty());
  spinner_->setVisible(inputs.busy);
  updateGeometry();
}

bool ActionButton::showsSpinner() const { return spinner_ && !spinner_->isHidden(); }

QSize ActionButton::sizeHint() const {
  if (painted()) {
    const QFontMetrics fm(headerFont());
    int text = fm.horizontalAdvance(inputs_.text);
    // The filled kind is wide enough for either text, so the bar does not shift when it turns busy.
    if (kind_ == Kind::HeaderFilled) text = qMax(text, fm.horizontalAdvance(inputs_.busyText));
    return {kHeaderPad + kHeaderGlyph + kHeaderGap + text + kHeaderPad + (kind_ == Kind::HeaderFilled ? 4 : 2),
            kHeaderHeight};
  }
  if (compact()) return QPushButton::sizeHint();
  if (kind_ == Kind::Icon) return {kIconButton, kIconButton};
  return {qMax(layout()->sizeHint().width(), 96), kHeight};
}

QSize ActionButton::minimumSizeHint() const {
  if (painted()) return QWidget::minimumSizeHint();
  return compact() ? QPushButton::minimumSizeHint() : sizeHint();
}

const TalvexTheme& ActionButton::theme() const {
  return TalvexTheme::current();
}

QColor ActionButton::iconColor() const {
  if (kind_ == Kind::HeaderFilled) return Qt::white;
  const auto& t = theme();
  return talvex::iconColor(inputs_.role ? t.color(*inputs_.role) : t.ink, offered(), t);
}

QColor ActionButton::labelColor() const {
  if (kind_ == Kind::HeaderFilled) return Qt::white;
  return offered() ? theme().strongInk : theme().disabled;
}

bool ActionButton::hitButton(const QPoint& pos) const {
  // The painted kinds answer on their whole rectangle, not the style's bevel.
  return painted() ? rect().contains(pos) : QPushButton::hitButton(pos);
}

void ActionButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  if (kind_ == Kind::HeaderFilled) {
    spinner_->move(kHeaderPad + (kHeaderGlyph - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  }
}

void ActionButton::paintEvent(QPaintEvent* event) {
  if (!painted()) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter p(this);
  const QRect iconRect(kHeaderPad, (height() - kHeaderGlyph) / 2, kHeaderGlyph, kHeaderGlyph);
  if (kind_ == Kind::HeaderFilled) {
    paintRoundedFrame(p, rect(), kHeaderRadius, TalvexStyle::color(inputs_.role.value_or(ColorRole::brand)));
    if (!inputs_.busy && (isDown() || underMouse())) {
      const ControlState state = isDown() ? ControlState::pressed : ControlState::hover;
      paintRoundedFrame(p, rect(), kHeaderRadius, TalvexStyle::wash(Qt::white, state, TalvexStyle::Wash::bright));
    }
    if (!inputs_.busy) p.drawPixmap(iconRect, iconPixmap(inputs_.icon, Qt::white, kHeaderGlyph, devicePixelRatioF()));
  } else {
    paintOutlinedFrame(p, rect(), theme(), offered() && underMouse(), offered() && isDown());
    p.drawPixmap(iconRect, iconPixmap(inputs_.icon, iconColor(), kHeaderGlyph, devicePixelRatioF()));
  }
  p.setFont(headerFont());
  p.setPen(labelColor());
  p.drawText(QRect(iconRect.right() + 1 + kHeaderGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace talvex
