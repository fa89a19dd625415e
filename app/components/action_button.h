#pragma once

#include <QLabel>
#include <QPushButton>
#include <optional>

#include "theme/talvex_theme.h"

namespace talvex {

class Spinner;

// The pages' push button, drawn from inputs: filled in a colour role (white content), outlined, or a bare icon
// button whose glyph takes the role's colour. While busy it shows a spinner instead of its icon and the busy
// text, and it cannot be pressed.
// The compact kinds are the cards' header buttons: the push button draws its own text and icon under a style
// sheet, which sets their text a little differently from the labelled kinds; they show no spinner.
class ActionButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { Filled, Outlined, Icon, CompactFilled, CompactOutlined };
  struct Inputs {
    QString icon;      // Material icon name
    QString text;      // empty for an icon button
    bool busy = false;
    bool enabled = true;
    QString busyText;  // empty: keep `text` while busy
    // Filled: the fill (brand when unset). Outlined and icon buttons: the glyph (brand and muted when unset).
    // Compact outlined: text, glyph and hover wash (ink text and a brand wash when unset).
    std::optional<ColorRole> role;
  };

  ActionButton(Kind kind, const Inputs& inputs, QWidget* parent = nullptr);
  void setInputs(const Inputs& inputs);

  [[nodiscard]] QString shownText() const { return text_ ? text_->text() : text(); }
  [[nodiscard]] bool showsSpinner() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 private:
  [[nodiscard]] bool compact() const { return kind_ == Kind::CompactFilled || kind_ == Kind::CompactOutlined; }
  [[nodiscard]] QColor contentColor() const;
  void setCompactInputs(const Inputs& inputs);

  Kind kind_;
  Inputs inputs_;
  // None of these for the compact kinds.
  QLabel* icon_ = nullptr;
  Spinner* spinner_ = nullptr;
  QLabel* text_ = nullptr;
  QString iconKey_;
};

}  // namespace talvex
