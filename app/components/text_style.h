#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace talvex {

// A colour as a style-sheet value, alpha included.
QString css(const QColor& c);

// A label in the app font at `px` pixels and `weight` (100-900).
QLabel* textLabel(const QString& text, int px, int weight, QWidget* parent);
QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent);

// Sets the label's colour through its own style sheet, only when it changes.
void setTextColor(QLabel* label, const QColor& color);

// Applies `sheet` only when it differs from the widget's own: an unchanged refresh neither re-parses nor
// repolishes the widget.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);

}  // namespace talvex
