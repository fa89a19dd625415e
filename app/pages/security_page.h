#pragma once

#include <QWidget>
#include <functional>

#include "models/bridge_settings.h"
#include "models/settings_field.h"
#include "services/browser/browser_access_service.h"

class QLineEdit;
class QVBoxLayout;

namespace talvex {

class FramedBox;

class ActionButton;
class BrowserAccessCard;
class ShellController;

// Browser origins allowed to call the bridge, and the terminal registration key.
class SecurityPage : public QWidget {
  Q_OBJECT
 public:
  explicit SecurityPage(ShellController& controller, QWidget* parent = nullptr);
  // `browserAccess`: the browsers' policies; null: the system's (tests give a fake).
  SecurityPage(ShellController& controller, std::shared_ptr<BrowserAccessService> browserAccess,
               QWidget* parent = nullptr);
  // Every part set from the controller and the page's own state: the first render, and a test's.
  void renderAll();

  void _addOrigin();
  void _removeOrigin(const QString& origin);

  // The add field's example text: a branch of the web POS's own domain and a local dev server.
  static QString originHint();

 private:
  void showField(SettingsField field);
  void renderOrigins();
  void rebuildOriginRows();
  void emitChanged(const BridgeSettings& settings);

  ShellController& controller_;
  std::shared_ptr<BrowserAccessService> browserAccess_;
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
