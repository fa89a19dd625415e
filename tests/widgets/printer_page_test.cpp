#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QAction>
#include <QCoro/QCoroSignal>
#include <limits>
#include <memory>

#include "components/action_button.h"
#include "components/dropdown.h"
#include "components/inline_notice.h"
#include "dropdown_clicks.h"
#include "label_checks.h"
#include "page_controller.h"
#include "pages/printer_page.h"
#include "services/http/bridge_api_service.h"
#include "support/domain_cases.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "theme/talvex_theme.h"

using talvex::ActionButton;
using talvex::BridgeApiConfig;
using talvex::BridgeApiService;
using talvex::BridgeSettings;
using talvex::BridgeSettingsInit;
using talvex::Dropdown;
using talvex::InlineNotice;
using talvex::PrinterPage;
using talvex::ProcessResult;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;

namespace {

// Holds printer discovery until the test opens it; counts the answers handed back to the client.
// Opening triggers `signal`: a plain signal (QCoro trips UBSan on private ones such as QTimer::timeout).
struct Gate {
  QAction signal;
  // Stays set after open, so later calls pass without waiting until a test clears it again.
  bool isOpen = false;
  // Counted on entry, while answered is counted once the gate is passed. The difference is the
  // number of calls still held, and TearDown waits for it to reach zero.
  int calls = 0;
  int answered = 0;
  int opened = 0;
  void open() {
    // Set before the signal fires, so that a call arriving from then on doesn't wait for a trigger
    // that has already happened.
    isOpen = true;
    ++opened;
    signal.trigger();
  }
};

// Both parameters are taken by value and so live in the coroutine frame: a held call keeps its
// gate alive even after the fixture has moved on to a new one. The result is likewise fixed when
// the call starts, not when the gate opens.
QCoro::Task<ProcessResult> gatedRun(std::shared_ptr<Gate> gate, ProcessResult result) {
  ++gate->calls;
  if (!gate->isOpen) co_await qCoro(&gate->signal, &QAction::triggered);
  ++gate->answered;
  co_return result;
}

// The order matters: the first name is the one the page shows, and stores if no name is set yet.
// The lines end in CRLF, so the tests also cover that the carriage return is cut off.
const ProcessResult kTwoPrinters{.exitCode = 0, .stdOut = QStringLiteral("POS-58\r\nKitchen Printer\r\n")};

class PrinterPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate = std::make_shared<Gate>();
    gate->open();  // most tests let discovery answer at once
    makeService(bridge.baseUrl());
  }
  void TearDown() override {
    page.reset();
    // Let a discovery still held at the gate finish, so its coroutine frames are freed.
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(gate->answered, gate->calls, 5000);
    recorder.reset();
    controller.reset();
  }

  void makeService(const QString& bridgeUrl) { bridgeUrl_ = bridgeUrl; }

  // A fresh controller holding `initial`, and the page on it, as the shell builds it.
  void open(BridgeSettings initial = BridgeSettings()) {
    page.reset();
    BridgeApiConfig config;
    config.bridgeBaseUrl = bridgeUrl_;
    config.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort());
    config.runner = [gate = gate, this](QString, QStringList) { return gatedRun(gate, printersAnswer); };
    controller = talvex::test::pageController(config, initial);
    recorder = std::make_unique<talvex::test::SettingsRecorder>(*controller);
    page = std::make_unique<PrinterPage>(*controller);
    page->resize(1000, 800);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  const BridgeSettings& settings() const { return controller->settings(); }
  QList<BridgeSettings>& changes() { return recorder->records; }
  void waitForDiscovery() { QTRY_VERIFY_WITH_TIMEOUT(refresh()->isEnabled(), 10000); }

  // Looks the widget up afresh on each call, so the accessors below stay right after a test has
  // replaced the page. The check is an EXPECT because gtest's fatal assertions can't be used in a
  // function that returns a value.
  template <typename T>
  T* find(const char* name) {
    auto* w = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  ActionButton* refresh() { return find<ActionButton>("refreshPrintersButton"); }
  Dropdown* printers() { return find<Dropdown>("printerDropdown"); }
  QLineEdit* chars() { return find<QLineEdit>("charsPerLineField"); }
  QLineEdit* dots() { return find<QLineEdit>("widthDotsField"); }
  ActionButton* printButton() { return find<ActionButton>("printTestButton"); }
  InlineNotice* notice() { return find<InlineNotice>("testPrintResult"); }

  HttpResponder bridge;
  std::shared_ptr<Gate> gate;
  ProcessResult printersAnswer = kTwoPrinters;
  QString bridgeUrl_;
  std::unique_ptr<talvex::ShellController> controller;
  std::unique_ptr<talvex::test::SettingsRecorder> recorder;
  std::unique_ptr<PrinterPage> page;
};

