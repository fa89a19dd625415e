#pragma once

#include <QString>

class QWidget;

namespace talvex {

// Puts plain text on the system clipboard exactly as given, line ends included. `owner` is a widget of the
// window that copies (Windows wants a window to own the clipboard).
void copyPlainText(const QString& text, QWidget* owner);

}  // namespace talvex
