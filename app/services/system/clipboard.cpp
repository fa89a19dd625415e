#include "services/system/clipboard.h"

namespace talvex {

namespace {

// In force until the entry installs the platform's clipboard.
class NoClipboard final : public Clipboard {
 public:
  void copyPlainText(const QString&, QObject*) override {}
};

Clipboard*& installed() {
  static Clipboard* clipboard = nullptr;
  return clipboard;
}

}  // namespace

Clipboard& Clipboard::instance() {
  static NoClipboard fallback;
  return installed() ? *installed() : fallback;
}

void Clipboard::setInstance(Clipboard* clipboard) { installed() = clipboard; }

}  // namespace talvex
