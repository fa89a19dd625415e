#pragma once

#include <QColor>
#include <QWidget>

namespace talvex {

// A horizontal 1-pixel rule in the theme's divider colour, or in `color` where one is given.
class Divider : public QWidget {
  Q_OBJECT
 public:
  explicit Divider(QWidget* parent = nullptr, QColor color = QColor());

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace talvex
