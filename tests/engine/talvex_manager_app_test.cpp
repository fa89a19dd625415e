// The root: theme mode, the style's theme that follows it and the cross-fade between the two looks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "shell/chrome/header_bar.h"
#include "shell/main_shell.h"
#include "shell/talvex_manager_app.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {
namespace {

// The checks compare addresses, not colours: the style must point at the very object
// TalvexTheme::of() returns, so an equal copy would fail. The application style sheet must stay
// empty in both modes.
TEST(TalvexManagerApp, startsInTheDayThemeAndTwoTogglesReturnToIt) {
  TalvexManagerApp app;
  EXPECT_FALSE(app.isDark());
  EXPECT_FALSE(TalvexTheme::current().isDark);
  EXPECT_EQ(&TalvexStyle::theme(), &TalvexTheme::of(false));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());

  app.toggleTheme();
  EXPECT_TRUE(app.isDark());
  EXPECT_TRUE(TalvexTheme::current().isDark);
  EXPECT_EQ(&TalvexStyle::theme(), &TalvexTheme::of(true));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());

  app.toggleTheme();
  EXPECT_FALSE(app.isDark());
  EXPECT_FALSE(TalvexTheme::current().isDark);
  EXPECT_EQ(&TalvexStyle::theme(), &TalvexTheme::of(false));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// The header follows every toggle: it paints and names the theme in force.
TEST(TalvexManagerApp, theNightFlagReachesTheHeaderAtEveryToggle) {
  TalvexManagerApp app;
  app.resize(1180, 760);
  auto* shell = app.findChild<MainShell*>();
  ASSERT_NE(shell, nullptr);
  HeaderBar* header = shell->headerBar();
  // A new app starts in day, so the first toggle gives night. The even number of entries ends the
  // loop in day again.
  for (bool dark : {true, false, true, false}) {
    app.toggleTheme();
    ASSERT_EQ(app.isDark(), dark);
    const TalvexTheme theme = dark ? TalvexTheme::dark() : TalvexTheme::light();
    const QImage look = header->grab().toImage();
    EXPECT_EQ(look.pixelColor(2, 2), theme.scaffold) << (dark ? "night" : "day");
    EXPECT_EQ(look.pixelColor(2, look.height() - 1), theme.outline) << (dark ? "night" : "day");
    // The tooltip names the theme a click would lead to, so in night it offers day.
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("themeSwitch"))->toolTip(),
              dark ? "Switch to Day Theme" : "Switch to Night Theme");
  }
}

TEST(TalvexManagerApp, paintsTheScaffoldOfTheThemeInForce) {
  TalvexManagerApp app;
  app.resize(1180, 760);
  // The pixel lies five in from the right and bottom edges. The window is never shown, and the
  // night colour must be there on the first grab after the toggle, without waiting for a fade.
  EXPECT_EQ(app.grab().toImage().pixelColor(1175, 755), TalvexTheme::light().scaffold);
  app.toggleTheme();
  EXPECT_EQ(app.grab().toImage().pixelColor(1175, 755), TalvexTheme::dark().scaffold);
  app.toggleTheme();
}

TEST(TalvexManagerApp, crossFadesTheOldLookOutInsteadOfJumping) {
  TalvexManagerApp app;
  app.resize(1180, 760);
  app.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));

  // Started before the toggle, so the measured time covers the whole fade; the check below leaves
  // 20 ms of tolerance under the nominal 200.
  QElapsedTimer clock;
  clock.start();
  app.toggleTheme();
  auto* overlay = app.findChild<QLabel*>(QStringLiteral("themeCrossFade"));
  ASSERT_NE(overlay, nullptr) << "the old look must stay on top while it fades";
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  // The snapshot shows the day scaffold over the night theme underneath.
  EXPECT_EQ(overlay->pixmap().toImage().pixelColor(1175, 755), TalvexTheme::light().scaffold);

  QList<qreal> steps;
  // Records only changes made after toggleTheme() has returned. The effect belongs to the label
  // and goes with it, which ends the connection.
  QObject::connect(effect, &QGraphicsOpacityEffect::opacityChanged, [&](qreal o) { steps << o; });
  // Becomes null when the label is destroyed, so merely hiding it would not end the wait. Neither
  // overlay nor effect may be used afterwards.
  QPointer<QLabel> guard(overlay);
  QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
  const qint64 elapsed = clock.elapsed();

  EXPECT_GE(elapsed, 180) << "the fade lasts 200 ms";
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_DOUBLE_EQ(steps.last(), 0.0);
  bool intermediate = false;
  for (int i = 0; i < steps.size(); ++i) {
    // Steps such as 0.7, 0.3, 0.0 pass; a single jump to 0.0 leaves this false.
    if (steps[i] > 0.0 && steps[i] < 1.0) intermediate = true;
    if (i > 0) {
      EXPECT_LE(steps[i], steps[i - 1]) << "opacity only falls";
    }
  }
  EXPECT_TRUE(intermediate) << "a fade passes through partial opacity";
  app.toggleTheme();
}

}  // namespace
}  // namespace talvex