using talvex::test::chooseFromList;

// Replaces the field's text in one edit, as a paste does.
void replaceText(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  // An empty text has nothing to paste, so Backspace deletes the selection instead.
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Backspace);
    return;
  }
  // A paste reaches the page as a single edit. Typed key by key, 64 would be stored as 6 and then
  // as 64, and tests that expect exactly one change would fail.
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

QStringList itemTexts(const Dropdown* d) {
  QStringList out;
  for (int i = 0; i < d->count(); ++i) out << d->itemText(i);
  return out;
}

}  // namespace

TEST_F(PrinterPageTest, BeforeDiscoveryThePrinterListIsBlankAndTheRefreshButtonSpins) {
  gate = std::make_shared<Gate>();  // held shut
  makeService(bridge.baseUrl());
  open();
  QTRY_COMPARE(gate->calls, 1);
  EXPECT_EQ(printers()->count(), 0);
  EXPECT_FALSE(printers()->isEnabled());
  EXPECT_EQ(printers()->currentText(), "");
  EXPECT_TRUE(refresh()->showsSpinner());
  EXPECT_FALSE(refresh()->isEnabled());
  EXPECT_EQ(refresh()->toolTip(), "Refresh Printers");
  EXPECT_TRUE(changes().isEmpty());

  gate->open();
  waitForDiscovery();
  EXPECT_FALSE(refresh()->showsSpinner());
  EXPECT_TRUE(printers()->isEnabled());
  EXPECT_EQ(itemTexts(printers()), (QStringList{"POS-58", "Kitchen Printer"}));
}

TEST_F(PrinterPageTest, FirstDiscoveryStoresTheFirstNameIntoAnEmptyPrinterName) {
  open();
  waitForDiscovery();
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0], BridgeSettings().copyWith({.printerName = QStringLiteral("POS-58")}));
  EXPECT_EQ(printers()->currentText(), "POS-58");

  // A later refresh leaves the now stored name alone.
  QTest::mouseClick(refresh(), Qt::LeftButton);
  QTRY_COMPARE(gate->answered, 2);
  waitForDiscovery();
  EXPECT_EQ(changes().size(), 1);
}

TEST_F(PrinterPageTest, AStoredNameThatNoPrinterBearsStaysStoredWhileTheFirstIsShown) {
  open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("Back Office Laser")}));
  waitForDiscovery();
  EXPECT_TRUE(changes().isEmpty());
  EXPECT_EQ(settings().printerName, "Back Office Laser");
  EXPECT_EQ(printers()->currentText(), "POS-58");  // shown only

  QTest::mouseClick(refresh(), Qt::LeftButton);
  QTRY_COMPARE(gate->answered, 2);
  waitForDiscovery();
  EXPECT_TRUE(changes().isEmpty());

  chooseFromList(printers(), "Kitchen Printer");
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0].printerName, "Kitchen Printer");
  EXPECT_EQ(printers()->currentText(), "Kitchen Printer");
}

TEST_F(PrinterPageTest, RefreshKeepsTheOldEntriesWhileItSpins) {
  open();
  waitForDiscovery();
  gate->isOpen = false;
  printersAnswer.stdOut = QStringLiteral("Bar Printer\n");
  QTest::mouseClick(refresh(), Qt::LeftButton);
  QTRY_COMPARE(gate->calls, 2);
  EXPECT_TRUE(refresh()->showsSpinner());
  EXPECT_FALSE(refresh()->isEnabled());
  EXPECT_EQ(itemTexts(printers()), (QStringList{"POS-58", "Kitchen Printer"}));

  gate->open();
  waitForDiscovery();
  EXPECT_EQ(itemTexts(printers()), QStringList{"Bar Printer"});
  // The stored name is no longer on the list: the first one is shown, nothing is stored.
  EXPECT_EQ(printers()->currentText(), "Bar Printer");
  EXPECT_EQ(settings().printerName, "POS-58");
  EXPECT_EQ(changes().size(), 1);
}

