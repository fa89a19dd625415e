#pragma once

#include <QColor>

#include "theme/talvex_theme.h"

namespace talvex {

// How a control stands when it is painted.
enum class ControlState { normal, hover, pressed, disabled, focus };

// How hover and press show on a surface: a wash of a base colour over what is under it, by strength.
enum class Wash {
  subtle,  // 4 % under the mouse, 10 % pressed: the header's outlined frame, the sidebar's entries
  bright,  // 8 % and 16 %: white over the brand fill and the sidebar's round button
  tint,    // 10 % under the mouse or pressed: the pages' outlined, icon and flat buttons
  faint,   // 8 % under the mouse or pressed: the cards' outlined header buttons
};

// An on/off switch's colours.
struct SwitchColours {
  QColor track, border, thumb, focusHalo;
};

// The colour arithmetic of the theme's controls: pure functions of a theme and a few flags.
namespace colour {

// `color` at `fraction` opacity, rounded to a whole 1/255.
[[nodiscard]] QColor translucent(const QColor& color, double fraction);
// A role's colour in a state: hover a step darker (WhatsApp green two), pressed two, disabled at 60 %, focus
// the role.
[[nodiscard]] QColor inState(const TalvexTheme& theme, ColorRole role, ControlState state);
[[nodiscard]] QColor wash(const QColor& base, ControlState state, Wash strength);
// A status pill's fill and border in `tone`: stronger at night, where the dark ground swallows a faint tint.
[[nodiscard]] QColor pillFill(const TalvexTheme& theme, const QColor& tone);
[[nodiscard]] QColor pillBorder(const TalvexTheme& theme, const QColor& tone);
// The accent's track and a white thumb when on, the theme's track, a muted border and thumb when off; the
// disabled ink, faded, when disabled; a faint accent halo with focus.
[[nodiscard]] SwitchColours switchColours(const TalvexTheme& theme, const QColor& accent, bool checked, bool enabled);

}  // namespace colour
}  // namespace talvex
