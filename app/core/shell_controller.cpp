#include "core/shell_controller.h"

#include <QCoro/QCoroTimer>
#include <exception>
#include <utility>

#include "services/async/detached_task.h"
#include "services/async/lifetime_guard.h"

namespace talvex {

namespace {

using detached::start;

QCoro::Task<void> timerSettle(std::chrono::milliseconds delay) { co_await QCoro::sleepFor(delay); }

}  // namespace

QString ShellController::savedText() {
  return QStringLiteral("✅ Settings saved successfully to application configuration!");
}

QString ShellController::notSavedText() {
  return QStringLiteral("⚠️ Settings updated in memory; permissions required to persist file.");
}

QString ShellController::undoneText() {
  return QStringLiteral("✅ The settings file is back as it was before the last save.");
}

QString ShellController::notUndoneText() {
  return QStringLiteral("⚠️ The settings file could not be put back; nothing was changed.");
}

ShellController::ShellController(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("shellController"));
  if (!options_.settle) options_.settle = timerSettle;
  // Created eagerly: it exists before the first probe and is the same object for the controller's life.
  _apiService = std::make_unique<BridgeApiService>(options_.api);
  _statusTimer = new QTimer(this);
  _statusTimer->setObjectName(QStringLiteral("statusTimer"));
  _statusTimer->setInterval(refreshPeriodMs);
  _statusTimer->setTimerType(Qt::PreciseTimer);
  connect(_statusTimer, &QTimer::timeout, this, [this] { start(_refreshAllStatus()); });
}

ShellController::~ShellController() {
  alive_.reset();  // from here on, work in flight applies nothing
  _statusTimer->stop();
  _apiService.reset();
}

void ShellController::startRefreshing() {
  // The first probe starts at once; the timer's first tick follows one period later.
  start(_refreshAllStatus());
  _statusTimer->start();
}

void ShellController::_select(int index) {
  if (index == _selectedIndex) return;
  _selectedIndex = index;
  emit selectedIndexChanged(index);
}

void ShellController::_changeSettings(BridgeSettings settings) {
  const QList<SettingsField> changed = changedFields(_settings, settings);
  _settings = std::move(settings);
  for (SettingsField field : changed) emit settingsChanged(field);
}

void ShellController::setSaving(bool saving) {
  if (saving == _isSaving) return;
  _isSaving = saving;
  emit isSavingChanged(saving);
}

void ShellController::setServiceBusy(bool busy) {
  if (busy == _isServiceBusy) return;
  _isServiceBusy = busy;
  emit isServiceBusyChanged(busy);
}

QCoro::Task<void> ShellController::_refreshAllStatus() {
  const LifetimeGuard guard(alive_);
  BridgeApiService* api = _apiService.get();
  // One probe after the other, never side by side.
  BridgeServiceStatus bridge = co_await api->checkBridgeHealth();
  if (guard.gone()) co_return;  // the client went with the controller
  WhatsAppServiceStatus whatsApp = co_await api->checkWhatsAppStatus();
  if (guard.gone()) co_return;
  _applyProbe(std::move(bridge), std::move(whatsApp));
}

void ShellController::_applyProbe(BridgeServiceStatus bridge, WhatsAppServiceStatus whatsApp) {
  const bool bridgeChanged = !(bridge == _bridgeStatus);
  const bool whatsAppChanged = !(whatsApp == _whatsAppStatus);
  const bool onlineChanged = bridge.isOnline != _bridgeStatus.isOnline;
  _bridgeStatus = std::move(bridge);
  _whatsAppStatus = std::move(whatsApp);
  // Adopted in place, not an edit; "None" counts as a name like any other.
  const bool adopt = _bridgeStatus.isOnline && !_bridgeStatus.defaultPrinter.isEmpty() &&
                     _settings.printerName.isEmpty();
  if (adopt) _settings.printerName = _bridgeStatus.defaultPrinter;
  if (bridgeChanged) emit bridgeStatusChanged(_bridgeStatus);
  if (onlineChanged) emit bridgeOnlineChanged(_bridgeStatus.isOnline);
  if (whatsAppChanged) emit whatsAppStatusChanged(_whatsAppStatus);
  if (adopt) emit settingsChanged(SettingsField::printerName);
}

