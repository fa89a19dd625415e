// The keyboard through an operator's day: a control that greys out while its action runs keeps the focus,
// Ctrl+S saves, Enter and Space open a navigation entry, and an entry's focus ring is drawn whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "shell/chrome/header_bar.h"
#include "shell/chrome/nav_item.h"
#include "shell/chrome/sidebar.h"
#include "shell/main_shell.h"
#include "shell/replace_settings_dialog.h"
#include "shell/shell_notice.h"
#include "support/http_responder.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

// Fixture for keyboard tests on an active window with an online bridge and an unreachable daemon.
// Key presses go to the application's focus widget, so the window must be active before any test
// sends one.
class OperatorKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    TalvexStyle::setTheme(false);  // the application's style, which draws the keyboard ring
    bridge_.route("/health", test::json(R"({"version":"2.4.1","defaultPrinter":"EPSON TM-T20III"})"));
    // Long enough to press keys while the receipt is on its way.
    bridge_.route("/print/receipt", test::json("{}", 200, 400));
  }
  void TearDown() override {
    // The prepared answer is set through a static call and outlives the window, and the lambda
    // given to it refers to a test's locals, so it is cleared after every test.
    ReplaceSettingsDialog::setNextAnswer({});
    shell_.reset();
  }

  MainShell* window() {
    MainShell::Options o;
    o.api.bridgeBaseUrl = bridge_.baseUrl();
    o.api.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    o.api.runner = runner_.runner();
    o.api.settingsEnvironment = root_.environment();
    // No settle function is passed here, so the shell keeps its own default.
    shell_ = std::make_unique<MainShell>(nullptr, std::move(o));
    QObject::connect(shell_.get(), &MainShell::themeToggleRequested, [this] { ++themeToggles_; });
    shell_->resize(1180, 760);
    shell_->show();
    shell_->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and pressSpace() would have no
    // receiver.
    EXPECT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    // Keeps periodic refreshes from changing the controls while keys are being sent.
    shell_->controller()->statusTimer()->stop();
    return shell_.get();
  }

  QString settingsPath() const { return root_.settingsPath(); }

  // Space on whatever has the focus, as the operator presses it.
  static void pressSpace() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }

  test::HttpResponder bridge_;
  test::ScriptedRunner runner_;
  test::SettingsSandbox root_;
  std::unique_ptr<MainShell> shell_;
  int themeToggles_ = 0;
};

TEST_F(OperatorKeyboard, SpaceOnSaveKeepsTheFocusOnSaveNotOnTheThemeSwitch) {
  auto* shell = window();
  QWidget* save = shell->headerBar()->findChild<QWidget*>(QStringLiteral("saveButton"));
  // The Tab reason marks the focus as coming from the keyboard, which the ring checked below
  // depends on.
  save->setFocus(Qt::TabFocusReason);
  // The second press goes to whatever holds the focus after the first save, so it works only if
  // the focus really returned to Save.
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    // Gives every press a different footer, "Press 1" and then "Press 2", so there is a new edit
    // to write.
    shell->controller()->_changeSettings(
        shell->controller()->settings().copyWith({.footerText = QStringLiteral("Press %1").arg(press)}));
    pressSpace();
    QTRY_VERIFY_WITH_TIMEOUT(!shell->controller()->isSaving(), 5000);
    EXPECT_EQ(QApplication::focusWidget(), save);
    EXPECT_EQ(TalvexStyle::instance()->focusRingTarget(), save) << "the keyboard ring comes back with it";
    EXPECT_EQ(themeToggles_, 0);
    EXPECT_TRUE(QFile(settingsPath()).open(QIODevice::ReadOnly));
    EXPECT_EQ(shell->notice()->text(), ShellController::savedText());
  }
  // SetUp chose the light theme, so it must still be in force.
  EXPECT_TRUE(TalvexTheme::current().isDark == false) << "Space never reached the theme switch";
}

TEST_F(OperatorKeyboard, AControlBusyWithItsOwnActionKeepsTheFocusAndKeysDoNothingMeanwhile) {
  auto* shell = window();
  auto* print = shell->activePage()->findChild<QAbstractButton*>(QStringLiteral("printTestButton"));
  ASSERT_TRUE(print);
  print->setFocus(Qt::TabFocusReason);
  // The receipt route answers after 400 ms, which leaves the button disabled while the next keys
  // are pressed.
  pressSpace();
  ASSERT_FALSE(print->isEnabled()) << "the print is on its way";
  // Meanwhile the focus is parked on the window: not on the sidebar, and Space presses nothing.
  EXPECT_EQ(QApplication::focusWidget(), shell);
  pressSpace();
  // Return would open a navigation entry if the focus had slipped to the sidebar; the selected
  // index staying 0 rules that out.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(shell->controller()->selectedIndex(), 0);
  EXPECT_EQ(themeToggles_, 0);
  QTRY_VERIFY_WITH_TIMEOUT(print->isEnabled(), 5000);
  EXPECT_EQ(QApplication::focusWidget(), print);
  EXPECT_EQ(TalvexStyle::instance()->focusRingTarget(), print);
  // The Space pressed during the wait was neither passed on nor saved up for later: one receipt
  // was sent.
  EXPECT_EQ(bridge_.requestsFor("/print/receipt").size(), 1);

  // An operator who moves on while it runs keeps the place chosen.
  print->setFocus(Qt::TabFocusReason);
  pressSpace();
  ASSERT_FALSE(print->isEnabled());
  QWidget* elsewhere = shell->sidebar()->findChild<NavItem*>();
  // Taking the focus deliberately must cancel its return, so the button coming back enabled leaves
  // it on the entry.
  elsewhere->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(print->isEnabled(), 5000);
  EXPECT_EQ(QApplication::focusWidget(), elsewhere);
}

