#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "models/bridge_settings.h"
#include "models/service_status.h"
#include "services/bridge_api_service.h"
#include "services/windows_service_controller.h"

class QVBoxLayout;

namespace talvex {

class HeaderBar;
class Sidebar;
class ShellNotice;
struct PageValues;

// The one full screen: owns the settings, the client, both statuses and the periodic refresh, and
// rebuilds the sidebar, the header bar and the active page from that state after every change.
class MainShell : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::function<void()> onToggleTheme;
    bool isDark = false;
  };

  using ServiceActionFn = std::function<QCoro::Task<ServiceControlResult>()>;
  using SettleWait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

  // Seams for tests; the defaults are the real services and a timer.
  struct Options {
    BridgeApiConfig api;
    SettleWait settle;  // empty: wait on a timer
  };

  struct PageEntry {
    QString title;
    QString subtitle;
  };
  static constexpr int pageCount = 5;
  static const std::array<PageEntry, pageCount>& pageTable();

  static constexpr int refreshPeriodMs = 4000;
  static constexpr std::chrono::milliseconds startSettle{1500};
  static constexpr std::chrono::milliseconds stopSettle{600};
  static constexpr std::chrono::milliseconds restartSettle{1500};

  static QString savedText();
  static QString notSavedText();

  explicit MainShell(Inputs inputs, QWidget* parent = nullptr);
  MainShell(Inputs inputs, QWidget* parent, Options options);
  ~MainShell() override;
  void setInputs(Inputs inputs);

  // Read-only views of the state.
  [[nodiscard]] const BridgeSettings& settings() const { return _settings; }
  [[nodiscard]] const BridgeServiceStatus& bridgeStatus() const { return _bridgeStatus; }
  [[nodiscard]] const WhatsAppServiceStatus& whatsAppStatus() const { return _whatsAppStatus; }
  [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
  [[nodiscard]] bool isSaving() const { return _isSaving; }
  [[nodiscard]] bool isServiceBusy() const { return _isServiceBusy; }
  [[nodiscard]] BridgeApiService* apiService() const { return _apiService.get(); }
  [[nodiscard]] QTimer* statusTimer() const { return _statusTimer; }
  [[nodiscard]] Sidebar* sidebar() const { return sidebar_; }
  [[nodiscard]] HeaderBar* headerBar() const { return header_; }
  [[nodiscard]] QWidget* activePage() const { return page_; }
  [[nodiscard]] ShellNotice* notice() const { return notice_; }

  // The shell's operations; the header, sidebar and pages receive them as callbacks.
  QCoro::Task<void> _refreshAllStatus();
  QCoro::Task<void> _handleSave();
  QCoro::Task<void> _handleStart();
  QCoro::Task<void> _handleStop();
  QCoro::Task<void> _handleRestart();
  QCoro::Task<void> _runServiceAction(ServiceActionFn action, std::chrono::milliseconds settleDelay);

  void _select(int index);
  void _changeSettings(BridgeSettings settings);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Gone once the shell's destructor has begun: a QPointer alone still reads as alive while the shell's
  // members and children are being torn down, and a client destroyed then may resume our awaits.
  class Guard {
   public:
    explicit Guard(MainShell* shell) : shell_(shell), alive_(shell->alive_) {}
    [[nodiscard]] bool gone() const { return !shell_ || alive_.expired(); }

   private:
    QPointer<MainShell> shell_;
    std::weak_ptr<bool> alive_;
  };

  void render();
  QWidget* _buildActivePage();
  [[nodiscard]] PageValues pageValues();
  void showNotice(const QString& text, QRgb background);

  Inputs inputs_;
  Options options_;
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

  Sidebar* sidebar_ = nullptr;
  HeaderBar* header_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* page_ = nullptr;
  int pageIndex_ = -1;  // the index page_ was built for
  ShellNotice* notice_ = nullptr;
};

}  // namespace talvex
