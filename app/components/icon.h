#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace talvex {

struct TalvexTheme;

// A Material "round" icon rendered from its SVG and tinted. The latest renders (name, colour, size, scale) are
// kept, up to iconCacheLimit; an unknown name gives a null pixmap.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// The colour a glyph takes on a widget: its own while the widget is enabled, the theme's disabled colour
// otherwise. Every widget tints by state through here.
QColor iconColor(const QColor& color, bool enabled, const TalvexTheme& theme);
QColor iconColor(const QColor& color, bool enabled);  // in the theme in force

// An icon for Qt's own buttons, at 1x and 2x: `color` while enabled, the theme's disabled colour when not.
QIcon themedIcon(const QString& name, const QColor& color, int size);

inline constexpr int iconCacheLimit = 256;
// How many renders the cache holds now (for tests).
int iconCacheCount();

}  // namespace talvex
