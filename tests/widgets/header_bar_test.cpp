/*
 * Builds header bars in chosen states and compares their buttons, colours and texts with tables of
 * expected values. The bar holds no service state of its own making here: a case pushes online,
 * busy and saving in through setters, and clicks come back out only as request signals. A helper
 * makes the bar and ties those signals to counters that the case owns, so the counters must
 * outlive the bar. The theme is process-wide, so it is set before a bar is built and put back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "shell/chrome/header_bar.h"
#include "shell/chrome/header_button.h"
#include "components/spinner.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

#include <memory>

using talvex::HeaderBar;
using talvex::HeaderButton;
using talvex::ThemeSwitch;

namespace {

// One counter per request signal. barFor connects to these fields by reference, so declare a Calls
// before the bar that counts into it.
struct Calls {
  int start = 0, stop = 0, restart = 0, save = 0, history = 0, theme = 0;
};

// The bar's buttons by their object names.
HeaderButton* button(const HeaderBar& bar, const char* name) {
  // findChild matches both type and name and gives null when nothing fits. Most callers use the
  // result at once, so renaming a button stops a case with a crash, not a failed expectation.
  return bar.findChild<HeaderButton*>(QString::fromLatin1(name));
}
ThemeSwitch* themeSwitch(const HeaderBar& bar) { return bar.findChild<ThemeSwitch*>(QStringLiteral("themeSwitch")); }

// The theme in force while a case runs; day again after it.
struct ThemeScope {
  explicit ThemeScope(bool dark) { talvex::TalvexStyle::setTheme(dark); }
  // Goes back to day, not to the theme that was set before, so scopes should not be nested.
  // Declared ahead of the bar, it runs after the bar is gone.
  ~ThemeScope() { talvex::TalvexStyle::setTheme(false); }
};

// A bar in the given state whose requests are counted.
std::unique_ptr<HeaderBar> barFor(Calls& calls, bool online, bool busy, bool saving) {
  auto bar = std::make_unique<HeaderBar>();
  bar->setPage(QStringLiteral("Printer Setup & Alignment"),
               QStringLiteral("Configure ESC/POS, Dot Matrix, or Windows Spooler output hardware"));
  // State is set before the signals are connected, so nothing emitted during this setup can reach
  // the counters.
  bar->setBridgeOnline(online);
  bar->setServiceBusy(busy);
  bar->setSaving(saving);
  // n is a reference to a field of the caller's Calls, so the inner lambda stays valid after count
  // returns. The connection ends with the bar, its sender.
  const auto count = [&](void (HeaderBar::*request)(), int& n) { QObject::connect(bar.get(), request, [&n] { ++n; }); };
  count(&HeaderBar::startRequested, calls.start);
  count(&HeaderBar::stopRequested, calls.stop);
  count(&HeaderBar::restartRequested, calls.restart);
  count(&HeaderBar::saveRequested, calls.save);
  count(&HeaderBar::historyRequested, calls.history);
  count(&HeaderBar::themeToggleRequested, calls.theme);
  return bar;
}

// The event goes straight to the widget, enabled or not. Qt drops mouse events for a disabled
// widget, which is what lets the cases click everything and expect zero from some.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

}  // namespace

// Runs each row in both themes on a fresh bar, checking first the enabled flags and then what the
// clicks really emit.
TEST(HeaderBar, ServiceCommandsFollowBridgeStateAndBusyFlag) {
  struct Row {
    bool online, busy, saving;
    bool start, stop, restart, save;
  };
  // The first three columns go in, the last four are expected. They follow start = !online &&
  // !busy, stop = online && !busy, restart = !busy, save = !saving. For online alone that gives
  // false, true, true, true.
  const Row rows[] = {
      // offline, idle: Start and Restart; online, idle: Stop and Restart; busy: none of the three.
      {false, false, false, true, false, true, true},
      {true, false, false, false, true, true, true},
      {false, true, false, false, false, false, true},
      {true, true, false, false, false, false, true},
      // A save does not block the service commands, and an action does not block Save.
      {false, false, true, true, false, true, false},
      {true, true, true, false, false, false, false},
  };
  for (bool dark : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(::testing::Message() << "online=" << row.online << " busy=" << row.busy << " saving=" << row.saving
                                        << " dark=" << dark);
      ThemeScope theme(dark);
      Calls calls;
      auto owned = barFor(calls, row.online, row.busy, row.saving);
      HeaderBar& bar = *owned;
      // Size and show come first so that the layout has placed the buttons before their centres
      // are clicked.
      bar.resize(900, 80);
      bar.show();
      EXPECT_EQ(button(bar, "startButton")->isEnabled(), row.start);
      EXPECT_EQ(button(bar, "stopButton")->isEnabled(), row.stop);
      EXPECT_EQ(button(bar, "restartButton")->isEnabled(), row.restart);
      EXPECT_EQ(button(bar, "saveButton")->isEnabled(), row.save);
      EXPECT_TRUE(themeSwitch(bar)->isEnabled());

      // Looked up as plain QWidget because the list mixes HeaderButton and ThemeSwitch. Disabled
      // buttons are clicked as well.
      for (const char* name :
           {"startButton", "stopButton", "restartButton", "saveButton", "historyButton", "themeSwitch"}) {
        click(bar.findChild<QWidget*>(QString::fromLatin1(name)));
      }
      // The counts also show that a click is only a request. Offline and idle, Start is clicked
      // before Stop, yet Stop must stay at 0, because only setBridgeOnline may change the state.
      EXPECT_EQ(calls.start, row.start ? 1 : 0);
      EXPECT_EQ(calls.stop, row.stop ? 1 : 0);
      EXPECT_EQ(calls.restart, row.restart ? 1 : 0);
      EXPECT_EQ(calls.save, row.save ? 1 : 0);
      // History and the theme switch answer in each row, whatever the service or a save is doing.
      EXPECT_EQ(calls.history, 1);
      EXPECT_EQ(calls.theme, 1);
    }
  }
}

TEST(HeaderBar, EnabledAndDisabledColoursPerTheme) {
  // The values are 0xAARRGGBB, so the leading FF means opaque. Green and red are expected
  // unchanged in both themes.
  const QColor green = QColor::fromRgba(0xFF16A34A), red = QColor::fromRgba(0xFFDC2626);
  struct Row {
    bool dark;
    QColor label, restartIcon, disabled;
  };
  // Label and restart icon have separate columns because they differ at night (white against
  // FAF8F3), though by day they are equal.
  const Row rows[] = {
      {false, QColor::fromRgba(0xFF141312), QColor::fromRgba(0xFF141312), QColor::fromRgba(0xFFA79E92)},
      {true, QColor(Qt::white), QColor::fromRgba(0xFFFAF8F3), QColor::fromRgba(0xFF6B6259)},
  };
  for (const auto& row : rows) {
    ThemeScope theme(row.dark);
    // Needed only to satisfy barFor. This case clicks nothing, and the three bars share the
    // counters.
    Calls calls;
    auto ownedOffline = barFor(calls, false, false, false);
    HeaderBar& offline = *ownedOffline;
    EXPECT_EQ(button(offline, "startButton")->iconColor(), green);
    EXPECT_EQ(button(offline, "startButton")->labelColor(), row.label);
    EXPECT_EQ(button(offline, "restartButton")->iconColor(), row.restartIcon);
    EXPECT_EQ(button(offline, "stopButton")->iconColor(), row.disabled);
    EXPECT_EQ(button(offline, "stopButton")->labelColor(), row.disabled);

    auto ownedOnline = barFor(calls, true, false, false);
    HeaderBar& online = *ownedOnline;
    EXPECT_EQ(button(online, "stopButton")->iconColor(), red);
    EXPECT_EQ(button(online, "startButton")->labelColor(), row.disabled);

    // Online would make Stop red, so this bar shows that busy wins over the online colour for both
    // icon and label.
    auto ownedBusy = barFor(calls, true, true, false);
    HeaderBar& busy = *ownedBusy;
    for (auto* b : {button(busy, "startButton"), button(busy, "stopButton"), button(busy, "restartButton")}) {
      EXPECT_EQ(b->iconColor(), row.disabled);
      EXPECT_EQ(b->labelColor(), row.disabled);
    }
  }
}

TEST(HeaderBar, SaveShowsSpinningRingAndSavingTextWhileSaving) {
  Calls calls;
  auto owned = barFor(calls, false, false, false);
  HeaderBar& bar = *owned;
  bar.resize(900, 80);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  auto* save = button(bar, "saveButton");
  EXPECT_EQ(save->shownText(), QStringLiteral("Save Settings"));
  // isVisible is true only when the parents are shown too, so without the show() above this would
  // pass for the wrong reason.
  EXPECT_FALSE(save->spinner()->isVisible());

  bar.setSaving(true);
  EXPECT_EQ(save->shownText(), QStringLiteral("Saving..."));
  EXPECT_TRUE(save->spinner()->isVisible());
  EXPECT_TRUE(save->spinner()->isSpinning());
  click(save);
  EXPECT_EQ(calls.save, 0);

  bar.setSaving(false);
  EXPECT_EQ(save->shownText(), QStringLiteral("Save Settings"));
  EXPECT_FALSE(save->spinner()->isVisible());
  // A total of 1 means that the click made during the save was dropped, not held back until the
  // save ended.
  click(save);
  EXPECT_EQ(calls.save, 1);
}

TEST(HeaderBar, ThemeSwitchNamesTheThemeItSwitchesTo) {
  struct Row {
    bool dark;
    const char* icon;
    const char* tooltip;
    QColor colour;
  };
  // Each row pairs the current theme with the icon and tooltip of the other one: night shows
  // light_mode and offers day.
  const Row rows[] = {
      {true, "light_mode", "Switch to Day Theme", QColor::fromRgba(0xFFFFC107)},
      {false, "dark_mode", "Switch to Night Theme", QColor::fromRgba(0xFF6B6259)},
  };
  for (const auto& row : rows) {
    ThemeScope theme(row.dark);
    // Built after the theme is set. The case does not cover a theme change under a living bar.
    HeaderBar bar;
    EXPECT_EQ(themeSwitch(bar)->iconName(), QString::fromLatin1(row.icon));
    EXPECT_EQ(themeSwitch(bar)->toolTip(), QString::fromLatin1(row.tooltip));
    EXPECT_EQ(themeSwitch(bar)->iconColor(), row.colour);
  }
}

TEST(HeaderBar, ShowsTitleAndSubtitleOfThePage) {
  HeaderBar bar;
  bar.setPage(QStringLiteral("Printer Setup & Alignment"), QStringLiteral("Configure hardware"));
  EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Printer Setup & Alignment"));
  EXPECT_EQ(bar.subtitleLabel()->text(), QStringLiteral("Configure hardware"));
  bar.setPage(QStringLiteral("Customer Receipt Layout"), QString());
  EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Customer Receipt Layout"));
  // A page with a null subtitle must not take the service buttons away.
  EXPECT_NE(button(bar, "startButton"), nullptr);
}
