#include "components/focus_keeper.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "theme/talvex_style.h"

namespace talvex {

namespace {

constexpr char kParked[] = "talvexParkedFocus";  // 1: parked without the ring, 2: with the keyboard ring

bool showsKeyboardRing(QWidget* control) {
  const TalvexStyle* style = TalvexStyle::instance();
  return style && style->focusRingTarget() == control;
}

}  // namespace

void setEnabledKeepingFocus(QWidget* control, bool enabled) {
  if (!control) return;
  const bool disabledNow = control->testAttribute(Qt::WA_Disabled);
  if (enabled != disabledNow) return;  // no change
  if (!enabled) {
    if (control->hasFocus()) {
      control->setProperty(kParked, showsKeyboardRing(control) ? 2 : 1);
      control->window()->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(false);
    return;
  }
  control->setEnabled(true);
  const int parked = control->property(kParked).toInt();
  if (!parked) return;
  control->setProperty(kParked, QVariant());
  // Only when the focus is still where it was parked: a click or Tab elsewhere meanwhile wins.
  QWidget* now = QApplication::focusWidget();
  if ((now == control->window() || now == nullptr) && control->isVisible() && control->isEnabled()) {
    control->setFocus(parked == 2 ? Qt::TabFocusReason : Qt::OtherFocusReason);
  }
}

}  // namespace talvex
