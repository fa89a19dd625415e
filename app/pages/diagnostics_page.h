#pragma once

#include <QWidget>
#include <functional>

#include "core/diagnostic_report.h"
#include "models/bridge_settings.h"
#include "models/service_status.h"

class QLabel;

namespace talvex {

class ActionButton;
class Card;
class HealthCard;
class ReportBox;

// Health of both services and the support report, which can be copied to the clipboard.
class DiagnosticsPage : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    BridgeSettings settings = BridgeSettings();
    BridgeServiceStatus bridgeStatus;
    WhatsAppServiceStatus whatsAppStatus;
    std::function<void()> onRefresh;
  };
  using Clock = std::function<ReportTimePoint()>;
  // Runs `action` after `delayMs`, unless the page is gone by then.
  using Scheduler = std::function<void(int delayMs, std::function<void()> action)>;

  static constexpr int copiedResetMs = 2000;

  explicit DiagnosticsPage(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  // Seams for tests: the clock stamped into reports and the timer behind the "Copied!" reset.
  void setClock(Clock clock);
  void setScheduler(Scheduler scheduler);

  [[nodiscard]] QString _generateReport() const;
  void _copyToClipboard();
  [[nodiscard]] bool isCopied() const { return _copied; }

 private:
  void render();

  Inputs inputs_;
  Clock clock_;
  Scheduler scheduler_;
  bool _copied = false;

  HealthCard* bridgeCard_;
  HealthCard* whatsAppCard_;
  Card* reportCard_;
  QLabel* reportTitle_;
  QLabel* reportSubtitle_;
  ActionButton* reprobeButton_;
  ActionButton* copyButton_;
  QWidget* reportDivider_;
  ReportBox* reportBox_;
};

}  // namespace talvex
