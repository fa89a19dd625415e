#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "theme/talvex_theme.h"

namespace talvex {

// A colour as a style-sheet value, alpha included.
QString css(const QColor& c);

// `font` (a widget's own, which keeps the family the style sheet gives) in a text role's size and weight.
QFont inRole(QFont font, TextRole role);

// A plain-text label in a text role, optionally in its own colour.
QLabel* textLabel(const QString& text, TextRole role, QWidget* parent);
QLabel* textLabel(const QString& text, TextRole role, const QColor& color, QWidget* parent);

// A label's own sheet: its colour and a role's size and weight (a widget's own sheet wins over the
// application's, which gives every widget the theme's ink).
QString labelSheet(const QColor& color, TextRole role);

// Sets the label's colour through its own style sheet, only when it changes.
void setTextColor(QLabel* label, const QColor& color);

// Applies `sheet` only when it differs from the widget's own: an unchanged refresh neither re-parses nor
// repolishes the widget.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);

}  // namespace talvex
