#include "components/toggle_chip.h"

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

ToggleChip::ToggleChip(Inputs inputs, QWidget* parent)
    : QWidget(parent), icon_(new IconLabel(this)), label_(new QLabel(this)), switch_(new ToggleSwitch(this)) {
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

  // The switch flips itself on a click; report the new state, then show whatever the inputs say.
  connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) { report(checked); });
  setInputs(std::move(inputs));
}

void ToggleChip::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  render();
}

void ToggleChip::render() {
  const bool on = inputs_.value;
  if (objectName().isEmpty()) setObjectName(QStringLiteral("chip"));
  setAccessibleName(inputs_.label);
  switch_->setAccessibleName(inputs_.label);
  if (label_->text() != inputs_.label) label_->setText(inputs_.label);
  QFont font = label_->font();
  font.setPixelSize(13);
  font.setWeight(on ? QFont::DemiBold : QFont::Medium);
  if (font != label_->font()) label_->setFont(font);
  setTextColor(label_, on ? Ink::ink : Ink::muted);
  icon_->setIcon(inputs_.icon, on ? IconTint(&TalvexTheme::primary) : IconTint(&TalvexTheme::muted), 20);
  switch_->setAccent(accent());
  if (switch_->isChecked() != on) {
    const QSignalBlocker block(switch_);
    switch_->setChecked(on);
  }
  update();
}

void ToggleChip::report(bool newValue) {
  QPointer guard{this};
  if (inputs_.onChanged) inputs_.onChanged(newValue);
  if (!guard) return;
  // Back to the inputs' value: the shell's re-render (if any) has already set the new one.
  render();
}

QColor ToggleChip::fillColor() const {
  return inputs_.value ? withOpacity(accent(), 0.12) : TalvexTheme::current().fieldFill;
}

QColor ToggleChip::borderColor() const {
  return inputs_.value ? withOpacity(accent(), 0.5) : TalvexTheme::current().outline;
}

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
  if (tap) report(!inputs_.value);
}

}  // namespace talvex
