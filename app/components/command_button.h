#pragma once

#include <QPushButton>
#include <optional>

#include "theme/talvex_theme.h"

namespace talvex {

// A push button for one command: its glyph, label, busy label, colour role and whether it is offered. While
// busy it shows the busy label (when there is one) and cannot be pressed. How these look is the kind's:
// ActionButton on the pages and dialogs, HeaderButton in the header. A setter given the value already shown
// does nothing.
class CommandButton : public QPushButton {
  Q_OBJECT
 public:
  void setIconName(const QString& icon);  // Material icon name; empty for none
  void setLabel(const QString& label);    // empty for an icon button
  void setBusy(bool busy);
  void setBusyLabel(const QString& label);  // empty: keep the label while busy
  // Whether the command may be taken now (busy aside); the widget's enabled state follows.
  void setAvailable(bool available);
  void setColorRole(std::optional<ColorRole> role);

  [[nodiscard]] const QString& iconName() const { return icon_; }
  [[nodiscard]] const QString& label() const { return label_; }
  [[nodiscard]] bool isBusy() const { return busy_; }
  [[nodiscard]] const QString& busyLabel() const { return busyLabel_; }
  [[nodiscard]] bool isAvailable() const { return available_; }
  [[nodiscard]] std::optional<ColorRole> colorRole() const { return role_; }

 protected:
  CommandButton(const QString& icon, const QString& label, QWidget* parent);

  // Pressable by its own state, whatever its parents' state.
  [[nodiscard]] bool offered() const { return available_ && !busy_; }
  // The busy label while busy (when there is one), the label otherwise.
  [[nodiscard]] QString shown() const { return busy_ && !busyLabel_.isEmpty() ? busyLabel_ : label_; }
  // Shows the state after a change; the kinds call it once at the end of their constructor.
  virtual void refresh() = 0;

 private:
  QString icon_;
  QString label_;
  bool busy_ = false;
  QString busyLabel_;
  bool available_ = true;
  std::optional<ColorRole> role_;
};

}  // namespace talvex
