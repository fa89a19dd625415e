#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QList>
#include <QWidget>
#include <functional>

#include "components/dropdown.h"
#include "models/bridge_settings.h"

namespace talvex {

class ToggleChip;

// What prints on a customer receipt: header identity, line items and staff, discounts and the footer note.
// Holds no state of its own: every render shows the settings it was given.
class LayoutPage : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    BridgeSettings settings;
    std::function<void(BridgeSettings)> onChanged;
  };

  static constexpr const char* previewUrl = "http://127.0.0.1:17890/preview/receipt";

  explicit LayoutPage(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);


 private:
  // One switch: its tile text, icon and the settings field it is bound to.
  struct Switch {
    const char* objectName;
    QString label;
    QString icon;
    bool BridgeSettings::* field;
    std::optional<bool> BridgeSettingsChanges::* change;
  };
  static const QList<Switch>& switches();

  static QCoro::Task<> _openPreview();
  void build();
  void render();
  void change(const BridgeSettingsChanges& changes);

  Inputs inputs_;
  QList<ToggleChip*> chips_;
  Dropdown* discountDropdown_ = nullptr;
  QLineEdit* footerField_ = nullptr;
};

}  // namespace talvex
