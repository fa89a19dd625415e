#pragma once

#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/diagnostic_report.h"
#include "models/bridge_settings.h"
#include "models/service_status.h"
#include "services/support/support_bundle.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace talvex {

class ActionButton;
class BridgeApiService;
class Card;
class InlineNotice;
class HealthCard;
class ReportBox;
class ShellController;

// Health of both services and the support report, which can be copied to the clipboard; a support bundle
// (one zip with the report, the saved settings, the logs and the system's view of both services) can be
// saved beside it.
class DiagnosticsPage : public QWidget {
  Q_OBJECT
 public:
  using Clock = std::function<ReportTimePoint()>;
  // Runs `action` after `delayMs`, unless the page is gone by then.
  using Scheduler = std::function<void(int delayMs, std::function<void()> action)>;

  // Collects and writes one bundle for the report the page shows.
  using BundleSaver = std::function<QCoro::Task<BundleWriteResult>(QString report)>;

  static constexpr int copiedResetMs = 2000;

  // The controller's settings and statuses make the report; its client makes the bundle's status probes.
  explicit DiagnosticsPage(ShellController& controller, QWidget* parent = nullptr);
  // Every part set from the controller and the page's own state: the first render, and a test's.
  void renderAll();

  // Seams for tests: the clock stamped into reports and the timer behind the "Copied!" reset.
  void setClock(Clock clock);
  void setScheduler(Scheduler scheduler);
  // Seams for tests: where the bundle goes (the Desktop by default), or the whole saver.
  void setBundleFolder(QString folder);
  void setBundleSaver(BundleSaver saver);

  [[nodiscard]] QString _generateReport() const;
  void _copyToClipboard();
  [[nodiscard]] bool isCopied() const { return _copied; }
  QCoro::Task<void> _saveSupportBundle();
  [[nodiscard]] bool isSavingBundle() const { return _isSavingBundle; }
  [[nodiscard]] const std::optional<QString>& bundleResult() const { return _bundleResult; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void renderBridge();
  void renderWhatsApp();
  void renderButtons();
  void renderReport();
  void arrangeHeader();
  [[nodiscard]] BundleSaver bundleSaver() const;

  ShellController& controller_;
  Clock clock_;
  Scheduler scheduler_;
  bool _copied = false;
  bool _isSavingBundle = false;
  std::optional<QString> _bundleResult;  // the result line: where the bundle went, or why it did not
  QString bundleFolder_;
  BundleSaver bundleSaver_;

  HealthCard* bridgeCard_;
  HealthCard* whatsAppCard_;
  Card* reportCard_;
  QLabel* reportTitle_;
  QLabel* reportSubtitle_;
  ActionButton* reprobeButton_;
  ActionButton* copyButton_;
  ActionButton* bundleButton_;
  QBoxLayout* header_;
  QHBoxLayout* buttons_;
  InlineNotice* bundleNotice_;
  QWidget* reportDivider_;
  ReportBox* reportBox_;
};

}  // namespace talvex
