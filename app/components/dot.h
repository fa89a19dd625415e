#pragma once

#include <QWidget>

#include "theme/talvex_theme.h"

namespace talvex {

// A filled circle of `size` pixels in a colour role, looked up in the theme in force when it paints.
class Dot : public QWidget {
 public:
  Dot(int size, ColorRole role, QWidget* parent);

  void setRole(ColorRole role);
  [[nodiscard]] ColorRole role() const { return role_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColorRole role_;
};

}  // namespace talvex
