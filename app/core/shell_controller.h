#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

#include "models/bridge_settings.h"
#include "models/service_status.h"
#include "models/settings_field.h"
#include "services/http/bridge_api_service.h"
#include "services/settings/settings_generations.h"
#include "services/system/windows_service_controller.h"

namespace talvex {

// The manager's state without any widget: the settings being edited, both services' statuses, the refresh
// timer, the busy flags and the selected page. Each is a property with a change signal that fires only when
// the value changed; the operator's actions are the methods below, connected to the widgets that start them.
class ShellController : public QObject {
  Q_OBJECT
  Q_PROPERTY(int selectedIndex READ selectedIndex WRITE _select NOTIFY selectedIndexChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
  Q_PROPERTY(bool isServiceBusy READ isServiceBusy NOTIFY isServiceBusyChanged)
  Q_PROPERTY(bool isBridgeOnline READ isBridgeOnline NOTIFY bridgeOnlineChanged)

 public:
  using ServiceActionFn = std::function<QCoro::Task<ServiceControlResult>()>;
  using SettleWait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
  // Asked before a save replaces a settings file that holds something else; true = replace.
  using ReplaceQuestion = std::function<bool(const SaveReplacement&)>;

  // Seams for tests; the defaults are the real services and a timer.
  struct Options {
    BridgeApiConfig api;
    SettleWait settle;  // empty: wait on a timer
  };

  static constexpr int refreshPeriodMs = 4000;
  static constexpr std::chrono::milliseconds startSettle{1500};
  static constexpr std::chrono::milliseconds stopSettle{600};
  static constexpr std::chrono::milliseconds restartSettle{1500};

  static QString savedText();
  static QString notSavedText();
  static QString undoneText();
  static QString notUndoneText();

  explicit ShellController(Options options = {}, QObject* parent = nullptr);
  ~ShellController() override;

  // The first probe at once, then one every period.
  void startRefreshing();

  [[nodiscard]] const BridgeSettings& settings() const { return _settings; }
  [[nodiscard]] const BridgeServiceStatus& bridgeStatus() const { return _bridgeStatus; }
  [[nodiscard]] const WhatsAppServiceStatus& whatsAppStatus() const { return _whatsAppStatus; }
  [[nodiscard]] bool isBridgeOnline() const { return _bridgeStatus.isOnline; }
  [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
  [[nodiscard]] bool isSaving() const { return _isSaving; }
  [[nodiscard]] bool isServiceBusy() const { return _isServiceBusy; }
  [[nodiscard]] BridgeApiService* apiService() const { return _apiService.get(); }
  [[nodiscard]] QTimer* statusTimer() const { return _statusTimer; }

  // The question a save asks the first time in a run it would replace different settings; without one the
  // save writes at once.
  void setReplaceQuestion(ReplaceQuestion question) { replaceQuestion_ = std::move(question); }
  // The last save replaced a different file, and that file can be put back.
  [[nodiscard]] bool canUndoSave() const { return !lastSave_.keptPath.isEmpty(); }
  [[nodiscard]] const SettingsSaveOutcome& lastSave() const { return lastSave_; }

  // The operator's actions. Each coroutine runs to its end when its task is dropped.
  QCoro::Task<void> _refreshAllStatus();
  QCoro::Task<void> _handleSave();
  QCoro::Task<void> _handleStart();
  QCoro::Task<void> _handleStop();
  QCoro::Task<void> _handleRestart();
  QCoro::Task<void> _runServiceAction(ServiceActionFn action, std::chrono::milliseconds settleDelay);
  // A probe's two answers, taken in as _refreshAllStatus takes them (also the tests' way to set statuses).
  void _applyProbe(BridgeServiceStatus bridge, WhatsAppServiceStatus whatsApp);
  void _select(int index);
  // Replaces the whole record (an edit is a changed copy): one settingsChanged per field that differs.
  void _changeSettings(BridgeSettings settings);
  // Puts back the file the last save replaced.
  void _undoSave();
  // Writes a kept generation back to the settings file it was kept from, keeping what it replaces.
  SettingsToolResult _restoreGeneration(const QString& settingsPath, const QString& generationPath);

 signals:
  // One per field whose value changed, after the whole new record is in place: a replacement that changes
  // several fields (a load, an undo) emits each of them, in the field table's order.
  void settingsChanged(talvex::SettingsField field);
  // Each with the status now in force, so a view connects its setter straight to it.
  void bridgeStatusChanged(const talvex::BridgeServiceStatus& status);
  void whatsAppStatusChanged(const talvex::WhatsAppServiceStatus& status);
  // Only when the bridge goes online or offline (a new latency is a status change, not this).
  void bridgeOnlineChanged(bool online);
  void selectedIndexChanged(int index);
  void isSavingChanged(bool saving);
  void isServiceBusyChanged(bool busy);
  // A save or a service action has ended: its message, and whether it worked.
  void actionFinished(const QString& message, bool success);
  // Follows actionFinished of a save that replaced a different file: it can be undone now.
  void saveUndoOffered();

 private:
  void setSaving(bool saving);
  void setServiceBusy(bool busy);

  Options options_;
  // Reset as the destructor begins; the coroutines' LifetimeGuard reads it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // State, in the order of the shell's state record.
  std::unique_ptr<BridgeApiService> _apiService;
  int _selectedIndex = 0;
  bool _isSaving = false;
  BridgeSettings _settings;
  BridgeServiceStatus _bridgeStatus;
  WhatsAppServiceStatus _whatsAppStatus;
  QTimer* _statusTimer = nullptr;
  bool _isServiceBusy = false;

  ReplaceQuestion replaceQuestion_;
  bool replaceConfirmed_ = false;  // the operator chose Replace in this run
  bool asking_ = false;
  SettingsSaveOutcome lastSave_;
};

}  // namespace talvex
