#pragma once

#include <QDialog>
#include <functional>

#include "services/settings/settings_generations.h"

class QLabel;
class QPushButton;

namespace talvex {

class ActionButton;

// Asked before the first save of a run replaces a settings file that holds other settings: what changes,
// key by key, that the manager starts from its defaults, and that the replaced file is kept. Only "Replace"
// accepts (Enter); "Cancel", Escape and closing reject.
class ReplaceSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  ReplaceSettingsDialog(const SaveReplacement& replaced, QWidget* parent);

  // Asks on `parent`: true = "Replace".
  static bool ask(const SaveReplacement& replaced, QWidget* parent);
  // Test hook: the next question is built and handed to `answer` instead of being shown modally; its result
  // is the operator's answer. Cleared once used.
  static void setNextAnswer(std::function<bool(ReplaceSettingsDialog&)> answer);

  [[nodiscard]] QLabel* changesLabel() const { return changes_; }
  [[nodiscard]] QLabel* textLabel() const { return text_; }
  [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
  [[nodiscard]] ActionButton* replaceButton() const { return replace_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* text_;
  QLabel* changes_;
  QPushButton* cancel_;
  ActionButton* replace_;
};

}  // namespace talvex
