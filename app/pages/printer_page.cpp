/*
 * Builds the page for choosing a receipt printer, its driver and paper geometry, and for sending a
 * test print. Edits go through change() to the controller, and settingsChanged brings dropdown
 * values back through showField(). Two coroutines talk to the controller's client: each sets a
 * busy flag, draws it, waits, checks that the page still exists, then stores the answer and draws
 * again. The printer list, busy flags and test result belong to the page, not to the settings. The
 * two number boxes are filled at build time and rewritten by the page only when a preset is
 * chosen.
 */
#include "pages/printer_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "components/action_button.h"
#include "components/card.h"
#include "components/card_heading.h"
#include "components/divider.h"
#include "components/inline_notice.h"
#include "components/labelled_field.h"
#include "components/page_column.h"
#include "core/shell_controller.h"
#include "models/domain_options.h"

namespace talvex {

namespace {
QLineEdit* numberField(const QString& name, int64_t value, QWidget* parent) {
  auto* field = new QLineEdit(QString::number(value), parent);
  field->setObjectName(name);
  field->setProperty("talvexRole", "textField");
  // A numeric keyboard where there is one; no characters are filtered.
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return field;
}

}  // namespace

PrinterPage::PrinterPage(ShellController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("printerPage"));
  build();
  // Discovery starts with the page, but its answer must never reach the shell while the shell is still
  // constructing this page: start it from the event loop. Until then the page already shows it loading.
  _isLoadingPrinters = true;
  // Runs after build(), which creates the widgets, and after the flag is set, so the refresh
  // button's first drawing is already busy.
  renderAll();
  connect(&controller_, &ShellController::settingsChanged, this, &PrinterPage::showField);
  // With this page as context, the timer call is dropped if the page is destroyed before the event
  // loop gets to it.
  QTimer::singleShot(0, this, [this] { auto task = _loadPrinters(); });
}

