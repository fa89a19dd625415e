#pragma once

#include <QLabel>
#include <QWidget>

namespace talvex {

// A form field: its label (13 px, semi-bold) above the control, 8 apart. Owns the control; the control
// takes the label as its accessible name unless it already has one.
class LabelledField : public QWidget {
  Q_OBJECT
 public:
  LabelledField(const QString& label, QWidget* control, QWidget* parent = nullptr);
  [[nodiscard]] QLabel* label() const { return label_; }
  [[nodiscard]] QWidget* control() const { return control_; }

 private:
  QLabel* label_;
  QWidget* control_;
};

}  // namespace talvex
