#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace talvex {

// A rounded square tinted with the icon's colour at 12 %, holding the icon centred in that colour.
class IconTile : public QWidget {
 public:
  IconTile(int box, int iconSize, QWidget* parent);
  void set(const QString& icon, const QColor& color);

  [[nodiscard]] const QString& icon() const { return icon_; }
  [[nodiscard]] const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int iconSize_;
  QString icon_;
  QColor color_;
};

}  // namespace talvex
