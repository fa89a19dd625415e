/*
 * Shows the health of the two services and a text report made from the controller's settings and
 * statuses, and lets the operator copy that report or save it in a support bundle. Controller
 * signals lead to the render methods, which read the controller and the page's own flags afresh
 * and push the result into the widgets. Copying and saving first change a flag, then redraw the
 * buttons, and later clear the flag through the scheduler or when the awaited saver returns. Both
 * can finish after the page is gone, so each checks a QPointer before touching it.
 */
#include "pages/diagnostics_page.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/card.h"
#include "components/divider.h"
#include "components/health_card.h"
#include "components/inline_notice.h"
#include "components/page_column.h"
#include "components/report_box.h"
#include "components/settings_folder_notice.h"
#include "components/support_log_line.h"
#include "components/text_style.h"
#include "core/shell_controller.h"
#include "services/system/clipboard.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

// A failed save puts the writer's error on the same line that would otherwise carry the path.
QString bundleSavedText(const BundleWriteResult& result) {
  if (result.ok) return QStringLiteral("✅ Support bundle saved to ") + result.path;
  return QStringLiteral("❌ The support bundle could not be saved: ") + result.error;
}

}  // namespace

// The timer has the page as its context object, so Qt drops a pending action when the page is
// destroyed. The widgets are all made before renderAll, which writes to them, and the signals are
// connected after it.
DiagnosticsPage::DiagnosticsPage(ShellController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      clock_([] { return std::chrono::system_clock::now(); }),
      scheduler_([this](int delayMs, std::function<void()> action) {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(action));
      }) {
  setObjectName(QStringLiteral("diagnosticsPage"));
  QVBoxLayout* column = makeScrollingColumn(this);
  // The column's parent is the widget inside the scroll area; the cards are made as its children
  // so that they scroll with it.
  QWidget* content = column->parentWidget();

  auto* cards = new QHBoxLayout;
  cards->setSpacing(20);
  bridgeCard_ = new HealthCard(content);
  bridgeCard_->setObjectName(QStringLiteral("bridgeHealthCard"));
  bridgeCard_->setTitle(QStringLiteral("Print Bridge Engine"));
  bridgeCard_->setSubtitle(QStringLiteral("REST API & ESC/POS Spooler"));
  bridgeCard_->setPort(QStringLiteral("17890"));
  bridgeCard_->setAccent(ColorRole::success);
  whatsAppCard_ = new HealthCard(content);
  whatsAppCard_->setObjectName(QStringLiteral("whatsAppHealthCard"));
  whatsAppCard_->setTitle(QStringLiteral("WhatsApp Automation"));
  whatsAppCard_->setSubtitle(QStringLiteral("Headless Chrome & Webhook"));
  whatsAppCard_->setPort(QStringLiteral("3100"));
  whatsAppCard_->setAccent(ColorRole::whatsApp);
  cards->addWidget(bridgeCard_, 1);
  cards->addWidget(whatsAppCard_, 1);
  column->addLayout(cards);

  QVBoxLayout* report = nullptr;
  reportCard_ = makeCard(&report, content, 16);
  reportCard_->setObjectName(QStringLiteral("reportCard"));
  // The titles beside the buttons, or above them when the card is too narrow for both in a row.
  header_ = new QBoxLayout(QBoxLayout::LeftToRight);
  header_->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  reportTitle_ = textLabel(QStringLiteral("System Health & Diagnostic Logs"), TextRole::cardTitle, reportCard_);
  reportSubtitle_ = textLabel(QStringLiteral("Comprehensive runtime telemetry for Norvane customer support."),
                              TextRole::subtitle, reportCard_);
  reportSubtitle_->setWordWrap(true);
  titles->addWidget(reportTitle_);
  titles->addWidget(reportSubtitle_);
  header_->addLayout(titles, 1);

  reprobeButton_ = new ActionButton(ActionButton::Kind::CompactOutlined, QStringLiteral("refresh"),
                                    QStringLiteral("Re-Probe"), reportCard_);
  reprobeButton_->setObjectName(QStringLiteral("reprobeButton"));
  // The probe runs on after the task object goes out of scope; its results come back through the
  // status signals connected below.
  connect(reprobeButton_, &QPushButton::clicked, this, [this] { auto task = controller_._refreshAllStatus(); });
  copyButton_ = new ActionButton(ActionButton::Kind::CompactFilled, QStringLiteral("content_copy"),
                                 QStringLiteral("Copy Report"), reportCard_);
  copyButton_->setObjectName(QStringLiteral("copyReportButton"));
  connect(copyButton_, &QPushButton::clicked, this, &DiagnosticsPage::_copyToClipboard);
  bundleButton_ = new ActionButton(ActionButton::Kind::CompactOutlined, QStringLiteral("folder_zip"),
                                   QStringLiteral("Save Support Bundle"), reportCard_);
  bundleButton_->setBusyLabel(QStringLiteral("Saving Bundle..."));
  bundleButton_->setObjectName(QStringLiteral("saveBundleButton"));
  bundleButton_->setAccessibleName(QStringLiteral("Save Support Bundle"));
  connect(bundleButton_, &QPushButton::clicked, this, [this] { auto task = _saveSupportBundle(); });
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(10);
  buttons_->addStretch(1);
  for (auto* b : {reprobeButton_, copyButton_, bundleButton_}) {
    b->setMinimumHeight(40);
    buttons_->addWidget(b, 0, Qt::AlignVCenter);
  }
  header_->addLayout(buttons_);
  report->addLayout(header_);
  bundleNotice_ = new InlineNotice(reportCard_);
  bundleNotice_->setObjectName(QStringLiteral("bundleResult"));
  bundleNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path, to copy into a ticket
  report->addWidget(bundleNotice_);
  // The filter goes on the viewport because its width is what arrangeHeader measures. The title,
  // header and button row already exist here, as a resize may arrive at any time afterwards.
  if (auto* area = findChild<QScrollArea*>()) area->viewport()->installEventFilter(this);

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

  renderAll();
  // Every field and both statuses are in the report.
  connect(&controller_, &ShellController::settingsChanged, this, &DiagnosticsPage::renderReport);
  connect(&controller_, &ShellController::bridgeStatusChanged, this, [this] {
    renderBridge();
    renderReport();
  });
  connect(&controller_, &ShellController::whatsAppStatusChanged, this, [this] {
    renderWhatsApp();
    renderReport();
  });
}

