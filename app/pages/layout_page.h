#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QList>
#include <QWidget>
#include <functional>

#include "components/dropdown.h"
#include "models/bridge_settings.h"
#include "models/settings_field.h"

namespace talvex {

class ShellController;
class ToggleChip;

// What prints on a customer receipt: header identity, line items and staff, discounts and the footer note.
// Holds no state of its own: each widget shows its field of the controller's settings.
class LayoutPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* previewUrl = "http://127.0.0.1:17890/preview/receipt";

  explicit LayoutPage(ShellController& controller, QWidget* parent = nullptr);
  // Every part set from the controller and the page's own state: the first render, and a test's.
  void renderAll();

 private:
  // One switch: its tile text, icon and the settings field it is bound to.
  struct Switch {
    const char* objectName;
    QString label;
    QString icon;
    SettingsField key;
    bool BridgeSettings::*field;
    std::optional<bool> BridgeSettingsChanges::*change;
  };
  static const QList<Switch>& switches();

  static QCoro::Task<> _openPreview();
  void build();
  void showField(SettingsField field);
  void renderChip(int i);
  void change(const BridgeSettingsChanges& changes);

  ShellController& controller_;
  QList<ToggleChip*> chips_;
  Dropdown* discountDropdown_ = nullptr;
  QLineEdit* footerField_ = nullptr;
};

}  // namespace talvex
