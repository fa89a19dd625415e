#pragma once

#include <QWidget>
#include <functional>

#include "models/bridge_settings.h"
#include "services/browser/browser_access_service.h"

class QLineEdit;
class QVBoxLayout;

namespace talvex {

class FramedBox;

class ActionButton;
class BrowserAccessCard;

// Browser origins allowed to call the bridge, and the terminal registration key.
class SecurityPage : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    BridgeSettings settings = BridgeSettings();
    std::function<void(BridgeSettings)> onChanged;
    // The browsers' policies; null: the system's (tests give a fake). Kept across re-renders.
    std::shared_ptr<BrowserAccessService> browserAccess;
  };

  explicit SecurityPage(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  void _addOrigin();
  void _removeOrigin(const QString& origin);

  // The add field's example text: a branch of the web POS's own domain and a local dev server.
  static QString originHint();

 private:
  void render();
  void rebuildOriginRows();
  void emitChanged(const BridgeSettings& settings);

  Inputs inputs_;
  QLineEdit* _originController;
  QLineEdit* keyField_;
  ActionButton* addButton_;
  FramedBox* originList_;
  BrowserAccessCard* browserAccessCard_;
  QVBoxLayout* originRows_;
  QStringList shownSystem_;
  QStringList shownExtra_;
  bool rowsBuilt_ = false;
};

}  // namespace talvex
