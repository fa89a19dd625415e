/*
 * Drives a real ToggleSwitch through mouse, keyboard and setter calls and reads back its checked
 * state, thumb position, colours and size hint. Input tests show the widget and wait for exposure
 * first. The animation test compares the hidden and shown cases, because setChecked moves the
 * thumb at once on a hidden switch and gradually on a shown one.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "components/toggle_switch.h"
#include "theme/talvex_theme.h"

using talvex::ToggleSwitch;

TEST(ToggleSwitch, ClickAndSpaceFlipItAndReportTheNewState) {
  ToggleSwitch sw;
  sw.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
  // The spy records from here on, so the count of 3 below also proves that no flip reports itself
  // twice.
  QSignalSpy toggled(&sw, &ToggleSwitch::toggled);

  QTest::mouseClick(&sw, Qt::LeftButton);
  EXPECT_TRUE(sw.isChecked());
  QTest::keyClick(&sw, Qt::Key_Space);
  EXPECT_FALSE(sw.isChecked());
  QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(1, 1));  // the whole widget is the hit area
  EXPECT_TRUE(sw.isChecked());

  ASSERT_EQ(toggled.count(), 3);
  EXPECT_TRUE(toggled[0][0].toBool());
  EXPECT_FALSE(toggled[1][0].toBool());
  EXPECT_TRUE(toggled[2][0].toBool());
}

TEST(ToggleSwitch, NoAnimationRunsBeforeItIsShownAndTheThumbTravelsOnceShown) {
  ToggleSwitch sw;
  sw.setChecked(true);
  EXPECT_FALSE(sw.isAnimating());
  EXPECT_DOUBLE_EQ(sw.thumbPosition(), 1.0);

  sw.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
  EXPECT_DOUBLE_EQ(sw.thumbPosition(), 1.0);
  sw.setChecked(false);  // programmatic changes animate too
  EXPECT_TRUE(sw.isAnimating());
  // The macro keeps the event loop running, which the animation needs to advance; 5000 ms is the
  // upper limit, not a fixed wait.
  QTRY_VERIFY_WITH_TIMEOUT(!sw.isAnimating(), 5000);
  EXPECT_DOUBLE_EQ(sw.thumbPosition(), 0.0);

  QTest::mouseClick(&sw, Qt::LeftButton);
  EXPECT_TRUE(sw.isAnimating());
  QTRY_COMPARE_WITH_TIMEOUT(sw.thumbPosition(), 1.0, 5000);

  sw.hide();
  sw.setChecked(false);
  EXPECT_FALSE(sw.isAnimating());
  EXPECT_DOUBLE_EQ(sw.thumbPosition(), 0.0);
}

TEST(ToggleSwitch, OnTrackTakesTheAccentAndOffTrackDoesNot) {
  ToggleSwitch sw;
  const QColor orange = QColor::fromRgba(0xFFE2622B);
  EXPECT_NE(sw.trackColor(), orange);
  sw.setChecked(true);
  // The switch was never shown, so setChecked starts no animation and the final track colour can
  // be read at once.
  EXPECT_EQ(sw.trackColor(), orange);
  EXPECT_EQ(sw.thumbColor(), QColor(Qt::white));
  sw.setAccent(QColor(0x16A34A));
  EXPECT_EQ(sw.trackColor(), QColor(0x16A34A));
  sw.setEnabled(false);
  EXPECT_NE(sw.trackColor(), QColor(0x16A34A));
}

TEST(ToggleSwitch, SizeFollowsTheFont) {
  ToggleSwitch small;
  ToggleSwitch large;
  QFont f = small.font();
  f.setPixelSize(10);
  small.setFont(f);
  f.setPixelSize(24);
  large.setFont(f);
  EXPECT_LT(small.sizeHint().height(), large.sizeHint().height());
  EXPECT_GT(large.sizeHint().width(), large.sizeHint().height());
}
