#include "components/action_button.h"

#include <QHBoxLayout>
#include <QStyle>

#include "components/icon.h"
#include "components/spinner.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
constexpr int kHeight = 42;
constexpr int kIconButton = 38;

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

ActionButton::ActionButton(Kind kind, const Inputs& inputs, QWidget* parent)
    : QPushButton(parent),
      kind_(kind),
      icon_(new QLabel(this)),
      spinner_(new Spinner(spinnerSize(kind), Qt::white, this)),
      text_(new QLabel(this)) {
  setProperty("talvexRole", kind == Kind::Filled ? "filled" : kind == Kind::Outlined ? "outlined" : "icon");
  setCursor(Qt::PointingHandCursor);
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

QColor ActionButton::contentColor() const {
  const auto& t = TalvexTheme::current();
  switch (kind_) {
    case Kind::Filled: return Qt::white;
    case Kind::Outlined: return iconColor(inputs_.role ? t.color(*inputs_.role) : t.primary, isEnabled());
    case Kind::Icon: return iconColor(inputs_.role ? t.color(*inputs_.role) : t.muted, isEnabled());
  }
  return t.ink;
}

void ActionButton::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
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
  setEnabled(inputs.enabled && !inputs.busy);
  const QString text = inputs.busy && !inputs.busyText.isEmpty() ? inputs.busyText : inputs.text;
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

bool ActionButton::showsSpinner() const { return !spinner_->isHidden(); }

QSize ActionButton::sizeHint() const {
  if (kind_ == Kind::Icon) return {kIconButton, kIconButton};
  return {qMax(layout()->sizeHint().width(), 96), kHeight};
}

}  // namespace talvex
