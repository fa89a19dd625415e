/*
 * Derives control colours from a theme and the control's state, keeping nothing between calls.
 * inState changes a role's own colour for a solid fill, while wash and the pill functions give
 * see-through layers of a base colour to paint over what lies beneath.
 */
#include "theme/colour_math.h"

namespace talvex::colour {

QColor translucent(const QColor& color, double fraction) {
  // In whole steps of 1/255, as the style sheets that painted these colours before had them.
  return QColor::fromRgba(withOpacity(color, fraction).rgba());
}

QColor inState(const TalvexTheme& theme, ColorRole role, ControlState state) {
  const QColor base = theme.color(role);
  switch (state) {
    // WhatsApp's light green needs the larger step to read as darker.
    case ControlState::hover: return base.darker(role == ColorRole::whatsApp ? 110 : 108);
    // darker() divides the HSV value by a hundredth of its argument: at 116 a value of 232 becomes
    // 200.
    case ControlState::pressed: return base.darker(116);
    case ControlState::disabled: return translucent(base, 0.6);
    case ControlState::normal:
    case ControlState::focus: break;
  }
  return base;
}

// Normal, focus and disabled get full transparency. TalvexStyle tests the result's alpha for zero
// to choose the plain surface or no panel at all.
QColor wash(const QColor& base, ControlState state, Wash strength) {
  const bool down = state == ControlState::pressed;
  if (state != ControlState::hover && !down) return Qt::transparent;
  switch (strength) {
    case Wash::subtle: return withOpacity(base, down ? 0.10 : 0.04);
    case Wash::bright: return translucent(base, down ? 40 / 255.0 : 20 / 255.0);
    case Wash::tint: return translucent(base, 0.10);
    case Wash::faint: return translucent(base, 0.08);
  }
  return Qt::transparent;
}

QColor pillFill(const TalvexTheme& theme, const QColor& tone) { return withOpacity(tone, theme.isDark ? 0.15 : 0.08); }

QColor pillBorder(const TalvexTheme& theme, const QColor& tone) {
  return withOpacity(tone, theme.isDark ? 0.35 : 0.25);
}

SwitchColours switchColours(const TalvexTheme& t, const QColor& accent, bool checked, bool enabled) {
  const QColor faint = withOpacity(t.disabled, 0.12);
  const QColor faded = withOpacity(t.disabled, 0.5);
  SwitchColours c;
  // Disabled wins over checked for the track. A disabled switch that is on has a faint track and
  // border with a surface-coloured thumb; one that is off keeps the faint track but has a faded
  // border and thumb.
  c.track = !enabled ? faint : checked ? accent : t.switchTrack;
  c.border = checked ? (enabled ? accent : faint) : (enabled ? t.muted : faded);
  c.thumb = checked ? (enabled ? QColor(Qt::white) : t.surface) : (enabled ? t.muted : faded);
  // Filled in whatever the focus, since no focus flag comes in.
  c.focusHalo = withOpacity(accent, 0.18);
  return c;
}

}  // namespace talvex::colour