TEST_F(PrinterPageTest, DriverAndPresetListsCarryTheirLabelsAndValues) {
  open();
  auto* driver = find<Dropdown>("driverDropdown");
  auto* preset = find<Dropdown>("presetDropdown");
  const QStringList driverLabels{"Auto-Detect", "ESC/POS (Thermal)", "Windows GDI (Laser/Ink)", "Dot Matrix (Impact)"};
  const QStringList driverValues{"Auto", "EscPos", "WindowsDriver", "DotMatrix"};
  const QStringList presetLabels{"Auto (Default 80mm)",
                                 "80mm Roll (48 Cols / 576 Dots)",
                                 "58mm Roll (32 Cols / 384 Dots)",
                                 "76mm Roll (40 Cols / 512 Dots)",
                                 "A4 Full Page (80 Cols / 1200 Dots)",
                                 "Custom Configuration"};
  const QStringList presetValues{"Auto", "Roll80", "Roll58", "Roll76", "A4", "Custom"};
  EXPECT_EQ(itemTexts(driver), driverLabels);
  EXPECT_EQ(itemTexts(preset), presetLabels);
  for (int i = 0; i < driver->count(); ++i) EXPECT_EQ(driver->itemData(i).toString(), driverValues[i]);
  for (int i = 0; i < preset->count(); ++i) EXPECT_EQ(preset->itemData(i).toString(), presetValues[i]);
  EXPECT_EQ(driver->currentText(), "Auto-Detect");
  EXPECT_EQ(preset->currentText(), "Auto (Default 80mm)");

  waitForDiscovery();
  changes().clear();
  const BridgeSettings before = settings();
  chooseFromList(driver, "ESC/POS (Thermal)");
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0], before.copyWith({.driverMode = QStringLiteral("EscPos")}));
  EXPECT_EQ(driver->currentText(), "ESC/POS (Thermal)");
}

TEST_F(PrinterPageTest, TheWheelOverAClosedDropdownScrollsThePageAndChangesNothing) {
  open();
  waitForDiscovery();
  page->resize(1000, 300);  // short enough to scroll
  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 5000);
  changes().clear();
  const QString charsText = chars()->text();
  const QString dotsText = dots()->text();
  for (const char* name : {"printerDropdown", "driverDropdown", "presetDropdown"}) {
    auto* dropdown = find<Dropdown>(name);
    const QString shown = dropdown->currentText();
    bar->setValue(0);
    talvex::test::rollWheel(dropdown, -1);
    EXPECT_GT(bar->value(), 0) << name << ": the page did not scroll";
    bar->setValue(bar->maximum());
    talvex::test::rollWheel(dropdown, 1);
    EXPECT_LT(bar->value(), bar->maximum()) << name << ": the page did not scroll back";
    EXPECT_EQ(dropdown->currentText(), shown) << name;
    EXPECT_FALSE(dropdown->hasFocus()) << name;
  }
  EXPECT_TRUE(changes().isEmpty());
  EXPECT_EQ(chars()->text(), charsText);
  EXPECT_EQ(dots()->text(), dotsText);

  // The keyboard on a dropdown the operator has focused still chooses.
  auto* driver = find<Dropdown>("driverDropdown");
  driver->setFocus();
  QTest::keyClick(driver, Qt::Key_Down);
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0].driverMode, "EscPos");
}

TEST_F(PrinterPageTest, APresetStoresItsThreeValuesInOneChange) {
  open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("POS-58")}));
  waitForDiscovery();
  auto* preset = find<Dropdown>("presetDropdown");
  for (const auto& row : talvex::test::kPresetCases) {
    SCOPED_TRACE(row.label);
    changes().clear();
    const BridgeSettings before = settings();
    chooseFromList(preset, row.label);
    ASSERT_EQ(changes().size(), 1);
    EXPECT_EQ(changes()[0], before.copyWith({.layoutMode = QString::fromLatin1(row.value),
                                             .charsPerLine = row.chars,
                                             .printWidthDots = row.dots}));
    EXPECT_EQ(changes()[0].lineSpacingDots(), 30);
    // The fields show what the preset stored.
    EXPECT_EQ(chars()->text(), QString::number(row.chars));
    EXPECT_EQ(dots()->text(), QString::number(row.dots));
  }
}

