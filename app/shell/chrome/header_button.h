#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainter>

#include "components/command_button.h"
#include "theme/talvex_theme.h"

namespace talvex {

class Spinner;

// The header's outlined frame, for its buttons and the theme switch: surface, outline, and a wash under the
// mouse or a press.
void paintOutlinedFrame(QPainter& p, const QRect& rect, const TalvexTheme& t, bool hovered, bool down);

// The header's painted command: outlined, with the glyph in its colour role (ink when unset) before a strong
// label; or filled in its role (brand when unset) with white content and, while busy, the spinner in the
// glyph's place. Focused by tab only.
class HeaderButton : public CommandButton {
  Q_OBJECT
 public:
  enum class Kind { Filled, Outlined };

  HeaderButton(Kind kind, const QString& icon, const QString& label, QWidget* parent = nullptr);

  [[nodiscard]] QString shownText() const { return text(); }
  [[nodiscard]] bool showsSpinner() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QColor labelColor() const;
  // The filled kind's spinner; none for the outlined kind.
  [[nodiscard]] Spinner* spinner() const { return spinner_; }

 protected:
  void refresh() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  [[nodiscard]] bool hitButton(const QPoint& pos) const override;

 private:
  Kind kind_;
  Spinner* spinner_ = nullptr;
};

// An icon command in the outlined frame, named by its tooltip ("Saved Settings History").
class HeaderIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  HeaderIconButton(const QString& icon, const QString& name, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
};

// The day/night switch: an icon button in the outlined frame; its tooltip names the theme it switches to.
// It shows the theme in force and follows a theme change by itself.
class ThemeSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ThemeSwitch(QWidget* parent = nullptr);

  [[nodiscard]] QString iconName() const;
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void nameTheThemeToCome();
};

}  // namespace talvex
