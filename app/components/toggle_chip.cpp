#include "components/toggle_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

#include "components/icon.h"
#include "components/rounded_frame.h"
#include "components/text_style.h"
#include "components/toggle_switch.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
QColor accent() { return TalvexTheme::current().primary; }

}  // namespace

ToggleChip::ToggleChip(const QString& label, const QString& icon, QWidget* parent)
    : QWidget(parent),
      labelText_(label),
      iconName_(icon),
      icon_(new IconLabel(this)),
      label_(new QLabel(this)),
      switch_(new ToggleSwitch(this)) {
  setObjectName(QStringLiteral("chip"));
  setFixedWidth(kWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  label_->setWordWrap(true);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont small = switch_->font();
  small.setPixelSize(11);  // the switch sizes itself from its font: a compact switch for the tile
  switch_->setFont(small);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 10, 8);
  row->setSpacing(10);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  row->addWidget(switch_, 0, Qt::AlignVCenter);

  // The switch flips itself on a click; ask for the new state, then show the value.
  connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) { report(checked); });
  render();
}

void ToggleChip::setLabel(const QString& label) {
  if (label == labelText_) return;
  labelText_ = label;
  render();
}

void ToggleChip::setIconName(const QString& icon) {
  if (icon == iconName_) return;
  iconName_ = icon;
  render();
}

void ToggleChip::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  render();
}

void ToggleChip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) render();
}

void ToggleChip::render() {
  const auto& t = TalvexTheme::current();
  const bool on = value_;
  setAccessibleName(labelText_);
  switch_->setAccessibleName(labelText_);
  if (label_->text() != labelText_) label_->setText(labelText_);
  QFont font = label_->font();
  font.setPixelSize(13);
  font.setWeight(on ? QFont::DemiBold : QFont::Medium);
  if (font != label_->font()) label_->setFont(font);
  setTextColor(label_, on ? Ink::ink : Ink::muted);
  icon_->setIcon(iconName_, on ? IconTint(&TalvexTheme::primary) : IconTint(&TalvexTheme::muted), 20);
  switch_->setAccent(accent());
  if (switch_->isChecked() != on) {
    const QSignalBlocker block(switch_);
    switch_->setChecked(on);
  }
  update();
}

void ToggleChip::report(bool newValue) {
  QPointer guard{this};
  emit toggleRequested(newValue);
  if (!guard) return;
  // Back to the value: whoever took the request has already set the new one, if it was granted.
  render();
}

QColor ToggleChip::fillColor() const { return value_ ? withOpacity(accent(), 0.12) : TalvexTheme::current().fieldFill; }

QColor ToggleChip::borderColor() const { return value_ ? withOpacity(accent(), 0.5) : TalvexTheme::current().outline; }

// A long label wraps and makes the tile taller, never lower than 52: a layout needing 40 gives 52,
// one needing 70 gives 70.
QSize ToggleChip::sizeHint() const { return {kWidth, qMax(52, layout()->heightForWidth(kWidth))}; }

void ToggleChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedFrame(p, rect(), 12, fillColor(), QPen(borderColor(), 1));
}

void ToggleChip::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ToggleChip::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap) report(!value_);
}

}  // namespace talvex
