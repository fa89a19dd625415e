#include "pages/printer_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <limits>

#include "components/action_button.h"
#include "components/card.h"
#include "components/card_heading.h"
#include "components/divider.h"
#include "components/inline_notice.h"
#include "components/labelled_field.h"
#include "components/page_column.h"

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

int digitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int d = -1;
  if (u >= '0' && u <= '9') d = u - '0';
  else if (u >= 'a' && u <= 'f') d = u - 'a' + 10;
  else if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
  return d < base ? d : -1;
}
}  // namespace

const QList<Dropdown::Option>& PrinterPage::driverOptions() {
  static const QList<Dropdown::Option> options{
      {QStringLiteral("Auto"), QStringLiteral("Auto-Detect")},
      {QStringLiteral("EscPos"), QStringLiteral("ESC/POS (Thermal)")},
      {QStringLiteral("WindowsDriver"), QStringLiteral("Windows GDI (Laser/Ink)")},
      {QStringLiteral("DotMatrix"), QStringLiteral("Dot Matrix (Impact)")},
  };
  return options;
}

const QList<Dropdown::Option>& PrinterPage::presetOptions() {
  static const QList<Dropdown::Option> options{
      {QStringLiteral("Auto"), QStringLiteral("Auto (Default 80mm)")},
      {QStringLiteral("Roll80"), QStringLiteral("80mm Roll (48 Cols / 576 Dots)")},
      {QStringLiteral("Roll58"), QStringLiteral("58mm Roll (32 Cols / 384 Dots)")},
      {QStringLiteral("Roll76"), QStringLiteral("76mm Roll (40 Cols / 512 Dots)")},
      {QStringLiteral("A4"), QStringLiteral("A4 Full Page (80 Cols / 1200 Dots)")},
      {QStringLiteral("Custom"), QStringLiteral("Custom Configuration")},
  };
  return options;
}

std::pair<int64_t, int64_t> PrinterPage::presetGeometry(const QString& layoutMode) {
  if (layoutMode == QLatin1String("Roll58")) return {32, 384};
  if (layoutMode == QLatin1String("Roll76")) return {40, 512};
  if (layoutMode == QLatin1String("A4")) return {80, 1200};
  return {48, 576};  // Auto, Roll80, Custom and anything else
}

std::optional<int64_t> PrinterPage::parseWholeNumber(const QString& text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  int base = 10;
  if (s.size() - i >= 2 && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i == s.size()) return std::nullopt;
  // Accumulate the magnitude unsigned; the negative side reaches one further than the positive.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int d = digitValue(s[i], base);
    if (d < 0) return std::nullopt;
    if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  if (magnitude == limit) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(magnitude);
}

PrinterPage::PrinterPage(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("printerPage"));
  build();
  // Discovery starts with the page, but its answer must never reach the shell while the shell is still
  // constructing this page: start it from the event loop. Until then the page already shows it loading.
  _isLoadingPrinters = true;
  render();
  QTimer::singleShot(0, this, [this] { auto task = _loadPrinters(); });
}

void PrinterPage::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  render();
}

void PrinterPage::build() {
  QVBoxLayout* column = makeScrollingColumn(this);
  const BridgeSettings& s = inputs_.settings;

  // Card 1: target printer.
  QVBoxLayout* c1 = nullptr;
  column->addWidget(makeCard(&c1));
  auto* heading = new CardHeading(
      {QStringLiteral("print"), QStringLiteral("Target POS Printer"),
       QStringLiteral("Select the physical USB, Network, or Virtual Spooler printer used for receipts.")});
  refreshButton_ = new ActionButton(ActionButton::Kind::Icon, {.icon = QStringLiteral("refresh")});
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
  driverDropdown_->setOptions(driverOptions());
  connect(driverDropdown_, &Dropdown::chosen, this, [this](const QString& v) { change({.driverMode = v}); });
  auto* row1 = new QHBoxLayout;
  row1->setSpacing(16);
  row1->addWidget(new LabelledField(QStringLiteral("Printer Device"), printerDropdown_), 2);
  row1->addWidget(new LabelledField(QStringLiteral("Driver Engine"), driverDropdown_), 1);
  c1->addLayout(row1);

  // Card 2: paper and geometry.
  QVBoxLayout* c2 = nullptr;
  column->addWidget(makeCard(&c2));
  c2->addWidget(new CardHeading(
      {{}, QStringLiteral("Roll Format & Geometry"),
       QStringLiteral("Configure receipt column width, dots resolution, and vertical line spacing.")}));
  c2->addWidget(new Divider);
  presetDropdown_ = new Dropdown;
  presetDropdown_->setObjectName(QStringLiteral("presetDropdown"));
  presetDropdown_->setOptions(presetOptions());
  connect(presetDropdown_, &Dropdown::chosen, this, &PrinterPage::_onPresetChanged);
  // The number fields take their text from the settings once; after that they follow the operator.
  charsPerLineField_ = numberField(QStringLiteral("charsPerLineField"), s.charsPerLine, this);
  widthDotsField_ = numberField(QStringLiteral("widthDotsField"), s.printWidthDots, this);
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
  texts->addWidget(new CardHeading({{}, QStringLiteral("Hardware Alignment & Test Print"),
                                    QStringLiteral("Sends a formatted diagnostic receipt containing column grids, "
                                                   "barcodes, and totals to verify hardware connectivity.")}));
  testNotice_ = new InlineNotice;
  testNotice_->setObjectName(QStringLiteral("testPrintResult"));
  texts->addWidget(testNotice_);
  row3->addLayout(texts, 1);
  printButton_ = new ActionButton(ActionButton::Kind::Filled, {});
  printButton_->setObjectName(QStringLiteral("printTestButton"));
  connect(printButton_, &QPushButton::clicked, this, [this] { auto task = _sendTestPrint(); });
  row3->addWidget(printButton_, 0, Qt::AlignVCenter);
  c3->addLayout(row3);

  column->addStretch(1);
}

