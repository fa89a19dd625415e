#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace talvex {

// An accent icon on a rounded square tinted with the accent at 12 %.
class IconBadge : public QWidget {
  Q_OBJECT
 public:
  explicit IconBadge(QString icon, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
};

// A card's heading row: optional icon badge, the title with an optional subtitle under it taking the free
// width, then any trailing widgets. With a badge the title is 16 px, without one 15 px; both bold.
class CardHeading : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString icon;  // empty: no badge
    QString title;
    QString subtitle;  // empty: no subtitle line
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
