#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "components/dropdown.h"
#include "models/bridge_settings.h"
#include "models/settings_field.h"

namespace talvex {

class ActionButton;
class InlineNotice;
class ShellController;

// Receipt printer, driver engine, paper preset and geometry, and the test print.
// Edits go to the controller as changed copies; discovery and the test print go through its client.
class PrinterPage : public QWidget {
  Q_OBJECT
 public:
  explicit PrinterPage(ShellController& controller, QWidget* parent = nullptr);
  // Every part set from the controller and the page's own state: the first render, and a test's.
  void renderAll();

 private:
  QCoro::Task<> _loadPrinters();
  QCoro::Task<> _sendTestPrint();
  void _onPresetChanged(const QString& value);
  void _onNumberEdited(const QString& text, bool charsPerLine);

  void build();
  void showField(SettingsField field);
  void renderRefresh();
  void renderPrinters();
  void renderTest();
  void change(const BridgeSettingsChanges& changes);

  ShellController& controller_;

  // The page's own state: lives exactly as long as the page.
  QStringList _printers;
  bool _isLoadingPrinters = false;
  bool _isPrinting = false;
  std::optional<QString> _testResult;

  ActionButton* refreshButton_ = nullptr;
  Dropdown* printerDropdown_ = nullptr;
  Dropdown* driverDropdown_ = nullptr;
  Dropdown* presetDropdown_ = nullptr;
  QLineEdit* charsPerLineField_ = nullptr;
  QLineEdit* widthDotsField_ = nullptr;
  InlineNotice* testNotice_ = nullptr;
  ActionButton* printButton_ = nullptr;
};

}  // namespace talvex
