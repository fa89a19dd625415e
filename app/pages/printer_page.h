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
#include "services/http/bridge_api_service.h"

namespace talvex {

class ActionButton;
class InlineNotice;

// Receipt printer, driver engine, paper preset and geometry, and the test print.
// Edits go to the shell as changed copies; discovery and the test print go through the shell's client.
class PrinterPage : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    BridgeSettings settings;
    std::function<void(BridgeSettings)> onChanged;
    BridgeApiService* apiService = nullptr;
  };

  explicit PrinterPage(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

 private:
  QCoro::Task<> _loadPrinters();
  QCoro::Task<> _sendTestPrint();
  void _onPresetChanged(const QString& value);
  void _onNumberEdited(const QString& text, bool charsPerLine);

  void build();
  void render();
  void change(const BridgeSettingsChanges& changes);

  Inputs inputs_;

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
