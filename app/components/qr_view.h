#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace talvex {

// A QR code of a text: byte mode, the smallest version 1..40, level L without boosting; square black
// modules on a transparent background inside a 10-pixel padding. A text too long for version 40 draws nothing.
class QrView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int areaSize = 200;
  static constexpr int padding = 10;

  explicit QrView(QWidget* parent = nullptr);
  void setText(const QString& text);

  [[nodiscard]] const QString& text() const { return text_; }
  // Modules per side; 0 when nothing is drawn.
  [[nodiscard]] int moduleCount() const { return size_; }
  [[nodiscard]] bool isDark(int x, int y) const { return modules_[static_cast<size_t>(y * size_ + x)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  int size_ = 0;
  std::vector<bool> modules_;
};

}  // namespace talvex