void PrinterPage::build() {
  QVBoxLayout* column = makeScrollingColumn(this);
  const BridgeSettings& s = controller_.settings();

  // Card 1: target printer.
  QVBoxLayout* c1 = nullptr;
  column->addWidget(makeCard(&c1));
  auto* heading = new CardHeading(
      QStringLiteral("Target POS Printer"),
      QStringLiteral("Select the physical USB, Network, or Virtual Spooler printer used for receipts."));
  heading->setIconName(QStringLiteral("print"));
  refreshButton_ = new ActionButton(ActionButton::Kind::Icon, QStringLiteral("refresh"), {});
  refreshButton_->setObjectName(QStringLiteral("refreshPrintersButton"));
  refreshButton_->setToolTip(QStringLiteral("Refresh Printers"));
  refreshButton_->setAccessibleName(QStringLiteral("Refresh Printers"));
  connect(refreshButton_, &QPushButton::clicked, this, [this] { auto task = _loadPrinters(); });
  heading->addTrailing(refreshButton_);
  c1->addWidget(heading);
  c1->addWidget(new Divider);

  printerDropdown_ = new Dropdown;
  printerDropdown_->setObjectName(QStringLiteral("printerDropdown"));
  connect(printerDropdown_, &Dropdown::chosen, this, [this](const QString& v) { change({.printerName = v}); });
  driverDropdown_ = new Dropdown;
  driverDropdown_->setObjectName(QStringLiteral("driverDropdown"));
  driverDropdown_->setOptions(domain::driverEngines());
  connect(driverDropdown_, &Dropdown::chosen, this, [this](const QString& v) { change({.driverMode = v}); });
  auto* row1 = new QHBoxLayout;
  row1->setSpacing(16);
  row1->addWidget(new LabelledField(QStringLiteral("Printer Device"), printerDropdown_), 2);
  row1->addWidget(new LabelledField(QStringLiteral("Driver Engine"), driverDropdown_), 1);
  c1->addLayout(row1);

  // Card 2: paper and geometry.
  QVBoxLayout* c2 = nullptr;
  column->addWidget(makeCard(&c2));
  c2->addWidget(
      new CardHeading(QStringLiteral("Roll Format & Geometry"),
                      QStringLiteral("Configure receipt column width, dots resolution, and vertical line spacing.")));
  c2->addWidget(new Divider);
  presetDropdown_ = new Dropdown;
  presetDropdown_->setObjectName(QStringLiteral("presetDropdown"));
  presetDropdown_->setOptions(*domain::choicesFor(u"layoutMode"));
  connect(presetDropdown_, &Dropdown::chosen, this, &PrinterPage::_onPresetChanged);
  // The number fields take their text from the settings once; after that they follow the operator.
  charsPerLineField_ = numberField(QStringLiteral("charsPerLineField"), s.charsPerLine, this);
  widthDotsField_ = numberField(QStringLiteral("widthDotsField"), s.printWidthDots, this);
  // textEdited reports typing but not setText(), so the numbers a preset writes into these boxes
  // are not sent back as edits. The flag tells the shared handler which of the two settings to
  // change.
  connect(charsPerLineField_, &QLineEdit::textEdited, this, [this](const QString& t) { _onNumberEdited(t, true); });
  connect(widthDotsField_, &QLineEdit::textEdited, this, [this](const QString& t) { _onNumberEdited(t, false); });
  auto* row2 = new QHBoxLayout;
  row2->setSpacing(16);
  row2->addWidget(new LabelledField(QStringLiteral("Paper Preset"), presetDropdown_), 1);
  row2->addWidget(new LabelledField(QStringLiteral("Chars Per Line"), charsPerLineField_), 1);
  row2->addWidget(new LabelledField(QStringLiteral("Width Dots"), widthDotsField_), 1);
  c2->addLayout(row2);

  // Card 3: test print.
  QVBoxLayout* c3 = nullptr;
  column->addWidget(makeCard(&c3));
  auto* row3 = new QHBoxLayout;
  row3->setSpacing(20);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  texts->addWidget(new CardHeading(QStringLiteral("Hardware Alignment & Test Print"),
                                   QStringLiteral("Sends a formatted diagnostic receipt containing column grids, "
                                                  "barcodes, and totals to verify hardware connectivity.")));
  testNotice_ = new InlineNotice;
  testNotice_->setObjectName(QStringLiteral("testPrintResult"));
  texts->addWidget(testNotice_);
  row3->addLayout(texts, 1);
  printButton_ = new ActionButton(ActionButton::Kind::Filled, QStringLiteral("receipt_long"),
                                  QStringLiteral("Print Test Receipt"));
  printButton_->setBusyLabel(QStringLiteral("Printing..."));
  printButton_->setObjectName(QStringLiteral("printTestButton"));
  connect(printButton_, &QPushButton::clicked, this, [this] { auto task = _sendTestPrint(); });
  row3->addWidget(printButton_, 0, Qt::AlignVCenter);
  c3->addLayout(row3);

  column->addStretch(1);
}

void PrinterPage::renderAll() {
  renderRefresh();
  renderPrinters();
  showField(SettingsField::driverMode);
  showField(SettingsField::layoutMode);
  renderTest();
}

// The number fields are not here: they take the settings' numbers once and then follow the operator.
void PrinterPage::showField(SettingsField field) {
  const BridgeSettings& s = controller_.settings();
  switch (field) {
    case SettingsField::printerName: renderPrinters(); break;
    case SettingsField::driverMode: driverDropdown_->setValue(s.driverMode); break;
    case SettingsField::layoutMode: presetDropdown_->setValue(s.layoutMode); break;
    default: break;
  }
}

void PrinterPage::renderRefresh() { refreshButton_->setBusy(_isLoadingPrinters); }

