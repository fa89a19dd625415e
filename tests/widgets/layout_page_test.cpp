/*
 * Drives a receipt layout page with real clicks, keys and wheel turns, and checks what reaches the
 * controller's settings and what the widgets then show. Changes travel in a loop: a widget asks
 * the controller, the controller replaces its settings and signals, and the page updates the
 * widget for the changed field. The footer field is the exception, since it keeps the operator's
 * text whatever the controller holds. A host gives each case its own controller, recorder and
 * page, while the preview cases swap a process-wide URL launcher and must put it back to null.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QCoro/QCoroSignal>
#include <memory>

#include "components/dropdown.h"
#include "components/toggle_chip.h"
#include "components/toggle_switch.h"
#include "dropdown_clicks.h"
#include "page_controller.h"
#include "pages/layout_page.h"
#include "services/system/url_launcher.h"
#include "support/run_task.h"
#include "theme/talvex_theme.h"

using talvex::BridgeSettings;
using talvex::BridgeSettingsChanges;
using talvex::Dropdown;
using talvex::LayoutPage;
using talvex::ToggleChip;

namespace {

// The page on a controller of its own; each change the page makes is recorded.
struct LayoutHost {
  // Member order matters: the page holds on to the controller, so it is declared last and
  // destroyed first.
  std::unique_ptr<talvex::ShellController> controller;
  // Attached before the page exists, so a change made while the page is being built would be
  // recorded too.
  talvex::test::SettingsRecorder recorder;
  // Another name for the recorder's own list. Clearing it empties the recorder's records but not
  // its list of fields.
  QList<BridgeSettings>& changes = recorder.records;
  std::unique_ptr<LayoutPage> page;

  explicit LayoutHost(const BridgeSettings& initial = BridgeSettings())
      : controller(talvex::test::pageController(talvex::test::unreachableApi(), initial)), recorder(*controller) {
    page = std::make_unique<LayoutPage>(*controller);
    page->resize(1100, 900);
    page->show();
  }
  [[nodiscard]] const BridgeSettings& settings() const { return controller->settings(); }
  template <typename T>
  T* find(const char* name) {
    auto* w = page->findChild<T*>(QString::fromLatin1(name));
    // A function that returns a value cannot use ASSERT, so a missing child is reported here by
    // name and null is still returned. Callers that go on to use it should assert first.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

// Ties a tile to its setting through member pointers: one reads the value from the settings, the
// other names the matching optional in a change set. Both must point at the same setting.
struct SwitchRow {
  const char* chip;
  const char* label;
  bool BridgeSettings::*field;
  std::optional<bool> BridgeSettingsChanges::*change;
  bool byDefault;
};

// The order is relied on: the first five rows are the tiles that the wrapping case counts as one
// card. Eight settings start on, the last two off.
const SwitchRow kSwitches[] = {
    {"showLogoChip", "Business Logo", &BridgeSettings::showLogo, &BridgeSettingsChanges::showLogo, true},
    {"showBranchNameChip", "Branch Name", &BridgeSettings::showBranchName, &BridgeSettingsChanges::showBranchName,
     true},
    {"showBranchAddressChip", "Branch Address", &BridgeSettings::showBranchAddress,
     &BridgeSettingsChanges::showBranchAddress, true},
    {"showBranchPhoneChip", "Phone Number", &BridgeSettings::showBranchPhone, &BridgeSettingsChanges::showBranchPhone,
     true},
    {"showBarcodeChip", "Invoice Barcode", &BridgeSettings::showBarcode, &BridgeSettingsChanges::showBarcode, true},
    {"showSalesmanChip", "Salesman Name", &BridgeSettings::showSalesman, &BridgeSettingsChanges::showSalesman, true},
    {"showCashierChip", "Cashier Name", &BridgeSettings::showCashier, &BridgeSettingsChanges::showCashier, true},
    {"showWalkInCustomerChip", "Show \"Walk-in\" Customer", &BridgeSettings::showWalkInCustomer,
     &BridgeSettingsChanges::showWalkInCustomer, true},
    {"showLineNumbersChip", "Row Line Numbers", &BridgeSettings::showLineNumbers,
     &BridgeSettingsChanges::showLineNumbers, false},
    {"compactLineSpacingChip", "Compact Line Spacing", &BridgeSettings::compactLineSpacing,
     &BridgeSettingsChanges::compactLineSpacing, false},
};

// Only one optional is filled, so copyWith keeps the other fields. Comparing whole settings with
// this result therefore also catches a tile that changes a second field.
BridgeSettings with(const BridgeSettings& s, const SwitchRow& row, bool value) {
  BridgeSettingsChanges c;
  c.*(row.change) = value;
  return s.copyWith(c);
}

using talvex::test::chooseFromList;

// Notes each URL and answers without suspending. canOpen is read at each query, so a case can
// change the answer between two clicks.
class RecordingLauncher : public talvex::UrlLauncher {
 public:
  bool canOpen = false;
  QStringList asked, opened;
  QCoro::Task<bool> canLaunch(QString url) override {
    asked.append(url);
    co_return canOpen;
  }
  QCoro::Task<bool> launch(QString url) override {
    opened.append(url);
    co_return true;
  }
};

}  // namespace

TEST(LayoutPage, DefaultsShowAsTheSettingsSay) {
  LayoutHost host;
  for (const auto& row : kSwitches) {
    auto* chip = host.find<ToggleChip>(row.chip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->label()->text(), QString::fromUtf8(row.label));
    EXPECT_EQ(chip->toggle()->isChecked(), row.byDefault) << row.chip;
    // Each tile has the same width whatever its label. The wrapping case below depends on that for
    // its row counts.
    EXPECT_EQ(chip->width(), 210);
  }
  EXPECT_EQ(host.find<Dropdown>("discountDropdown")->currentText(), "Summary Total Only");
  auto* footer = host.find<QLineEdit>("footerField");
  EXPECT_EQ(footer->text(), "Thank you for shopping with us!");
  EXPECT_EQ(footer->placeholderText(), "e.g. Thank you for shopping with us! Returns accepted within 7 days.");
  // Showing the settings must not write them back as a change.
  EXPECT_TRUE(host.changes.isEmpty());
}

TEST(LayoutPage, EachTileChangesOnlyItsOwnFieldByLabelTapAndBySwitch) {
  LayoutHost host;
  for (const auto& row : kSwitches) {
    SCOPED_TRACE(row.chip);
    auto* chip = host.find<ToggleChip>(row.chip);
    ASSERT_NE(chip, nullptr);
    // A copy, not a reference, because the controller's settings change with the clicks below.
    const BridgeSettings before = host.settings();
    const bool was = before.*(row.field);

    // A tap on the label flips the field and nothing else.
    QTest::mouseClick(chip->label(), Qt::LeftButton);
    // Asserted, since last() on an empty list is not allowed. The size runs 1, 2, 3 within a tile,
    // so one click that made two changes would fail here.
    ASSERT_EQ(host.changes.size(), 1);
    EXPECT_EQ(host.changes.last(), with(before, row, !was));
    EXPECT_EQ(chip->toggle()->isChecked(), !was);

    // The switch flips it back, again touching nothing else.
    QTest::mouseClick(chip->toggle(), Qt::LeftButton);
    ASSERT_EQ(host.changes.size(), 2);
    EXPECT_EQ(host.changes.last(), before);
    EXPECT_EQ(chip->toggle()->isChecked(), was);

    // Anywhere on the tile counts, the left edge by the icon too.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(4, chip->height() / 2));
    ASSERT_EQ(host.changes.size(), 3);
    EXPECT_EQ(host.changes.last(), with(before, row, !was));
    // The third flip is not undone, so later tiles start from settings in which the earlier ones
    // are already changed. That is why before is read anew for each row.
    host.changes.clear();
  }
}

TEST(LayoutPage, ATileShowsOnlyWhatTheControllerSaysItHolds) {
  LayoutHost host;
  auto* chip = host.find<ToggleChip>("showLineNumbersChip");
  // Taken while the tile is off, to compare with after the silent change.
  const QColor offFill = chip->fillColor();

  {
    const QSignalBlocker quiet(host.controller.get());  // the change is taken in, but nobody hears of it
    QTest::mouseClick(chip->toggle(), Qt::LeftButton);
  }
  // The controller holds the new value while the tile still shows the old one, so the click alone
  // does not move the switch.
  EXPECT_TRUE(host.settings().showLineNumbers);
  EXPECT_FALSE(chip->toggle()->isChecked());  // still off: the page has not been told
  EXPECT_EQ(chip->fillColor(), offFill);

  // Reads all the settings again without needing a signal, which brings the tile back in step.
  host.page->renderAll();
  EXPECT_TRUE(chip->toggle()->isChecked());
  EXPECT_EQ(chip->fillColor(), talvex::withOpacity(QColor::fromRgba(0xFFE2622B), 0.12));
  EXPECT_EQ(chip->borderColor(), talvex::withOpacity(QColor::fromRgba(0xFFE2622B), 0.5));
}

TEST(LayoutPage, TilesFlowAndWrapWithTheWidth) {
  LayoutHost host;
  // Counts rows as the number of different top edges. Positions are mapped to the page because a
  // tile's own y is relative to its parent.
  const auto rowsOfCardOne = [&] {
    QSet<int> tops;
    for (int i = 0; i < 5; ++i) {
      auto* chip = host.find<ToggleChip>(kSwitches[i].chip);
      tops.insert(chip->mapTo(host.page.get(), QPoint(0, 0)).y());
    }
    return tops.size();
  };
  // Five tiles of 210 need 1050 pixels before gaps, so one row can hold them.
  host.page->resize(1400, 900);
  QTRY_COMPARE(rowsOfCardOne(), 1);
  // Two tiles take 420 pixels and three would take 630, so at most two fit in 560 and five tiles
  // need at least three rows. The layout may settle later, hence the retrying checks.
  host.page->resize(560, 900);
  QTRY_VERIFY(rowsOfCardOne() >= 3);
  // Wrapped tiles never overlap.
  auto* first = host.find<ToggleChip>(kSwitches[0].chip);
  // With at most two tiles to a row, the third is on a lower row than the first.
  auto* third = host.find<ToggleChip>(kSwitches[2].chip);
  // Each geometry is relative to its tile's parent, so it is shifted by the parent's position
  // before the two are compared.
  EXPECT_FALSE(first->geometry()
                   .translated(first->parentWidget()->pos())
                   .intersects(third->geometry().translated(third->parentWidget()->pos())));
}

TEST(LayoutPage, DiscountChoiceStoresItsValue) {
  LayoutHost host;
  auto* dropdown = host.find<Dropdown>("discountDropdown");
  const BridgeSettings before = host.settings();
  chooseFromList(dropdown, "Line Item Breakdown");
  ASSERT_EQ(host.changes.size(), 1);
  // The stored value is the item's data, not the label that the operator reads.
  EXPECT_EQ(host.changes.last(), before.copyWith({.discountDisplay = QStringLiteral("ITEM_LINE")}));
  EXPECT_EQ(dropdown->currentText(), "Line Item Breakdown");

  const QStringList labels{"None (Hidden)", "Summary Total Only", "Line Item Breakdown", "Percentage % Breakdown"};
  const QStringList values{"NONE", "SUMMARY", "ITEM_LINE", "PERCENTAGE"};
  // Labels and values are matched by index, so adding or moving an item means changing both lists.
  ASSERT_EQ(dropdown->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dropdown->itemText(i), labels[i]);
    EXPECT_EQ(dropdown->itemData(i).toString(), values[i]);
  }
}

TEST(LayoutPage, TheWheelOverTheClosedDiscountListScrollsThePage) {
  LayoutHost host;
  // Low enough that the page overflows. Without a scroll range the wheel would have nothing to
  // move.
  host.page->resize(1100, 300);
  auto* dropdown = host.find<Dropdown>("discountDropdown");
  auto* scroll = host.page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 5000);
  const QString shown = dropdown->currentText();
  for (int notches : {-1, 1}) {
    // Starts at the end that leaves room: a turn of -1 scrolls down from the top, a turn of 1
    // scrolls up from the bottom.
    bar->setValue(notches < 0 ? 0 : bar->maximum());
    const int before = bar->value();
    talvex::test::rollWheel(dropdown, notches);
    EXPECT_NE(bar->value(), before) << notches;
  }
  EXPECT_EQ(dropdown->currentText(), shown);
  EXPECT_TRUE(host.changes.isEmpty());
}

TEST(LayoutPage, FooterIsStoredExactlyAsTypedAndSurvivesRerenders) {
  LayoutHost host;
  auto* footer = host.find<QLineEdit>("footerField");
  footer->setFocus();
  footer->selectAll();
  QTest::keyClick(footer, Qt::Key_Backspace);
  ASSERT_FALSE(host.changes.isEmpty());
  // An emptied footer is stored as empty and does not fall back to the default text.
  EXPECT_EQ(host.changes.last().footerText, "");

  // Spaces at both ends show that nothing is trimmed, neither in the settings nor in the field.
  QTest::keyClicks(footer, "  Visit again  ");
  EXPECT_EQ(host.changes.last().footerText, "  Visit again  ");
  EXPECT_EQ(footer->text(), "  Visit again  ");
  // Only the footer moved.
  EXPECT_EQ(host.changes.last(), BridgeSettings().copyWith({.footerText = QStringLiteral("  Visit again  ")}));

  // Other footer text from the controller (say, a load of other settings) leaves the field alone.
  host.controller->_changeSettings(BridgeSettings());
  // The controller is back on the default footer now, while the field still shows what was typed.
  EXPECT_EQ(footer->text(), "  Visit again  ");
}

TEST(LayoutPage, AFieldChangeUpdatesOnlyTheWidgetThatShowsIt) {
  LayoutHost host;
  auto* footer = host.find<QLineEdit>("footerField");
  auto* discount = host.find<Dropdown>("discountDropdown");
  auto* logo = host.find<ToggleChip>("showLogoChip");
  auto* barcode = host.find<ToggleChip>("showBarcodeChip");
  footer->setFocus();
  footer->setCursorPosition(5);
  // The spies start after the setup above, so they count only what the settings change causes.
  QSignalSpy footerTouched(footer, &QLineEdit::textChanged);
  QSignalSpy barcodeTouched(barcode->toggle(), &QAbstractButton::toggled);

  // One replacement of three fields: the footer's text and cursor stay, the other two follow.
  host.controller->_changeSettings(host.settings().copyWith(
      {.showLogo = false, .discountDisplay = QStringLiteral("NONE"), .footerText = QStringLiteral("Bye")}));
  // The comparison includes the order of the fields. Three fields are reported, yet the next check
  // finds a single settings record.
  EXPECT_EQ(host.recorder.fields,
            (QList<talvex::SettingsField>{talvex::SettingsField::showLogo, talvex::SettingsField::discountDisplay,
                                          talvex::SettingsField::footerText}));
  EXPECT_EQ(host.changes.size(), 1);
  EXPECT_FALSE(logo->toggle()->isChecked());
  EXPECT_EQ(discount->currentText(), "None (Hidden)");
  EXPECT_EQ(footer->text(), "Thank you for shopping with us!");
  // QLineEdit::setText moves the cursor to the end, so a cursor still at 5 shows that the text was
  // not set again.
  EXPECT_EQ(footer->cursorPosition(), 5);
  EXPECT_EQ(footerTouched.count(), 0);
  // toggled is emitted only when the state changes, so zero means that the switch never flipped,
  // even for a moment.
  EXPECT_EQ(barcodeTouched.count(), 0);
  EXPECT_TRUE(barcode->toggle()->isChecked());
}

TEST(LayoutPage, PreviewAsksFirstAndOpensOnlyWhenItCan) {
  RecordingLauncher launcher;
  // The launcher is a local held through a process-wide pointer, so the pointer is set back to
  // null before the case ends.
  talvex::UrlLauncher::setInstance(&launcher);
  LayoutHost host;
  auto* button = host.find<QPushButton>("livePreviewButton");
  ASSERT_NE(button, nullptr);
  const auto before = QApplication::topLevelWidgets().size();

  QTest::mouseClick(button, Qt::LeftButton);
  QTRY_COMPARE(launcher.asked.size(), 1);
  EXPECT_EQ(launcher.asked.first(), "http://127.0.0.1:17890/preview/receipt");
  // Gives a launch that should not happen the chance to show up before the list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(launcher.opened.isEmpty());

  launcher.canOpen = true;
  // The second click asks again and is not answered from the earlier refusal.
  QTest::mouseClick(button, Qt::LeftButton);
  QTRY_COMPARE(launcher.opened.size(), 1);
  EXPECT_EQ(launcher.opened.first(), "http://127.0.0.1:17890/preview/receipt");

  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);  // no dialog, no notice
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(host.changes.isEmpty());
  talvex::UrlLauncher::setInstance(nullptr);
}

// Answers the can-open query only when the test opens the gate.
class GatedLauncher : public talvex::UrlLauncher {
 public:
  QAction gate;
  // Set before the action is triggered, so a query made after open() returns at once and does not
  // wait for a second trigger.
  bool gateOpen = false;
  QStringList asked, opened;
  // The URL is taken by value because the coroutine may suspend, and a reference could outlive the
  // caller's string.
  QCoro::Task<bool> canLaunch(QString url) override {
    asked.append(url);
    if (!gateOpen) co_await qCoro(&gate, &QAction::triggered);
    co_return true;
  }
  QCoro::Task<bool> launch(QString url) override {
    opened.append(url);
    co_return true;
  }
  void open() {
    gateOpen = true;
    gate.trigger();
  }
};

TEST(LayoutPage, PreviewOpensEvenWhenThePageWasLeftDuringTheQuery) {
  GatedLauncher launcher;
  talvex::UrlLauncher::setInstance(&launcher);
  {
    LayoutHost host;
    QTest::mouseClick(host.find<QPushButton>("livePreviewButton"), Qt::LeftButton);
    QTRY_COMPARE(launcher.asked.size(), 1);
    // Destroys the page while its query is still waiting at the gate. The controller follows at
    // the end of the block, so the rest of the preview must run without either.
    host.page.reset();  // the operator chose another page
  }
  launcher.open();
  // An expectation around qWaitFor, not a QTRY macro, because those return from the function on
  // failure and would skip the reset of the launcher.
  EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.opened.size() == 1; }, 5000));
  // value(0) gives an empty string if nothing was opened, where first() would not be allowed.
  EXPECT_EQ(launcher.opened.value(0), "http://127.0.0.1:17890/preview/receipt");
  talvex::UrlLauncher::setInstance(nullptr);
}

TEST(LayoutPage, PreviewWithNoHandlerDoesNothing) {
  talvex::UrlLauncher::setInstance(nullptr);
  LayoutHost host;
  auto* button = host.find<QPushButton>("livePreviewButton");
  const auto before = QApplication::topLevelWidgets().size();
  QTest::mouseClick(button, Qt::LeftButton);
  // A second click shows that the first one did not leave the button stuck.
  QTest::mouseClick(button, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(host.changes.isEmpty());
}
