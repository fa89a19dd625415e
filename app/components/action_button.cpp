#include "components/action_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include "components/icon.h"
#include "components/rounded_frame.h"
#include "components/spinner.h"
#include "components/text_style.h"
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

QFont headerFont() { return textStyle(TextRole::button).font(); }

int glyphSize(ActionButton::Kind kind) { return kind == ActionButton::Kind::Icon ? 20 : 18; }
int spinnerSize(ActionButton::Kind kind) { return kind == ActionButton::Kind::Icon ? 16 : 14; }

QString toneName(ColorRole role) {
  switch (role) {
    case ColorRole::brand: return QStringLiteral("brand");
    case ColorRole::success: return QStringLiteral("success");
    case ColorRole::failure: return QStringLiteral("failure");
    case ColorRole::warning: return QStringLiteral("warning");
    case ColorRole::whatsApp: return QStringLiteral("whatsApp");
  }
  return QStringLiteral("brand");
}
}  // namespace

void paintOutlinedFrame(QPainter& p, const QRect& rect, const TalvexTheme& t, bool hovered, bool down) {
  paintRoundedFrame(p, rect, kHeaderRadius, t.surface, QPen(t.outline, 1));
  // The press and hover wash stays inside the border line.
  if (down || hovered) paintRoundedFrame(p, frameRect(rect), kHeaderRadius, withOpacity(t.ink, down ? 0.10 : 0.04));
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
    setIconSize(QSize(kCompactGlyph, kCompactGlyph));
    setFont(inRole(font(), TextRole::button));
    setInputs(inputs);
    return;
  }
  icon_ = new QLabel(this);
  spinner_ = new Spinner(spinnerSize(kind), Qt::white, this);
  text_ = new QLabel(this);
  setProperty("talvexRole", kind == Kind::Filled ? "filled" : kind == Kind::Outlined ? "outlined" : "icon");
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
  const auto& t = TalvexTheme::current();
  setEnabled(offered());
  if (text() != shown()) setText(shown());
  if (!inputs.text.isEmpty() && accessibleName() != inputs.text) setAccessibleName(inputs.text);
  QString sheet;
  QColor glyph;
  if (kind_ == Kind::CompactFilled) {
    const QColor fill = t.color(inputs.role.value_or(ColorRole::brand));
    glyph = Qt::white;
    sheet = QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                           " border-radius: 10px; padding: 0 18px; }"
                           "QPushButton:hover { background: %2; }")
                .arg(css(fill), css(fill.darker(108)));
  } else {
    glyph = inputs.role ? t.color(*inputs.role) : t.ink;
    const QColor wash = withOpacity(inputs.role ? t.color(*inputs.role) : t.primary, 0.08);
    sheet = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                           " padding: 0 16px; }"
                           "QPushButton:hover { background: %4; }")
                .arg(css(glyph), css(t.surface), css(t.outline), css(wash));
  }
  setStyleSheetIfChanged(this, sheet);
  const QString key = QStringLiteral("%1|%2").arg(inputs.icon, css(glyph));
  if (key != iconKey_) {
    iconKey_ = key;
    setIcon(inputs.icon.isEmpty() ? QIcon() : themedIcon(inputs.icon, glyph, kCompactGlyph));
  }
}

QColor ActionButton::contentColor() const {
  const auto& t = TalvexTheme::current();
  switch (kind_) {
    case Kind::Filled: return Qt::white;
    case Kind::Outlined: return talvex::iconColor(inputs_.role ? t.color(*inputs_.role) : t.primary, isEnabled());
    case Kind::Icon: return talvex::iconColor(inputs_.role ? t.color(*inputs_.role) : t.muted, isEnabled());
    case Kind::CompactFilled:
    case Kind::CompactOutlined:
    case Kind::HeaderFilled:
    case Kind::HeaderOutlined: break;
  }
  return t.ink;
}

void ActionButton::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
  if (painted()) {
    setText(shown());
    setAccessibleName(shown());
    setEnabled(offered());
    if (spinner_) spinner_->setVisible(inputs.busy);
    updateGeometry();
    update();
    return;
  }
  if (compact()) {
    applyCompactInputs();
    return;
  }
  // The fill of a filled button comes from the application's style sheet, by role.
  if (kind_ == Kind::Filled) {
    const QString tone = toneName(inputs.role.value_or(ColorRole::brand));
    if (property("talvexTone").toString() != tone) {
      setProperty("talvexTone", tone);
      // Selectors are matched when a widget is polished: once it has been, it is polished again.
      if (testAttribute(Qt::WA_WState_Polished)) {
        style()->unpolish(this);
        style()->polish(this);
      }
    }
  }
  setEnabled(offered());
  const QString text = shown();
  if (text_->text() != text) text_->setText(text);
  text_->setVisible(!text.isEmpty());
  // An icon button's accessible name is its tooltip, which the caller sets.
  if (!inputs.text.isEmpty() && accessibleName() != inputs.text) setAccessibleName(inputs.text);

  const QColor color = contentColor();
  // Colour by state here: style sheet pseudo-states do not reach into the button's labels.
  const auto& t = TalvexTheme::current();
  const QColor textColor = kind_ == Kind::Filled ? QColor(Qt::white) : isEnabled() ? t.ink : t.disabled;
  const QString textStyle = QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb));
  if (text_->styleSheet() != textStyle) text_->setStyleSheet(textStyle);
  const QString key = QStringLiteral("%1|%2").arg(inputs.icon, color.name(QColor::HexArgb));
  if (key != iconKey_) {
    iconKey_ = key;
    icon_->setPixmap(inputs.icon.isEmpty() ? QPixmap()
                                           : iconPixmap(inputs.icon, color, glyphSize(kind_), devicePixelRatioF()));
  }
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
    paintRoundedFrame(p, rect(), kHeaderRadius, TalvexTheme::current().color(inputs_.role.value_or(ColorRole::brand)));
    if (!inputs_.busy && (isDown() || underMouse())) {
      paintRoundedFrame(p, rect(), kHeaderRadius, withOpacity(Qt::white, isDown() ? 0.16 : 0.08));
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
