#include "pages/diagnostics_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/card.h"
#include "components/divider.h"
#include "components/health_card.h"
#include "components/page_column.h"
#include "components/report_box.h"
#include "components/settings_folder_notice.h"
#include "components/support_log_line.h"
#include "components/text_style.h"
#include "services/clipboard.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

ActionButton::Inputs reprobeInputs() { return {.icon = QStringLiteral("refresh"), .text = QStringLiteral("Re-Probe")}; }

ActionButton::Inputs copyInputs(bool copied) {
  if (copied) return {.icon = QStringLiteral("check"), .text = QStringLiteral("Copied!"), .role = ColorRole::success};
  return {.icon = QStringLiteral("content_copy"), .text = QStringLiteral("Copy Report")};
}

}  // namespace

DiagnosticsPage::DiagnosticsPage(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      clock_([] { return std::chrono::system_clock::now(); }),
      scheduler_([this](int delayMs, std::function<void()> action) {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(action));
      }) {
  setObjectName(QStringLiteral("diagnosticsPage"));
  QVBoxLayout* column = makeScrollingColumn(this);
  QWidget* content = column->parentWidget();

  auto* cards = new QHBoxLayout;
  cards->setSpacing(20);
  bridgeCard_ = new HealthCard(content);
  bridgeCard_->setObjectName(QStringLiteral("bridgeHealthCard"));
  whatsAppCard_ = new HealthCard(content);
  whatsAppCard_->setObjectName(QStringLiteral("whatsAppHealthCard"));
  cards->addWidget(bridgeCard_, 1);
  cards->addWidget(whatsAppCard_, 1);
  column->addLayout(cards);

  QVBoxLayout* report = nullptr;
  reportCard_ = makeCard(&report, content, 16);
  reportCard_->setObjectName(QStringLiteral("reportCard"));
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  reportTitle_ = textLabel(QStringLiteral("System Health & Diagnostic Logs"), TextRole::cardTitle, reportCard_);
  reportSubtitle_ =
      textLabel(QStringLiteral("Comprehensive runtime telemetry for Norvane customer support."), TextRole::subtitle, reportCard_);
  reportSubtitle_->setWordWrap(true);
  titles->addWidget(reportTitle_);
  titles->addWidget(reportSubtitle_);
  header->addLayout(titles, 1);

  reprobeButton_ = new ActionButton(ActionButton::Kind::CompactOutlined, reprobeInputs(), reportCard_);
  reprobeButton_->setObjectName(QStringLiteral("reprobeButton"));
  connect(reprobeButton_, &QPushButton::clicked, this, [this] {
    if (inputs_.onRefresh) inputs_.onRefresh();
  });
  copyButton_ = new ActionButton(ActionButton::Kind::CompactFilled, copyInputs(false), reportCard_);
  copyButton_->setObjectName(QStringLiteral("copyReportButton"));
  connect(copyButton_, &QPushButton::clicked, this, &DiagnosticsPage::_copyToClipboard);
  for (auto* b : {reprobeButton_, copyButton_}) b->setMinimumHeight(40);
  header->addWidget(reprobeButton_, 0, Qt::AlignVCenter);
  header->addWidget(copyButton_, 0, Qt::AlignVCenter);
  report->addLayout(header);

  reportDivider_ = new Divider(reportCard_);
  report->addWidget(reportDivider_);
  reportBox_ = new ReportBox(reportCard_);
  reportBox_->setObjectName(QStringLiteral("reportBox"));
  reportBox_->setAccessibleName(QStringLiteral("Diagnostic report"));
  report->addWidget(reportBox_);
  // Under the report, not in it: the report's text is the one support knows.
  if (QLabel* logFolder = makeSupportLogLine(reportCard_)) report->addWidget(logFolder);
  if (QLabel* folderNotice = makeSettingsFolderNotice(reportCard_)) report->addWidget(folderNotice);
  column->addWidget(reportCard_);
  column->addStretch(1);

  render();
}

void DiagnosticsPage::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  render();
}

void DiagnosticsPage::setClock(Clock clock) {
  clock_ = std::move(clock);
  render();
}

void DiagnosticsPage::setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

QString DiagnosticsPage::_generateReport() const {
  return generateDiagnosticReport(inputs_.settings, inputs_.bridgeStatus, inputs_.whatsAppStatus, clock_());
}

void DiagnosticsPage::_copyToClipboard() {
  Clipboard::instance().copyPlainText(_generateReport(), this);
  _copied = true;
  render();
  // Every press schedules its own reset; an earlier one is never cancelled.
  QPointer<DiagnosticsPage> guard(this);
  scheduler_(copiedResetMs, [guard] {
    if (!guard) return;
    guard->_copied = false;
    guard->render();
  });
}

void DiagnosticsPage::render() {
  const auto& theme = TalvexTheme::current();
  bridgeCard_->setInputs({.title = QStringLiteral("Print Bridge Engine"),
                          .subtitle = QStringLiteral("REST API & ESC/POS Spooler"),
                          .port = QStringLiteral("17890"),
                          .isOnline = inputs_.bridgeStatus.isOnline,
                          .latencyMs = inputs_.bridgeStatus.latencyMs,
                          .stateLabel = std::nullopt,
                          .accentColor = theme.success});
  whatsAppCard_->setInputs({.title = QStringLiteral("WhatsApp Automation"),
                            .subtitle = QStringLiteral("Headless Chrome & Webhook"),
                            .port = QStringLiteral("3100"),
                            .isOnline = inputs_.whatsAppStatus.isOnline,
                            .latencyMs = std::nullopt,
                            .stateLabel = inputs_.whatsAppStatus.status,
                            .accentColor = theme.whatsApp});

  setTextColor(reportTitle_, Ink::ink);
  setTextColor(reportSubtitle_, Ink::muted);
  reprobeButton_->setInputs(reprobeInputs());
  copyButton_->setInputs(copyInputs(_copied));

  reportBox_->setReport(_generateReport());
}

}  // namespace talvex
