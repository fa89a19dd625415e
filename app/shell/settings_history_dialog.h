#pragma once

#include <QDialog>
#include <vector>

#include "services/settings/settings_generations.h"

class QLabel;
class QListWidget;

namespace talvex {

class ActionButton;
class ShellController;

// The kept earlier settings files in one place: when each was kept, what differs from the saved file, and
// "Restore" to put the chosen one back (which keeps the file it replaces in turn).
class SettingsHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  SettingsHistoryDialog(ShellController& controller, QWidget* parent);

  [[nodiscard]] QListWidget* list() const { return list_; }
  [[nodiscard]] QLabel* differencesLabel() const { return differences_; }
  [[nodiscard]] QLabel* resultLabel() const { return result_; }
  [[nodiscard]] ActionButton* restoreButton() const { return restore_; }
  [[nodiscard]] const QString& settingsPath() const { return settingsPath_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void reload();
  void showDifferences();
  void restoreChosen();

  ShellController& controller_;
  QString settingsPath_;
  std::vector<SettingsGeneration> generations_;
  QListWidget* list_;
  QLabel* differences_;
  QLabel* result_;
  ActionButton* restore_;
};

}  // namespace talvex
