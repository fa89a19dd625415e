#pragma once

#include "services/system/clipboard.h"

namespace talvex {

// The platform's clipboard: on Windows the Unicode text set directly, so LF line ends stay LF.
class SystemClipboard final : public Clipboard {
 public:
  void copyPlainText(const QString& text, QObject* owner) override;
};

}  // namespace talvex
