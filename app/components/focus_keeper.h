#pragma once

class QWidget;

namespace talvex {

// Enables or disables a control that greys out while its own action runs, without losing the operator's
// place: Qt hands the focus of a control being disabled to the next one in the chain (so the next Space
// pressed the theme switch). Here the focus is parked on the window, where keys do nothing, and given back,
// with its keyboard ring, when the control is enabled again, unless the operator has moved it meanwhile.
void setEnabledKeepingFocus(QWidget* control, bool enabled);

}  // namespace talvex
