#include "components/action_button.h"

#include <QEvent>
#include <QHBoxLayout>

#include "components/focus_keeper.h"
#include "components/icon.h"
#include "components/spinner.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
constexpr int kHeight = 42;
constexpr int kIconButton = 38;
constexpr int kCompactGlyph = 18;

int glyphSize(ActionButton::Kind kind) { return kind == ActionButton::Kind::Icon ? 20 : 18; }
int spinnerSize(ActionButton::Kind kind) { return kind == ActionButton::Kind::Icon ? 16 : 14; }

// The fill (filled kinds) or ink (compact outlined) the style paints the button in; none for the default ink.
void setTone(QPushButton* button, const std::optional<ColorRole>& role) {
  // With no role this is an invalid QVariant, which is also what an unset property reads as.
  // Clearing a tone that was never set therefore returns early, and clearing a set one removes the
  // property.
  const QVariant tone = role ? QVariant(static_cast<int>(*role)) : QVariant();
  if (button->property(TalvexStyle::toneProperty) == tone) return;
  button->setProperty(TalvexStyle::toneProperty, tone);
  button->update();
}
}  // namespace

ActionButton::ActionButton(Kind kind, const QString& icon, const QString& label, QWidget* parent)
    : CommandButton(icon, label, parent), kind_(kind) {
  if (compact()) {
    setProperty(TalvexStyle::roleProperty, kind == Kind::CompactFilled ? "compactFilled" : "compactOutlined");
    setIconSize(QSize(kCompactGlyph, kCompactGlyph));
    setFont(inRole(font(), TextRole::button));
    refresh();
    return;
  }
  icon_ = new IconLabel(this);
  spinner_ = new Spinner(spinnerSize(kind), Qt::white, this);
  text_ = new QLabel(this);
  setProperty(TalvexStyle::roleProperty, kind == Kind::Filled     ? "filled"
                                         : kind == Kind::Outlined ? "outlined"
                                                                  : "icon");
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
  refresh();
}

IconTint ActionButton::contentTint() const {
  const std::optional<ColorRole> role = colorRole();
  const auto byState = [this, role](QColor TalvexTheme::*fallback) {
    if (!isEnabled()) return IconTint(&TalvexTheme::disabled);
    return role ? IconTint(*role) : IconTint(fallback);
  };
  switch (kind_) {
    case Kind::Filled: return Qt::white;
    case Kind::Outlined: return byState(&TalvexTheme::primary);
    case Kind::Icon: return byState(&TalvexTheme::muted);
    case Kind::CompactFilled:
    case Kind::CompactOutlined: break;
  }
  return &TalvexTheme::ink;
}

void ActionButton::refresh() {
  setEnabledKeepingFocus(this, offered());
  if (compact()) {
    if (text() != shown()) setText(shown());
    if (!label().isEmpty() && accessibleName() != label()) setAccessibleName(label());
    // The style paints the box: the fill in the tone, or the outline with the tone's ink and wash.
    const std::optional<ColorRole> role = colorRole();
    setTone(this, kind_ == Kind::CompactFilled ? std::optional(role.value_or(ColorRole::brand)) : role);
    tint();
    return;
  }
  // The style paints a filled button's fill in its tone.
  if (kind_ == Kind::Filled) setTone(this, colorRole().value_or(ColorRole::brand));
  const QString text = shown();
  if (text_->text() != text) text_->setText(text);
  text_->setVisible(!text.isEmpty());
  // An icon button's accessible name is its tooltip, which the caller sets.
  if (!label().isEmpty() && accessibleName() != label()) setAccessibleName(label());
  tint();
  icon_->setVisible(!isBusy() && !iconName().isEmpty());
  spinner_->setVisible(isBusy());
  updateGeometry();
}

void ActionButton::tint() {
  const auto& t = TalvexTheme::current();
  if (compact()) {
    const std::optional<ColorRole> role = colorRole();
    // The glyph's tint is a role: the icon looks it up when it paints, in either theme.
    const IconTint glyph = kind_ == Kind::CompactFilled ? IconTint(Qt::white)
                           : role                       ? IconTint(*role)
                                                        : IconTint(&TalvexTheme::ink);
    const QString key = QStringLiteral("%1|%2").arg(iconName()).arg(role ? static_cast<int>(*role) : -1);
    if (key != iconKey_) {
      iconKey_ = key;
      setIcon(iconName().isEmpty() ? QIcon() : themedIcon(iconName(), glyph, kCompactGlyph));
    }
    return;
  }
  // The label's ink by state: white on the fill, the ink or the disabled ink beside an outline.
  if (kind_ == Kind::Filled) {
    setTextColor(text_, QColor(Qt::white));
  } else {
    setTextColor(text_, isEnabled() ? Ink::ink : Ink::disabled);
  }
  icon_->setIcon(iconName(), contentTint(), glyphSize(kind_));
  spinner_->setColor(kind_ == Kind::Filled ? QColor(Qt::white) : t.primary);
}

void ActionButton::changeEvent(QEvent* event) {
  CommandButton::changeEvent(event);
  // (Not before the constructor has made the labels.)
  if (event->type() == QEvent::PaletteChange && (compact() || text_)) tint();
}

// Asks isHidden() rather than isVisible(), so the answer is right even before the button's window
// is on screen.
bool ActionButton::showsSpinner() const { return spinner_ && !spinner_->isHidden(); }

QSize ActionButton::sizeHint() const {
  if (compact()) return QPushButton::sizeHint();
  if (kind_ == Kind::Icon) return {kIconButton, kIconButton};
  return {qMax(layout()->sizeHint().width(), 96), kHeight};
}

QSize ActionButton::minimumSizeHint() const { return compact() ? QPushButton::minimumSizeHint() : sizeHint(); }

}  // namespace talvex
