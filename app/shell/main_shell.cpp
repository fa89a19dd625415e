#include "shell/main_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QCoro/QCoroTimer>
#include <exception>

#include "components/header_bar.h"
#include "components/sidebar.h"
#include "pages/diagnostics_page.h"
#include "pages/layout_page.h"
#include "pages/printer_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"
#include "shell/shell_notice.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

// Fire and forget: a QCoro task keeps running after its handle is dropped.
void start(QCoro::Task<void> task) { (void)task; }

QCoro::Task<void> timerSettle(std::chrono::milliseconds delay) { co_await QCoro::sleepFor(delay); }

int pageIndexFor(int selected) { return selected >= 0 && selected < MainShell::pageCount ? selected : 4; }

}  // namespace

// What the pages may receive, taken from the shell's state at one render.
struct PageValues {
  BridgeSettings settings;
  BridgeServiceStatus bridgeStatus;
  WhatsAppServiceStatus whatsAppStatus;
  BridgeApiService* apiService = nullptr;
  std::function<void(BridgeSettings)> onChanged;
  std::function<void()> onRefresh;
};

namespace {

PrinterPage::Inputs printerInputs(const PageValues& v) {
  PrinterPage::Inputs in;
  in.settings = v.settings;
  in.onChanged = v.onChanged;
  in.apiService = v.apiService;
  return in;
}

LayoutPage::Inputs layoutInputs(const PageValues& v) {
  LayoutPage::Inputs in;
  in.settings = v.settings;
  in.onChanged = v.onChanged;
  return in;
}

SecurityPage::Inputs securityInputs(const PageValues& v) {
  SecurityPage::Inputs in;
  in.settings = v.settings;
  in.onChanged = v.onChanged;
  return in;
}

WhatsAppPage::Inputs whatsAppInputs(const PageValues& v) {
  WhatsAppPage::Inputs in;
  in.apiService = v.apiService;
  in.whatsAppStatus = v.whatsAppStatus;
  in.onRefresh = v.onRefresh;
  return in;
}

DiagnosticsPage::Inputs diagnosticsInputs(const PageValues& v) {
  DiagnosticsPage::Inputs in;
  in.settings = v.settings;
  in.bridgeStatus = v.bridgeStatus;
  in.whatsAppStatus = v.whatsAppStatus;
  in.onRefresh = v.onRefresh;
  return in;
}

// The page table's widgets: index 4 and any other value give the diagnostics page.
QWidget* buildPage(int index, const PageValues& v, QWidget* parent) {
  switch (index) {
    case 0:
      return new PrinterPage(printerInputs(v), parent);
    case 1:
      return new LayoutPage(layoutInputs(v), parent);
    case 2:
      return new WhatsAppPage(whatsAppInputs(v), parent);
    case 3:
      return new SecurityPage(securityInputs(v), parent);
    default:
      return new DiagnosticsPage(diagnosticsInputs(v), parent);
  }
}

void pushInputs(QWidget* page, const PageValues& v) {
  if (auto* p = qobject_cast<PrinterPage*>(page)) p->setInputs(printerInputs(v));
  else if (auto* p = qobject_cast<LayoutPage*>(page)) p->setInputs(layoutInputs(v));
  else if (auto* p = qobject_cast<WhatsAppPage*>(page)) p->setInputs(whatsAppInputs(v));
  else if (auto* p = qobject_cast<SecurityPage*>(page)) p->setInputs(securityInputs(v));
  else if (auto* p = qobject_cast<DiagnosticsPage*>(page)) p->setInputs(diagnosticsInputs(v));
}

}  // namespace

const std::array<MainShell::PageEntry, MainShell::pageCount>& MainShell::pageTable() {
  static const std::array<PageEntry, pageCount> table = {{
      {QStringLiteral("Printer Setup & Alignment"),
       QStringLiteral("Configure ESC/POS, Dot Matrix, or Windows Spooler output hardware")},
      {QStringLiteral("Customer Receipt Layout"),
       QStringLiteral("Customize business identity, discounts, line numbering, and branding")},
      {QStringLiteral("WhatsApp Service Automation"),
       QStringLiteral("Automate digital receipt delivery via headless WhatsApp automation")},
      {QStringLiteral("Origin Guard & Terminal Security"),
       QStringLiteral("Whitelist authorized POS browser domains and manage pairing credentials")},
      {QStringLiteral("System Diagnostics & Port Telemetry"),
       QStringLiteral("Live socket probes, hardware discovery, and system telemetry reports")},
  }};
  return table;
}

QString MainShell::savedText() { return QStringLiteral("✅ Settings saved successfully to application configuration!"); }

QString MainShell::notSavedText() {
  return QStringLiteral("⚠️ Settings updated in memory; permissions required to persist file.");
}

MainShell::MainShell(Inputs inputs, QWidget* parent) : MainShell(std::move(inputs), parent, Options{}) {}

MainShell::MainShell(Inputs inputs, QWidget* parent, Options options)
    : QWidget(parent), inputs_(std::move(inputs)), options_(std::move(options)) {
  setObjectName(QStringLiteral("mainShell"));
  setAttribute(Qt::WA_StyledBackground, false);
  if (!options_.settle) options_.settle = timerSettle;

  // Created eagerly: it exists before the first probe and is the same object for the life of the shell.
  _apiService = std::make_unique<BridgeApiService>(options_.api);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new Sidebar({}, this);
  row->addWidget(sidebar_);
  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  header_ = new HeaderBar({}, this);
  column_->addWidget(header_);
  row->addLayout(column_, 1);
  notice_ = new ShellNotice(this);

  render();

  // The first probe starts at once; the timer's first tick follows one period later.
  start(_refreshAllStatus());
  _statusTimer = new QTimer(this);
  _statusTimer->setObjectName(QStringLiteral("statusTimer"));
  _statusTimer->setInterval(refreshPeriodMs);
  _statusTimer->setTimerType(Qt::PreciseTimer);
  connect(_statusTimer, &QTimer::timeout, this, [this] { start(_refreshAllStatus()); });
  _statusTimer->start();
}

