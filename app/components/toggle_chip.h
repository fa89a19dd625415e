#pragma once

#include <QLabel>
#include <QWidget>

namespace talvex {

class IconLabel;
class ToggleSwitch;

// An on/off tile, 210 wide: icon, label and a switch in one row. A tap anywhere on the tile or a flip of
// the switch asks for the other state by toggleRequested; the tile itself only ever shows its value.
class ToggleChip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 210;

  ToggleChip(const QString& label, const QString& icon, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setIconName(const QString& icon);  // Material icon name
  void setValue(bool value);
  [[nodiscard]] bool value() const { return value_; }

  [[nodiscard]] ToggleSwitch* toggle() const { return switch_; }
  [[nodiscard]] QLabel* label() const { return label_; }
  [[nodiscard]] QColor fillColor() const;
  [[nodiscard]] QColor borderColor() const;
  [[nodiscard]] QSize sizeHint() const override;

 signals:
  void toggleRequested(bool on);

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void render();
  void report(bool newValue);

  QString labelText_;
  QString iconName_;
  bool value_ = false;
  IconLabel* icon_;
  QLabel* label_;
  ToggleSwitch* switch_;
  bool pressed_ = false;
};

}  // namespace talvex
