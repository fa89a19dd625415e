#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

// A plain-text label in a text role, optionally in an ink of the theme.
QLabel* textLabel(const QString& text, TextRole role, QWidget* parent);
QLabel* textLabel(const QString& text, TextRole role, Ink ink, QWidget* parent);

// A label's text in an ink of the theme: kept as its ink role, which the style applies to its palette now and
// at every theme change.
void setTextColor(QWidget* label, Ink ink);
// A label's text in a fixed colour (the same by day and night), through its palette.
void setTextColor(QWidget* label, const QColor& color);

}  // namespace talvex