void PrinterPage::render() {
  const BridgeSettings& s = inputs_.settings;

  refreshButton_->setInputs({.icon = QStringLiteral("refresh"), .busy = _isLoadingPrinters});

  QList<Dropdown::Option> printers;
  printers.reserve(_printers.size());
  for (const auto& name : _printers) printers.append({name, name});
  printerDropdown_->setOptions(printers);
  // The stored name when it is on the list, else the first name (shown only), else nothing.
  std::optional<QString> shown;
  if (_printers.contains(s.printerName)) shown = s.printerName;
  else if (!_printers.isEmpty()) shown = _printers.first();
  printerDropdown_->setValue(shown);
  printerDropdown_->setEnabled(!_printers.isEmpty());

  driverDropdown_->setValue(s.driverMode);
  presetDropdown_->setValue(s.layoutMode);

  testNotice_->setNotice(_testResult);
  printButton_->setInputs({.icon = QStringLiteral("receipt_long"),
                           .text = QStringLiteral("Print Test Receipt"),
                           .busy = _isPrinting,
                           .busyText = QStringLiteral("Printing...")});
}

void PrinterPage::change(const BridgeSettingsChanges& changes) {
  if (inputs_.onChanged) inputs_.onChanged(inputs_.settings.copyWith(changes));
}

QCoro::Task<> PrinterPage::_loadPrinters() {
  _isLoadingPrinters = true;
  render();
  QPointer<PrinterPage> guard{this};
  QStringList answer;
  if (inputs_.apiService) answer = co_await inputs_.apiService->listSystemPrinters();
  if (!guard) co_return;  // the page was left: the answer, and the automatic choice, are dropped

  _printers = answer;
  _isLoadingPrinters = false;
  if (inputs_.settings.printerName.isEmpty() && !answer.isEmpty()) {
    change({.printerName = answer.first()});
    if (!guard) co_return;
  }
  render();
}

QCoro::Task<> PrinterPage::_sendTestPrint() {
  _isPrinting = true;
  _testResult.reset();
  render();
  QPointer<PrinterPage> guard{this};
  bool accepted = false;
  if (inputs_.apiService) accepted = co_await inputs_.apiService->sendTestPrint();
  if (!guard) co_return;

  _isPrinting = false;
  _testResult = accepted ? QStringLiteral("✅ Test receipt sent successfully to ") + inputs_.settings.printerName + u'!'
                         : QStringLiteral("❌ Failed to send print. Ensure Terminal Bridge is running on port 17890.");
  render();
}

void PrinterPage::_onPresetChanged(const QString& value) {
  const auto [chars, dots] = presetGeometry(value);
  QPointer<PrinterPage> guard{this};
  change({.layoutMode = value, .charsPerLine = chars, .printWidthDots = dots});
  if (!guard) return;
  // The operator is at the dropdown, not typing: show the numbers the preset stored.
  charsPerLineField_->setText(QString::number(chars));
  widthDotsField_->setText(QString::number(dots));
}

void PrinterPage::_onNumberEdited(const QString& text, bool charsPerLine) {
  const auto number = parseWholeNumber(text);
  if (!number || *number <= 0) return;  // ignored silently; the typed text stays
  if (charsPerLine) change({.charsPerLine = *number});
  else change({.printWidthDots = *number});
}

}  // namespace talvex
