#pragma once

#include <QPixmap>
#include <QWidget>

namespace talvex {

// The gradient brand tile with the logo, or the terminal icon when the logo cannot be loaded.
class LogoTile : public QWidget {
  Q_OBJECT
 public:
  explicit LogoTile(QWidget* parent = nullptr);
  [[nodiscard]] bool showsLogoImage() const { return !logo_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap logo_;
};

}  // namespace talvex
