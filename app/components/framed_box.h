#pragma once

#include <QColor>
#include <QWidget>

#include "theme/talvex_theme.h"

namespace talvex {

// A box drawn as a rounded frame: a fill of its own and a 1-pixel border in a theme colour, read when painted
// so a theme change reaches it. The QR code's white box and the sidebar's daemon status box.
class FramedBox : public QWidget {
 public:
  FramedBox(int radius, QColor fill, QColor TalvexTheme::*border, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int radius_;
  QColor fill_;
  QColor TalvexTheme::*border_;
};

}  // namespace talvex
