#pragma once

#include <QColor>
#include <QWidget>

#include "theme/talvex_theme.h"

namespace talvex {

// A box drawn as a rounded frame: a fill (its own, or a theme colour) and a 1-pixel border in a theme colour,
// read when painted so a theme change reaches it. The QR code's white box, the sidebar's daemon status box,
// the WhatsApp state box and the list of origins.
class FramedBox : public QWidget {
 public:
  FramedBox(int radius, QColor fill, QColor TalvexTheme::*border, QWidget* parent);
  FramedBox(int radius, QColor TalvexTheme::*fill, QColor TalvexTheme::*border, QWidget* parent);

  // A fill of its own from now on.
  void setFill(const QColor& fill);
  [[nodiscard]] QColor fill() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int radius_;
  QColor fill_;
  QColor TalvexTheme::*themeFill_ = nullptr;
  QColor TalvexTheme::*border_;
};

}  // namespace talvex
