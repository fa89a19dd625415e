#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>
#include <optional>

namespace talvex {

// One navigation entry: icon, label (its button text) and an optional status dot. Its selected look fades in and out
// over 200 ms with an ease-out curve; a tap emits clicked also when it is already selected.
class NavItem : public QAbstractButton {
  Q_OBJECT
 public:
  NavItem(const QString& icon, const QString& label, QWidget* parent = nullptr);
  void setIconName(const QString& icon);  // Material icon name
  void setLabel(const QString& label);
  void setSelected(bool selected);
  void setDotColor(const std::optional<QColor>& color);  // none: no dot

  [[nodiscard]] const QString& iconName() const { return icon_; }
  [[nodiscard]] QString label() const { return text(); }
  [[nodiscard]] bool isSelected() const { return selected_; }
  [[nodiscard]] const std::optional<QColor>& dotColor() const { return dotColor_; }
  [[nodiscard]] double selection() const { return selection_; }  // 0 = plain look, 1 = selected look
  [[nodiscard]] bool isAnimating() const { return anim_.state() == QAbstractAnimation::Running; }
  [[nodiscard]] const QVariantAnimation& animation() const { return anim_; }
  [[nodiscard]] QColor labelColor() const;
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QColor background() const;
  [[nodiscard]] QColor border() const;
  [[nodiscard]] QSize sizeHint() const override;

  static constexpr int animationMs = 200;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enter opens the focused entry as Space does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString icon_;
  std::optional<QColor> dotColor_;
  bool selected_ = false;
  double selection_ = 0.0;
  QVariantAnimation anim_;
};

}  // namespace talvex
