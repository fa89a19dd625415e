#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace talvex {

// A small continuously spinning progress ring. Runs only while visible.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QColor color, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  [[nodiscard]] bool isSpinning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor color_;
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace talvex