TEST_F(PrinterPageTest, TypingAfterAPresetKeepsThePreset) {
  open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("POS-58")}));
  waitForDiscovery();
  chooseFromList(find<Dropdown>("presetDropdown"), "58mm Roll (32 Cols / 384 Dots)");
  changes().clear();
  chars()->setFocus();
  chars()->selectAll();
  QTest::keyClicks(chars(), "42");
  ASSERT_FALSE(changes().isEmpty());
  EXPECT_EQ(settings().layoutMode, "Roll58");
  EXPECT_EQ(settings().charsPerLine, 42);
  EXPECT_EQ(settings().printWidthDots, 384);
  EXPECT_EQ(find<Dropdown>("presetDropdown")->currentText(), "58mm Roll (32 Cols / 384 Dots)");
}

TEST_F(PrinterPageTest, NumberFieldsStoreOnlyWholeNumbersAboveZero) {
  for (bool charsField : {true, false}) {
    for (const auto& row : talvex::test::kNumberCases) {
      SCOPED_TRACE(std::string(charsField ? "Chars Per Line: \"" : "Width Dots: \"") + row.text + "\"");
      page.reset();
      open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("POS-58")}));
      waitForDiscovery();
      const BridgeSettings before = settings();
      QLineEdit* field = charsField ? chars() : dots();
      replaceText(field, QString::fromUtf8(row.text));

      EXPECT_EQ(field->text(), QString::fromUtf8(row.text));  // the typed text is kept either way
      if (row.stored) {
        const BridgeSettings stored = charsField ? before.copyWith({.charsPerLine = *row.stored})
                                                 : before.copyWith({.printWidthDots = *row.stored});
        EXPECT_EQ(settings(), stored);
        // A number equal to the one held (the default 48 written as "+0x30") changes nothing, so nobody hears.
        ASSERT_EQ(changes().size(), stored == before ? 0 : 1);
        if (!changes().isEmpty()) EXPECT_EQ(changes()[0], stored);
      } else {
        EXPECT_TRUE(changes().isEmpty());
        EXPECT_EQ(settings(), before);
      }
    }
  }
}

TEST_F(PrinterPageTest, TypingSixThenFourStoresSixThenSixtyFour) {
  open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("POS-58")}));
  waitForDiscovery();
  const BridgeSettings before = settings();
  replaceText(dots(), QString());
  EXPECT_TRUE(changes().isEmpty());
  QTest::keyClick(dots(), Qt::Key_6);
  QTest::keyClick(dots(), Qt::Key_4);
  ASSERT_EQ(changes().size(), 2);
  EXPECT_EQ(changes()[0], before.copyWith({.printWidthDots = 6}));
  EXPECT_EQ(changes()[1], before.copyWith({.printWidthDots = 64}));
}

TEST_F(PrinterPageTest, ARerenderNeverRewritesTextBeingTyped) {
  open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("POS-58")}));
  waitForDiscovery();
  replaceText(chars(), QString());  // emptied while a number is being replaced
  replaceText(dots(), QStringLiteral("12a"));
  ASSERT_TRUE(changes().isEmpty());
  // Other fields change, a probe comes in, the palette hook re-renders the whole page.
  controller->_changeSettings(settings().copyWith({.driverMode = QStringLiteral("EscPos")}));
  controller->_applyProbe(talvex::BridgeServiceStatus::online("2.4.1", "POS-58", 9),
                          talvex::WhatsAppServiceStatus::offline());
  page->renderAll();
  EXPECT_EQ(find<Dropdown>("driverDropdown")->currentText(), "ESC/POS (Thermal)");
  EXPECT_EQ(chars()->text(), "");
  EXPECT_EQ(dots()->text(), "12a");
  QTest::keyClicks(chars(), "5");
  EXPECT_EQ(chars()->text(), "5");
  EXPECT_EQ(settings().charsPerLine, 5);
}