QCoro::Task<void> ShellController::_handleSave() {
  if (_isSaving || asking_) co_return;  // Ctrl+S during a save, or a second press behind the question
  const LifetimeGuard guard(alive_);
  const BridgeSettings settings = _settings;
  if (!replaceConfirmed_ && replaceQuestion_) {
    // Read only to tell the operator what would be replaced; nothing of it reaches the settings.
    const SaveReplacement replaced =
        describeSaveReplacement(_apiService->settingsFileCandidates(), settingsDocument(settings));
    if (replaced.replacesSomethingElse()) {
      asking_ = true;
      const ReplaceQuestion question = replaceQuestion_;
      const bool replace = question(replaced);
      if (guard.gone()) co_return;
      asking_ = false;
      if (!replace) co_return;  // nothing written, no notice
      replaceConfirmed_ = true;
    }
  }
  setSaving(true);
  const SettingsSaveOutcome saved = co_await _apiService->saveLocalSettingsReporting(settings);
  if (guard.gone()) co_return;
  setSaving(false);
  lastSave_ = saved;
  // The file holds this run's settings now: later saves of the run replace nothing of another day.
  if (saved.written) replaceConfirmed_ = true;
  emit actionFinished(saved.written ? savedText() : notSavedText(), saved.written);
  if (canUndoSave()) emit saveUndoOffered();
}

void ShellController::_undoSave() {
  if (!canUndoSave() || _isSaving) return;
  const SettingsSaveOutcome undone = std::exchange(lastSave_, {});
  const SettingsToolResult result = restoreGeneration(undone.path, undone.keptPath);
  // The file holds other settings again, so the next save asks again.
  if (result.ok) replaceConfirmed_ = false;
  emit actionFinished(result.ok ? undoneText() : notUndoneText(), result.ok);
}

SettingsToolResult ShellController::_restoreGeneration(const QString& settingsPath, const QString& generationPath) {
  SettingsToolResult result = restoreGeneration(settingsPath, generationPath);
  if (result.ok) {
    replaceConfirmed_ = false;
    lastSave_ = {};
  }
  return result;
}

QCoro::Task<void> ShellController::_handleStart() {
  BridgeApiService* api = _apiService.get();
  co_await _runServiceAction([api] { return api->startAllServices(); }, startSettle);
}

QCoro::Task<void> ShellController::_handleStop() {
  BridgeApiService* api = _apiService.get();
  co_await _runServiceAction([api] { return api->stopAllServices(); }, stopSettle);
}

QCoro::Task<void> ShellController::_handleRestart() {
  BridgeApiService* api = _apiService.get();
  co_await _runServiceAction([api] { return api->restartAllServices(); }, restartSettle);
}

QCoro::Task<void> ShellController::_runServiceAction(ServiceActionFn action, std::chrono::milliseconds settleDelay) {
  if (_isServiceBusy) co_return;  // dropped without a notice
  const LifetimeGuard guard(alive_);
  setServiceBusy(true);

  ServiceControlResult result;
  try {
    result = co_await action();
  } catch (const std::exception& e) {
    result = ServiceControlResult{false, QString::fromUtf8(e.what())};
  } catch (...) {
    result = ServiceControlResult{false, QStringLiteral("Unknown error")};
  }
  if (guard.gone()) co_return;

  if (result.success) {
    // Gives the services time to change state before they are probed.
    SettleWait settle = options_.settle;
    co_await settle(settleDelay);
    if (guard.gone()) co_return;
  }
  co_await _refreshAllStatus();
  if (guard.gone()) co_return;

  setServiceBusy(false);
  emit actionFinished(result.message, result.success);
}

}  // namespace talvex
