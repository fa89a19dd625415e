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
class ActionButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { Filled, Outlined, Icon };
  struct Inputs {
    QString icon;      // Material icon name
    QString text;      // empty for an icon button
    bool busy = false;
    bool enabled = true;
    QString busyText;  // empty: keep `text` while busy
    // Filled: the fill (brand when unset). Outlined and icon buttons: the glyph (brand and muted when unset).
    std::optional<ColorRole> role;
  };

  ActionButton(Kind kind, const Inputs& inputs, QWidget* parent = nullptr);
  void setInputs(const Inputs& inputs);

  [[nodiscard]] QString shownText() const { return text_->text(); }
  [[nodiscard]] bool showsSpinner() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  [[nodiscard]] QColor contentColor() const;

  Kind kind_;
  Inputs inputs_;
  QLabel* icon_;
  Spinner* spinner_;
  QLabel* text_;
  QString iconKey_;
};

}  // namespace talvex
