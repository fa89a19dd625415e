/*
 * Holds a command's state; each setter stores a changed value, then has the derived class redraw
 * through refresh().
 */
#include "components/command_button.h"

namespace talvex {

CommandButton::CommandButton(const QString& icon, const QString& label, QWidget* parent)
    : QPushButton(parent), icon_(icon), label_(label) {
  // No refresh() here: it is pure virtual, and the derived part does not exist yet while this
  // constructor runs.
  setCursor(Qt::PointingHandCursor);
}

void CommandButton::setIconName(const QString& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  refresh();
}

void CommandButton::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  refresh();
}

void CommandButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  refresh();
}

void CommandButton::setBusyLabel(const QString& label) {
  if (label == busyLabel_) return;
  busyLabel_ = label;
  refresh();
}

void CommandButton::setAvailable(bool available) {
  if (available == available_) return;
  available_ = available;
  // Busy is tracked apart, so a command made available while busy stays unpressable until
  // setBusy(false).
  refresh();
}

void CommandButton::setColorRole(std::optional<ColorRole> role) {
  if (role == role_) return;
  role_ = role;
  refresh();
}

}  // namespace talvex