TEST_F(OperatorKeyboard, CtrlSSavesButNotWhileASaveIsUnderWay) {
  auto* shell = window();
  QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 5000);
  EXPECT_EQ(shell->notice()->text(), ShellController::savedText());

  // Another run's settings in the file: the save waits on the question, and a Ctrl+S meanwhile is dropped.
  QFile file(settingsPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Replaces the file just saved with a valid document that has a different footer.
  file.write(settingsDocument(BridgeSettings(BridgeSettingsInit{.footerText = "another day"})));
  file.close();
  // Closes the first window before the next is built; window() alone would create the new one
  // while the old one still existed.
  shell_.reset();
  shell = window();
  int asked = 0;
  // Acts as the operator inside the question: presses Ctrl+S once more, then answers false to
  // decline replacing the file.
  ReplaceSettingsDialog::setNextAnswer([&](ReplaceSettingsDialog&) {
    ++asked;
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
    return false;
  });
  QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  // Gives a second save that was merely queued time to ask its question, which would raise the
  // count to 2.
  QTest::qWait(50);
  EXPECT_EQ(asked, 1) << "the Ctrl+S pressed behind the question started no second save";
  // Declining is neither a success nor a failure to report, so no notice appears.
  EXPECT_FALSE(shell->notice()->isShowing());
}

TEST_F(OperatorKeyboard, EnterAndSpaceOpenTheFocusedNavigationEntry) {
  auto* shell = window();
  const auto items = shell->sidebar()->findChildren<NavItem*>();
  ASSERT_EQ(items.size(), 5);
  const struct {
    int entry;
    Qt::Key key;
  } rows[] = {{2, Qt::Key_Return}, {3, Qt::Key_Space}, {1, Qt::Key_Enter}, {4, Qt::Key_Return}, {0, Qt::Key_Space}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    items[row.entry]->setFocus(Qt::TabFocusReason);
    // Key_Enter is the keypad's key and arrives with the keypad modifier, unlike Key_Return on the
    // main block.
    QTest::keyClick(items[row.entry], row.key, row.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(shell->controller()->selectedIndex(), row.entry);
    EXPECT_EQ(QApplication::focusWidget(), items[row.entry]) << "the focus stays on the entry";
  }
}

// The ring around an entry shows on all four sides: the scrolling list clipped its left and right before.
TEST_F(OperatorKeyboard, TheNavigationFocusRingIsDrawnWhole) {
  auto* shell = window();
  constexpr int band = TalvexStyle::focusMargin;
  for (NavItem* item : shell->sidebar()->findChildren<NavItem*>()) {
    SCOPED_TRACE(item->objectName().toStdString());
    // The item's rectangle in window coordinates, widened by the ring's margin on all sides, so
    // the outer strips of the image lie outside the item itself.
    const QRect area = QRect(item->mapTo(shell, QPoint(0, 0)), item->size()).adjusted(-band, -band, band, band);
    // Takes the focus off the entries so that the first image shows this one without its ring.
    shell->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const QImage before = shell->grab(area).toImage();
    item->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage after = shell->grab(area).toImage();
    const auto changedIn = [&](const QRect& strip) {
      int n = 0;
      // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
      // inclusive comparisons.
      for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) n += before.pixel(x, y) != after.pixel(x, y);
      return n;
    };
    const int w = before.width(), h = before.height();
    const int middle = h / 2;
    // Samples a short strip at the middle of the side: in an image 48 pixels high, middle is 24
    // and rows 20 to 27 are compared. One changed pixel is enough, and a side that was clipped
    // away shows none.
    EXPECT_GT(changedIn(QRect(0, middle - 4, band, 8)), 0) << "left side";
    EXPECT_GT(changedIn(QRect(w - band, middle - 4, band, 8)), 0) << "right side";
    EXPECT_GT(changedIn(QRect(w / 2 - 10, 0, 20, band)), 0) << "top";
    EXPECT_GT(changedIn(QRect(w / 2 - 10, h - band, 20, band)), 0) << "bottom";
  }
}

}  // namespace