// Only reacts to the resize and passes the event on to the base class, so the viewport still
// handles it.
bool DiagnosticsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) arrangeHeader();
  return QWidget::eventFilter(watched, event);
}

// The card takes the column's width unless its header asks for more, so the room is measured on the column:
// the scroll area's viewport less the column's and the card's margins.
void DiagnosticsPage::arrangeHeader() {
  const auto* area = findChild<QScrollArea*>();
  const QWidget* content = area ? area->widget() : nullptr;
  // A resize can come before the scroll area has its content or the layouts are set; the header
  // then keeps its direction until the next one.
  if (!area || !content || !content->layout() || !reportCard_->layout()) return;
  const QMargins column = content->layout()->contentsMargins();
  const QMargins card = reportCard_->layout()->contentsMargins();
  const int available = area->viewport()->width() - column.left() - column.right() - card.left() - card.right();
  // The wrapping subtitle is left out, as it can give way. Neither side of the comparison depends
  // on the current direction, so the header does not flip back and forth at one width. With a
  // title of 300, the spacing of 10 and buttons of 420, 730 is needed: at 700 available the header
  // stacks, at 730 it stays in a row.
  const int needed = reportTitle_->sizeHint().width() + header_->spacing() + buttons_->sizeHint().width();
  const auto direction = needed > available ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (header_->direction() != direction) header_->setDirection(direction);
}

// The constructor has already drawn a report with the system clock, so it is made again with the
// new one.
void DiagnosticsPage::setClock(Clock clock) {
  clock_ = std::move(clock);
  renderReport();
}

void DiagnosticsPage::setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

void DiagnosticsPage::setBundleFolder(QString folder) { bundleFolder_ = std::move(folder); }

void DiagnosticsPage::setBundleSaver(BundleSaver saver) { bundleSaver_ = std::move(saver); }

QString DiagnosticsPage::_generateReport() const {
  return generateDiagnosticReport(controller_.settings(), controller_.bridgeStatus(), controller_.whatsAppStatus(),
                                  clock_());
}

