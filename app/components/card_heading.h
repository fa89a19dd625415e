#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace talvex {

// A card's heading row: optional icon tile, the title with an optional subtitle under it taking the free
// width, then any trailing widgets. With a tile the title is 16 px, without one 15 px; both bold.
class CardHeading : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString icon;  // empty: no tile
    QString title;
    QString subtitle;  // empty: no subtitle line
    QColor iconColor;  // invalid: the theme's primary
  };
  explicit CardHeading(const Inputs& inputs, QWidget* parent = nullptr);
  void addTrailing(QWidget* widget);
  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] QLabel* subtitle() const { return subtitle_; }

 private:
  QHBoxLayout* row_;
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
};

}  // namespace talvex
