#pragma once

#include <QWidget>

namespace talvex {

// The sidebar's daemon status box: black at 20 %, a 1-pixel rule border, radius 14.
class StatusBox : public QWidget {
 public:
  explicit StatusBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace talvex
