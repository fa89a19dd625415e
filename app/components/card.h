#pragma once

#include <QWidget>

namespace talvex {

// The theme's card: surface colour, radius 16, 1-pixel border, no elevation. Holds any layout.
class Card : public QWidget {
  Q_OBJECT
 public:
  explicit Card(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace talvex