void PrinterPage::renderPrinters() {
  const BridgeSettings& s = controller_.settings();
  QList<Dropdown::Option> printers;
  printers.reserve(_printers.size());
  for (const auto& name : _printers) printers.append({name, name});
  printerDropdown_->setOptions(printers);
  // The stored name when it is on the list, else the first name (shown only), else nothing.
  std::optional<QString> shown;
  // With A and B found and B stored, B is shown. With C stored, A is shown while the setting
  // remains C, so what the dropdown displays can differ from what is saved. With nothing found the
  // value is empty and the dropdown is disabled.
  if (_printers.contains(s.printerName)) shown = s.printerName;
  else if (!_printers.isEmpty()) shown = _printers.first();
  printerDropdown_->setValue(shown);
  printerDropdown_->setEnabled(!_printers.isEmpty());
}

void PrinterPage::renderTest() {
  testNotice_->setNotice(_testResult);
  printButton_->setBusy(_isPrinting);
}

// Reads the controller's settings anew at each call, so an edit starts from the current values and
// not from ones kept by the page.
void PrinterPage::change(const BridgeSettingsChanges& changes) {
  controller_._changeSettings(controller_.settings().copyWith(changes));
}

// Runs at page start and on each press of refresh. The flag is drawn before the wait, so the
// button is busy for as long as the request takes.
QCoro::Task<> PrinterPage::_loadPrinters() {
  _isLoadingPrinters = true;
  renderRefresh();
  QPointer<PrinterPage> guard{this};
  // The client is held weakly too. With none, the wait is skipped and the answer stays empty,
  // which clears the list and ends the busy state like an empty reply.
  QPointer<BridgeApiService> api = controller_.apiService();
  QStringList answer;
  if (api) answer = co_await api->listSystemPrinters();
  if (!guard) co_return;  // the page was left: the answer, and the automatic choice, are dropped

  // List and flag are stored before change(), because a settings signal raised by it leads to
  // renderPrinters(), which must find the new names.
  _printers = answer;
  _isLoadingPrinters = false;
  // The first printer is saved only when no name is stored, so a chosen printer that is absent
  // from this answer keeps its place in the settings.
  if (controller_.settings().printerName.isEmpty() && !answer.isEmpty()) {
    change({.printerName = answer.first()});
    // Handlers of the settings change may have removed the page, so the guard is asked again
    // before its widgets are touched.
    if (!guard) co_return;
  }
  renderRefresh();
  renderPrinters();
}

QCoro::Task<> PrinterPage::_sendTestPrint() {
  _isPrinting = true;
  // The last result goes away before the new request, so an old success is not read as the answer
  // to this print.
  _testResult.reset();
  renderTest();
  QPointer<PrinterPage> guard{this};
  QPointer<BridgeApiService> api = controller_.apiService();
  bool accepted = false;
  if (api) accepted = co_await api->sendTestPrint();
  if (!guard) co_return;

  _isPrinting = false;
  const QString printer = controller_.settings().printerName;
  _testResult = accepted ? QStringLiteral("✅ Test receipt sent successfully to ") + printer + u'!'
                         : QStringLiteral("❌ Failed to send print. Ensure Terminal Bridge is running on port 17890.");
  renderTest();
}

void PrinterPage::_onPresetChanged(const QString& value) {
  const BridgeSettingsChanges preset = domain::choosePaperPreset(value);
  QPointer<PrinterPage> guard{this};
  change(preset);
  if (!guard) return;
  // The operator is at the dropdown, not typing: show the numbers the preset stored.
  charsPerLineField_->setText(QString::number(*preset.charsPerLine));
  widthDotsField_->setText(QString::number(*preset.printWidthDots));
}

void PrinterPage::_onNumberEdited(const QString& text, bool charsPerLine) {
  // While the text does not parse, the setting keeps the last number that did, so box and setting
  // can differ for a time. Nothing here rewrites the box, which leaves the cursor and half-typed
  // text alone.
  const auto number = domain::parseCount(text);
  if (!number) return;  // ignored silently; the typed text stays
  if (charsPerLine) change({.charsPerLine = *number});
  else change({.printWidthDots = *number});
}

}  // namespace talvex
