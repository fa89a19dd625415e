#pragma once

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <optional>

#include "components/icon.h"
#include "theme/talvex_theme.h"

namespace talvex {

class Spinner;

// The header's outlined frame, for its buttons and the theme switch: surface, outline, and a wash under the
// mouse or a press.
void paintOutlinedFrame(QPainter& p, const QRect& rect, const TalvexTheme& t, bool hovered, bool down);

// The pages' push button, drawn from inputs: filled in a colour role (white content), outlined, or a bare icon
// button whose glyph takes the role's colour. While busy it shows a spinner instead of its icon and the busy
// text, and it cannot be pressed. The style draws the box by the button's "talvexRole" and "talvexTone".
// The compact kinds are the cards' header buttons: the style draws the push button's own text and icon too,
// which sets their text a little differently from the labelled kinds; they show no spinner.
// The header kinds are painted: outlined with the glyph in its role (ink when unset) before a strong label, or
// filled with the spinner in the glyph's place while busy; they are focused by tab only.
class ActionButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { Filled, Outlined, Icon, CompactFilled, CompactOutlined, HeaderFilled, HeaderOutlined };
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
  // The header kinds' glyph and label colours, and the spinner of the busy kinds.
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QColor labelColor() const;
  [[nodiscard]] Spinner* spinner() const { return spinner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  [[nodiscard]] bool hitButton(const QPoint& pos) const override;

 private:
  [[nodiscard]] bool painted() const { return kind_ == Kind::HeaderFilled || kind_ == Kind::HeaderOutlined; }
  [[nodiscard]] const TalvexTheme& theme() const;
  // Pressable by its inputs, whatever its parents' state.
  [[nodiscard]] bool offered() const { return inputs_.enabled && !inputs_.busy; }
  [[nodiscard]] bool compact() const { return kind_ == Kind::CompactFilled || kind_ == Kind::CompactOutlined; }
  [[nodiscard]] IconTint contentTint() const;
  // The busy text while busy (when there is one), the text otherwise.
  [[nodiscard]] QString shown() const { return inputs_.busy && !inputs_.busyText.isEmpty() ? inputs_.busyText : inputs_.text; }
  void applyCompactInputs();

  Kind kind_;
  Inputs inputs_;
  // Only the spinner for the header's filled kind; none for the other compact and header kinds.
  IconLabel* icon_ = nullptr;
  Spinner* spinner_ = nullptr;
  QLabel* text_ = nullptr;
  QString iconKey_;
};

}  // namespace talvex
