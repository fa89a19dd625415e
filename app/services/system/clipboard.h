#pragma once

#include <QString>

class QObject;

namespace talvex {

// Puts plain text on the system clipboard exactly as given, line ends included.
// Pages use Clipboard::instance(); the entry installs the platform's with setInstance().
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // `owner` is an object of the window that copies (Windows wants a window to own the clipboard).
  virtual void copyPlainText(const QString& text, QObject* owner) = 0;

  // The clipboard in force: the one installed last, else one that keeps nothing.
  static Clipboard& instance();
  // Not owned; nullptr restores the default.
  static void setInstance(Clipboard* clipboard);
};

}  // namespace talvex
