#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace talvex {

// One numbered instruction: a circle tinted with `color` holding the number, then the wrapping text.
class InstructionStep : public QWidget {
 public:
  InstructionStep(QString number, const QString& text, QColor color, QWidget* parent);
  [[nodiscard]] QLabel* text() const { return text_; }
  [[nodiscard]] const QString& number() const { return number_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString number_;
  QColor color_;
  QLabel* text_;
};

}  // namespace talvex
