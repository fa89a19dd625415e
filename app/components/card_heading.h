#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace talvex {

class IconTile;

// A card's heading row: optional icon tile, the title with an optional subtitle under it taking the free
// width, then any trailing widgets. With a tile the title is 16 px, without one 15 px; both bold.
class CardHeading : public QWidget {
  Q_OBJECT
 public:
  explicit CardHeading(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);  // empty: no subtitle line
  void setIconName(const QString& icon);      // Material icon name; empty: no tile
  void setIconColor(const QColor& color);     // invalid: the theme's primary
  void addTrailing(QWidget* widget);
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] QLabel* subtitle() const { return subtitle_; }

 private:
  void showTile();

  QHBoxLayout* row_;
  QVBoxLayout* texts_;
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
  IconTile* tile_ = nullptr;
  QString icon_;
  QColor iconColor_;
};

}  // namespace talvex