void DiagnosticsPage::_copyToClipboard() {
  // The box shows the very report that was copied.
  const QString report = _generateReport();
  // The report is generated once and reused: a second call would read the clock again and could
  // give the box another time stamp than the clipboard.
  Clipboard::instance().copyPlainText(report, this);
  _copied = true;
  renderButtons();
  reportBox_->setReport(report);
  // Every press schedules its own reset; an earlier one is never cancelled.
  QPointer<DiagnosticsPage> guard(this);
  // With presses at 0 and 1500 ms, the first reset restores the label at 2000 ms and the second
  // merely redraws at 3500 ms. The guard is needed even though the default timer is bound to the
  // page, because setScheduler can put in one that is not.
  scheduler_(copiedResetMs, [guard] {
    if (!guard) return;
    guard->_copied = false;
    guard->renderButtons();
    guard->renderReport();
  });
}

// A saver that was set replaces everything below, including the folder. Otherwise the sources are
// gathered now, on each save, so they reflect the process and the screen at that moment.
DiagnosticsPage::BundleSaver DiagnosticsPage::bundleSaver() const {
  if (bundleSaver_) return bundleSaver_;
  SupportBundleSources sources = defaultBundleSources(QStringLiteral("talvex_manager"), QString(),
                                                      controller_.apiService(), SettingsFileEnvironment::fromProcess());
  if (const QScreen* screen = this->screen()) {
    // A device pixel ratio of 1.25 gives "125 %".
    sources.screenScale = QStringLiteral("%1 % (the manager's screen)").arg(qRound(screen->devicePixelRatio() * 100));
  }
  const QString folder = bundleFolder_.isEmpty() ? defaultBundleFolder() : bundleFolder_;
  // Sources and folder are captured by value, so the saver holds no pointer to the page. It is
  // mutable because the report is written into its own copy of the sources.
  return [sources, folder](QString report) mutable {
    sources.report = std::move(report);
    return saveSupportBundle(sources, folder);
  };
}

QCoro::Task<void> DiagnosticsPage::_saveSupportBundle() {
  // One save at a time: a press during a running save returns at once. The flag is set before the
  // first co_await, so no second call can slip in between.
  if (_isSavingBundle) co_return;
  _isSavingBundle = true;
  renderButtons();
  // The copy stays in the coroutine's frame until the save ends. That keeps the captured sources
  // alive during the wait, and a setBundleSaver call meanwhile does not affect this run.
  BundleSaver saver = bundleSaver();
  QPointer<DiagnosticsPage> guard(this);
  const QString report = _generateReport();
  // The box shows the same text that goes into the bundle, until something makes the report again.
  reportBox_->setReport(report);
  const BundleWriteResult result = co_await saver(report);
  // If the page went away during the save, the bundle's result is simply not shown.
  if (!guard) co_return;
  _isSavingBundle = false;
  // An earlier result is kept up to this point, so the notice changes only when the new outcome is
  // known.
  _bundleResult = bundleSavedText(result);
  renderButtons();
  renderReport();
}

// Text colours are set here as well as at creation, so calling this again brings the titles up to
// date along with the data.
void DiagnosticsPage::renderAll() {
  renderBridge();
  renderWhatsApp();
  setTextColor(reportTitle_, Ink::ink);
  setTextColor(reportSubtitle_, Ink::muted);
  renderButtons();
  renderReport();
}

void DiagnosticsPage::renderBridge() {
  bridgeCard_->setOnline(controller_.bridgeStatus().isOnline);
  bridgeCard_->setLatency(controller_.bridgeStatus().latencyMs);
}

void DiagnosticsPage::renderWhatsApp() {
  whatsAppCard_->setOnline(controller_.whatsAppStatus().isOnline);
  whatsAppCard_->setStateLabel(controller_.whatsAppStatus().status);
}

// Draws both buttons and the notice from the page's state alone, so either action can redraw them
// without disturbing the other: a save that ends while "Copied!" is showing leaves that label in
// place.
void DiagnosticsPage::renderButtons() {
  copyButton_->setIconName(_copied ? QStringLiteral("check") : QStringLiteral("content_copy"));
  copyButton_->setLabel(_copied ? QStringLiteral("Copied!") : QStringLiteral("Copy Report"));
  copyButton_->setColorRole(_copied ? std::optional(ColorRole::success) : std::nullopt);
  bundleButton_->setBusy(_isSavingBundle);
  bundleNotice_->setNotice(_bundleResult);
}

// The report is stamped with the time it is made: the page's own steps (a copy, its reset, a bundle) show it
// made again, as a status or a settings change does.
void DiagnosticsPage::renderReport() { reportBox_->setReport(_generateReport()); }

}  // namespace talvex