MainShell::~MainShell() {
  alive_.reset();  // from here on, work in flight applies nothing
  if (_statusTimer) _statusTimer->stop();
  // Pages borrow the client: they go before it does.
  delete page_;
  page_ = nullptr;
  _apiService.reset();
}

void MainShell::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  render();
  update();
}

void MainShell::_select(int index) {
  _selectedIndex = index;
  render();
}

void MainShell::_changeSettings(BridgeSettings settings) {
  _settings = std::move(settings);
  render();
}

void MainShell::render() {
  const int index = pageIndexFor(_selectedIndex);

  Sidebar::Inputs side;
  side.selectedIndex = _selectedIndex;
  side.onSelect = [this](int i) { _select(i); };
  side.bridgeStatus = _bridgeStatus;
  side.whatsAppStatus = _whatsAppStatus;
  side.onRefresh = [this] { start(_refreshAllStatus()); };
  sidebar_->setInputs(std::move(side));

  HeaderBar::Inputs head;
  head.title = pageTable()[static_cast<size_t>(index)].title;
  head.subtitle = pageTable()[static_cast<size_t>(index)].subtitle;
  head.isBridgeOnline = _bridgeStatus.isOnline;
  head.isSaving = _isSaving;
  head.isBusy = _isServiceBusy;
  head.onStart = [this] { start(_handleStart()); };
  head.onStop = [this] { start(_handleStop()); };
  head.onRestart = [this] { start(_handleRestart()); };
  head.onSave = [this] { start(_handleSave()); };
  head.onToggleTheme = inputs_.onToggleTheme;
  head.isDark = inputs_.isDark;
  header_->setInputs(std::move(head));

  if (page_ == nullptr || pageIndex_ != index) {
    // Another page: the old one and its own state go, the new one starts from the shell's values.
    delete page_;
    pageIndex_ = index;
    page_ = _buildActivePage();
    column_->addWidget(page_, 1);
    if (notice_) notice_->raise();
  } else {
    pushInputs(page_, pageValues());
  }
}

PageValues MainShell::pageValues() {
  PageValues v;
  v.settings = _settings;
  v.bridgeStatus = _bridgeStatus;
  v.whatsAppStatus = _whatsAppStatus;
  v.apiService = _apiService.get();
  v.onChanged = [this](BridgeSettings s) { _changeSettings(std::move(s)); };
  v.onRefresh = [this] { start(_refreshAllStatus()); };
  return v;
}

QWidget* MainShell::_buildActivePage() { return buildPage(pageIndex_, pageValues(), this); }

void MainShell::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), TalvexTheme::current().scaffold);
}

void MainShell::showNotice(const QString& text, QRgb background) {
  notice_->showNotice(text, QColor::fromRgba(background));
}

QCoro::Task<void> MainShell::_refreshAllStatus() {
  Guard guard(this);
  BridgeApiService* api = _apiService.get();
  // One probe after the other, never side by side.
  BridgeServiceStatus bridge = co_await api->checkBridgeHealth();
  if (guard.gone()) co_return;  // the client went with the shell
  WhatsAppServiceStatus whatsApp = co_await api->checkWhatsAppStatus();
  if (guard.gone()) co_return;

  _bridgeStatus = std::move(bridge);
  _whatsAppStatus = std::move(whatsApp);
  // Adopted in place, not a settings change; "None" counts as a name like any other.
  if (_bridgeStatus.isOnline && !_bridgeStatus.defaultPrinter.isEmpty() && _settings.printerName.isEmpty()) {
    _settings.printerName = _bridgeStatus.defaultPrinter;
  }
  render();
}

QCoro::Task<void> MainShell::_handleSave() {
  Guard guard(this);
  _isSaving = true;
  render();
  const bool saved = co_await _apiService->saveLocalSettings(_settings);
  if (guard.gone()) co_return;
  _isSaving = false;
  render();
  const auto& t = TalvexTheme::current();
  showNotice(saved ? savedText() : notSavedText(), (saved ? t.success : t.failure).rgba());
}

QCoro::Task<void> MainShell::_handleStart() {
  BridgeApiService* api = _apiService.get();
  co_await _runServiceAction([api] { return api->startAllServices(); }, startSettle);
}

QCoro::Task<void> MainShell::_handleStop() {
  BridgeApiService* api = _apiService.get();
  co_await _runServiceAction([api] { return api->stopAllServices(); }, stopSettle);
}

QCoro::Task<void> MainShell::_handleRestart() {
  BridgeApiService* api = _apiService.get();
  co_await _runServiceAction([api] { return api->restartAllServices(); }, restartSettle);
}

QCoro::Task<void> MainShell::_runServiceAction(ServiceActionFn action, std::chrono::milliseconds settleDelay) {
  if (_isServiceBusy) co_return;  // dropped without a notice
  Guard guard(this);
  _isServiceBusy = true;
  render();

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

  _isServiceBusy = false;
  render();
  const auto& t = TalvexTheme::current();
  showNotice(result.message, (result.success ? t.success : t.failure).rgba());
}

}  // namespace talvex
