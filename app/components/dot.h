#pragma once

#include <QColor>
#include <QWidget>

namespace talvex {

// A filled circle of `size` pixels in `color`.
class Dot : public QWidget {
 public:
  Dot(int size, QColor color, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

}  // namespace talvex
