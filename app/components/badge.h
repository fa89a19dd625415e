#pragma once

#include <QColor>
#include <QLabel>

#include "theme/talvex_theme.h"

namespace talvex {

// A small rounded tag: its text in a colour on a fill, with an optional 1-pixel border, painted by itself.
// `padding` is the room around the text, inside the border.
class Badge : public QLabel {
  Q_OBJECT
 public:
  Badge(TextRole role, QSize padding, QWidget* parent);

  // The text, fill and border colours (an invalid border: none). Status colours, the same by day and night.
  void setColors(const QColor& text, const QColor& fill, const QColor& border = {});
  // A tone's badge: the tone's text on its tint, in its border.
  void setTone(const QColor& tone);

  [[nodiscard]] QColor fill() const { return fill_; }
  [[nodiscard]] QColor border() const { return border_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int indentRoom() const;

  QSize padding_;
  QColor fill_;
  QColor border_;
};

}  // namespace talvex
