#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace talvex {

// A Material "round" icon rendered from its SVG and tinted; cached per name, colour, size and scale.
// An unknown name gives a null pixmap.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon themedIcon(const QString& name, const QColor& color, int size);

}  // namespace talvex