TEST_F(PrinterPageTest, SuccessfulTestPrintNamesThePrinterEvenWhenThereIsNone) {
  bridge.route("/print/receipt", {.status = 200, .body = "{}", .delayMs = 300});
  gate = std::make_shared<Gate>();  // discovery held: printerName stays empty
  makeService(bridge.baseUrl());
  open();
  QTest::mouseClick(printButton(), Qt::LeftButton);
  EXPECT_FALSE(printButton()->isEnabled());
  EXPECT_TRUE(printButton()->showsSpinner());
  EXPECT_EQ(printButton()->shownText(), "Printing...");
  QTRY_VERIFY_WITH_TIMEOUT(printButton()->isEnabled(), 10000);
  EXPECT_EQ(printButton()->shownText(), "Print Test Receipt");
  EXPECT_FALSE(printButton()->showsSpinner());
  EXPECT_EQ(notice()->text(), "✅ Test receipt sent successfully to !");
  EXPECT_TRUE(notice()->isVisible());
  EXPECT_EQ(notice()->palette().color(QPalette::WindowText), QColor(0x16A34A));
  EXPECT_EQ(bridge.requestsFor("/print/receipt").size(), 1);

  // The name is the one the page holds when the answer arrives.
  controller->_changeSettings(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("EPSON TM-T20III")}));
  QTest::mouseClick(printButton(), Qt::LeftButton);
  EXPECT_FALSE(notice()->isVisible());  // the old notice goes when the next attempt starts
  QTRY_VERIFY_WITH_TIMEOUT(printButton()->isEnabled(), 10000);
  EXPECT_EQ(notice()->text(), "✅ Test receipt sent successfully to EPSON TM-T20III!");
  EXPECT_TRUE(talvex::test::rendersLiterally(notice()));

  // A name the bridge reported is shown as it is, never as markup.
  const QString markup = QStringLiteral("<b>POS</b> <img src=\"x\">");
  controller->_changeSettings(BridgeSettings(BridgeSettingsInit{.printerName = markup}));
  QTest::mouseClick(printButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(printButton()->isEnabled(), 10000);
  EXPECT_EQ(notice()->text(), "✅ Test receipt sent successfully to " + markup + "!");
  EXPECT_TRUE(talvex::test::rendersLiterally(notice()));
}

TEST_F(PrinterPageTest, UnreachableBridgeGivesTheRedFailureNotice) {
  // Nothing listens on this port, so the request fails. The port named in the notice below is
  // fixed wording and doesn't follow the address used here.
  makeService(QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort()));
  open(BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("POS-58")}));
  QTest::mouseClick(printButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(printButton()->isEnabled(), 15000);
  EXPECT_EQ(notice()->text(), "❌ Failed to send print. Ensure Terminal Bridge is running on port 17890.");
  EXPECT_EQ(notice()->palette().color(QPalette::WindowText), QColor(0xDC2626));
  EXPECT_EQ(printButton()->shownText(), "Print Test Receipt");
}

TEST_F(PrinterPageTest, AnswersArrivingAfterThePageWasLeftAreDropped) {
  bridge.route("/print/receipt", {.status = 200, .body = "{}", .delayMs = 300});
  gate = std::make_shared<Gate>();
  makeService(bridge.baseUrl());
  open();
  QTRY_COMPARE(gate->calls, 1);
  QTest::mouseClick(printButton(), Qt::LeftButton);
  QTRY_COMPARE(bridge.requestsFor("/print/receipt").size(), 1);

  page.reset();  // the shell switched to another page
  gate->open();
  QTRY_COMPARE(gate->answered, 1);
  // A print started after the page's one finishes after it: by then the page's answer has come back.
  EXPECT_TRUE(talvex::test::runTask(controller->apiService()->sendTestPrint()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(changes().isEmpty());  // not even the automatic first printer

  // A fresh page starts its own discovery, whose answer counts.
  open();
  waitForDiscovery();
  EXPECT_EQ(gate->calls, 2);
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0].printerName, "POS-58");
  EXPECT_FALSE(notice()->isVisible());
}
