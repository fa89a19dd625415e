#pragma once

#include <QLabel>

#include "components/command_button.h"
#include "components/icon.h"

namespace talvex {

class Spinner;

// The pages' push button: filled in a colour role (white content), outlined, or a bare icon button whose
// glyph takes the role's colour. While busy it shows a spinner instead of its icon and the busy label. The
// style draws the box by the button's "talvexRole" and "talvexTone".
// The compact kinds are the cards' header buttons: the style draws the push button's own text and icon too,
// which sets their text a little differently from the labelled kinds; they show no spinner.
// The colour role: Filled, the fill (brand when unset). Outlined and icon buttons, the glyph (brand and muted
// when unset). Compact outlined: text, glyph and hover wash (ink text and a brand wash when unset).
class ActionButton : public CommandButton {
  Q_OBJECT
 public:
  enum class Kind { Filled, Outlined, Icon, CompactFilled, CompactOutlined };

  explicit ActionButton(Kind kind, QWidget* parent = nullptr) : ActionButton(kind, {}, {}, parent) {}
  ActionButton(Kind kind, const QString& icon, const QString& label, QWidget* parent = nullptr);

  [[nodiscard]] QString shownText() const { return text_ ? text_->text() : text(); }
  [[nodiscard]] bool showsSpinner() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void refresh() override;
  // Its glyph is drawn in the theme's colours: a new theme draws it anew.
  void changeEvent(QEvent* event) override;

 private:
  [[nodiscard]] bool compact() const { return kind_ == Kind::CompactFilled || kind_ == Kind::CompactOutlined; }
  [[nodiscard]] IconTint contentTint() const;
  // The glyph (and the label's ink) in the theme's colours.
  void tint();

  Kind kind_;
  // None for the compact kinds.
  IconLabel* icon_ = nullptr;
  Spinner* spinner_ = nullptr;
  QLabel* text_ = nullptr;
  QString iconKey_;
};

}  // namespace talvex
