#pragma once

#include <QWidget>

namespace talvex {

// A horizontal 1-pixel rule in the theme's divider colour.
class Divider : public QWidget {
  Q_OBJECT
 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace talvex
