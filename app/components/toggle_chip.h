#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

namespace talvex {

class IconLabel;
class ToggleSwitch;

// An on/off tile, 210 wide: icon, label and a switch in one row. A tap anywhere on the tile or a flip of
// the switch reports the new state through onChanged; the tile itself only ever shows `value`.
class ToggleChip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 210;

  struct Inputs {
    QString label;
    QString icon;  // Material icon name
    bool value = false;
    std::function<void(bool)> onChanged;
  };

  explicit ToggleChip(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] ToggleSwitch* toggle() const { return switch_; }
  [[nodiscard]] QLabel* label() const { return label_; }
  [[nodiscard]] QColor fillColor() const;
  [[nodiscard]] QColor borderColor() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void render();
  void report(bool newValue);

  Inputs inputs_;
  IconLabel* icon_;
  QLabel* label_;
  ToggleSwitch* switch_;
  bool pressed_ = false;
};

}  // namespace talvex
