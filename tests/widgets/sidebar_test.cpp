/*
 * Drives the sidebar through its public interface: status records go in and come out as pill
 * labels, colours and the dot on one navigation item, while clicks come out as signals. The
 * navigation entries are those of the shell's own page table, so the indices and labels expected
 * here change with that table. Tests that click, animate or pulse show the widget first; the
 * others read colours and texts from a widget that is never shown. The theme and the asset folder
 * are process-wide, so a test that changes them affects those that run after it unless it sets
 * them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "shell/chrome/sidebar.h"
#include "shell/page_table.h"
#include "theme/assets.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using talvex::BridgeServiceStatus;
using talvex::NavItem;
using talvex::Sidebar;
using talvex::WhatsAppServiceStatus;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF16A34A);
const QColor kRed = QColor::fromRgba(0xFFDC2626);
const QColor kWhatsApp = QColor::fromRgba(0xFF25D366);
const QColor kAmber = QColor::fromRgba(0xFFD97706);

// The status text follows only the ready flag: (true, false) gives "QR", which stands for a daemon
// that answers but is not paired.
WhatsAppServiceStatus whatsApp(bool online, bool ready) {
  WhatsAppServiceStatus s;
  s.isOnline = online;
  s.isReady = ready;
  s.status = ready ? QStringLiteral("READY") : QStringLiteral("QR");
  return s;
}

QList<talvex::NavEntry> entries() { return talvex::shellPages().navEntries(); }

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

}  // namespace

// One sidebar takes all the rows in turn, so each row also proves that nothing of the row before
// it sticks: the bridge goes from 7 ms to offline and on to 1234 ms.
TEST(Sidebar, PillsAndWhatsAppDotFollowTheStatusRecords) {
  struct Row {
    const char* what;
    BridgeServiceStatus bridge;
    WhatsAppServiceStatus wa;
    const char* bridgeLabel;
    bool bridgeActive;
    QColor bridgeColour;
    const char* waLabel;
    bool waActive;
    QColor waColour;
    QColor dot;
  };
  // The pill and the dot part ways in one case: reachable but not paired leaves the pill inactive
  // and red, while the dot turns amber. A default record must look the same as an offline one.
  const Row rows[] = {
      {"before the first probe", BridgeServiceStatus{}, WhatsAppServiceStatus{}, "Bridge: Offline", false, kRed,
       "WhatsApp: Offline", false, kRed, kRed},
      {"bridge 7 ms, daemon unreachable", BridgeServiceStatus::online("1.4.0", "EPSON", 7),
       WhatsAppServiceStatus::offline(QStringLiteral("refused")), "Bridge: 7ms", true, kGreen, "WhatsApp: Offline",
       false, kRed, kRed},
      {"daemon reachable, not paired", BridgeServiceStatus::offline(QStringLiteral("timeout")), whatsApp(true, false),
       "Bridge: Offline", false, kRed, "WhatsApp: Scan QR", false, kRed, kAmber},
      {"daemon ready", BridgeServiceStatus::online("1.4.0", "None", 1234), whatsApp(true, true), "Bridge: 1234ms", true,
       kGreen, "WhatsApp: Ready", true, kWhatsApp, kWhatsApp},
  };
  Sidebar sidebar(entries());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    sidebar.setBridgeStatus(row.bridge);
    sidebar.setWhatsAppStatus(row.wa);
    auto* bridge = sidebar.bridgePill();
    auto* wa = sidebar.whatsAppPill();
    EXPECT_EQ(bridge->label(), QString::fromUtf8(row.bridgeLabel));
    EXPECT_EQ(bridge->isActive(), row.bridgeActive);
    EXPECT_EQ(bridge->effectiveColor(), row.bridgeColour);
    EXPECT_EQ(wa->label(), QString::fromUtf8(row.waLabel));
    EXPECT_EQ(wa->isActive(), row.waActive);
    EXPECT_EQ(wa->effectiveColor(), row.waColour);
    // The dot is optional, and reading an empty optional is undefined, hence ASSERT before the
    // comparison below.
    ASSERT_TRUE(sidebar.navItem(2)->dotColor().has_value());
    EXPECT_EQ(*sidebar.navItem(2)->dotColor(), row.dot);
    for (int i : {0, 1, 3, 4}) EXPECT_FALSE(sidebar.navItem(i)->dotColor().has_value()) << i;
  }
}

// A click only reports the index; it does not move the selection. Item 1 therefore still counts as
// selected after the other items were clicked, and the owner of the sidebar has to call
// setSelectedIndex itself.
TEST(Sidebar, NavigationItemsInOrderAndEveryTapSelects) {
  QList<int> selected;
  Sidebar sidebar(entries());
  sidebar.setSelectedIndex(1);
  // Connected after the initial selection, so the list holds clicks alone.
  QObject::connect(&sidebar, &Sidebar::selected, [&](int i) { selected.append(i); });
  sidebar.resize(250, 700);
  sidebar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
  const char* labels[] = {"Printer Setup", "Receipt Layout", "WhatsApp Service", "Security & Origins",
                          "Diagnostics & Logs"};
  ASSERT_EQ(sidebar.itemCount(), 5);
  for (int i = 0; i < sidebar.itemCount(); ++i) {
    EXPECT_EQ(sidebar.navItem(i)->label(), QString::fromUtf8(labels[i]));
    EXPECT_EQ(sidebar.navItem(i)->isSelected(), i == 1);
    click(sidebar.navItem(i));
  }
  // Clicking the selected item must report too, which is why 1 appears twice in the expected list.
  click(sidebar.navItem(1));  // the selected item again
  EXPECT_EQ(selected, (QList<int>{0, 1, 2, 3, 4, 1}));
  EXPECT_EQ(sidebar.width(), 250);
}

// The value of the CSS-style timing curve cubic-bezier(x1, y1, x2, y2) at `time`, by bisection on x.
static double cubicBezier(double x1, double y1, double x2, double y2, double time) {
  // One coordinate of the curve at parameter s, with the end points fixed at 0 and 1; a and b are
  // that coordinate of the two control points.
  const auto at = [](double a, double b, double s) {
    return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
  };
  // Bisection works because x rises steadily with s when x1 and x2 lie between 0 and 1. For (0, 0,
  // 0.58, 1) at time 0.5 the first middle, s = 0.5, gives x = 0.3425, too small, so the lower
  // bound moves up. The search ends near s = 0.626, where y is about 0.685.
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (at(x1, x2, mid) < time ? lo : hi) = mid;
  }
  return at(y1, y2, (lo + hi) / 2);
}

TEST(Sidebar, SelectionChangeAnimatesOverTwoHundredMillisecondsEasingOut) {
  Sidebar sidebar(entries());
  sidebar.resize(250, 700);
  sidebar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
  auto* from = sidebar.navItem(0);
  auto* to = sidebar.navItem(3);
  // With nothing selected explicitly, item 0 starts out fully selected, without an animation to
  // wait for.
  EXPECT_DOUBLE_EQ(from->selection(), 1.0);
  EXPECT_EQ(from->labelColor(), QColor(Qt::white));
  EXPECT_EQ(from->iconColor(), QColor::fromRgba(0xFFE2622B));

  // Both items must animate, one gaining the selection while the other loses it.
  sidebar.setSelectedIndex(3);
  EXPECT_TRUE(to->isAnimating());
  EXPECT_TRUE(from->isAnimating());
  EXPECT_EQ(to->animation().duration(), 200);
  // Ease-out, the cubic Bezier (0, 0) (0.58, 1): its value at each point of time, solved here independently.
  for (double time : {0.05, 0.1, 0.25, 0.5, 0.75, 0.9}) {
    EXPECT_NEAR(to->animation().easingCurve().valueForProgress(time), cubicBezier(0.0, 0.0, 0.58, 1.0, time), 0.01)
        << time;
  }
  // Polls for the end instead of sleeping for 200 ms, since a busy machine may deliver the last
  // frame late.
  QTRY_VERIFY_WITH_TIMEOUT(!to->isAnimating() && !from->isAnimating(), 3000);
  EXPECT_DOUBLE_EQ(to->selection(), 1.0);
  EXPECT_DOUBLE_EQ(from->selection(), 0.0);

  // Selected look: orange at 18 % behind, orange at 40 % around, orange icon, white label.
  EXPECT_NEAR(to->background().alphaF(), 0.18, 0.005);
  // Alpha may be stored in steps of 1/255, about 0.004, so 0.40 is compared with a tolerance.
  EXPECT_NEAR(to->border().alphaF(), 0.40, 0.005);
  EXPECT_EQ(to->iconColor(), QColor::fromRgba(0xFFE2622B));
  EXPECT_EQ(to->labelColor(), QColor(Qt::white));
  // Plain look: nothing behind, white at 65 %.
  EXPECT_EQ(from->background().alpha(), 0);
  // rgb() leaves the alpha out, so the hue is checked here and the opacity on its own below.
  EXPECT_EQ(from->labelColor().rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(from->labelColor().alphaF(), 0.65, 0.005);
  EXPECT_NEAR(from->iconColor().alphaF(), 0.65, 0.005);
}

TEST(Sidebar, RefreshIconAsksForARefresh) {
  int refreshes = 0;
  Sidebar sidebar(entries());
  QObject::connect(&sidebar, &Sidebar::refreshRequested, [&] { ++refreshes; });
  sidebar.resize(250, 700);
  sidebar.show();
  auto* refresh = sidebar.findChild<QToolButton*>(QStringLiteral("refreshStatusButton"));
  ASSERT_NE(refresh, nullptr);
  click(refresh);
  EXPECT_EQ(refreshes, 1);
}

// The pointers are kept across the updates to show that a refresh changes the pills in place.
// Building new ones would restart their pulse at every status poll.
TEST(Sidebar, RefreshKeepsThePillsAndTheirPulse) {
  Sidebar sidebar(entries());
  sidebar.setBridgeStatus(BridgeServiceStatus::online("1", "P", 7));
  sidebar.setWhatsAppStatus(whatsApp(true, true));
  sidebar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
  auto* bridge = sidebar.bridgePill();
  auto* wa = sidebar.whatsAppPill();
  ASSERT_TRUE(bridge->isPulsing());
  ASSERT_TRUE(wa->isPulsing());
  for (int latency : {8, 9, 10}) {
    sidebar.setBridgeStatus(BridgeServiceStatus::online("1", "P", latency));
    sidebar.setWhatsAppStatus(whatsApp(true, true));
  }
  EXPECT_EQ(sidebar.bridgePill(), bridge);
  EXPECT_EQ(sidebar.whatsAppPill(), wa);
  EXPECT_TRUE(bridge->isPulsing());
  EXPECT_TRUE(wa->isPulsing());
  EXPECT_EQ(bridge->pulseAnimation()->currentTime(), wa->pulseAnimation()->currentTime()) << "one phase";
  EXPECT_EQ(bridge->label(), QStringLiteral("Bridge: 10ms"));
}

TEST(Sidebar, LogoFromTheAssetFolderOrTheTerminalIconWhenMissing) {
  {
    Sidebar withLogo(entries());
    EXPECT_TRUE(withLogo.logoTile()->showsLogoImage()) << talvex::assetPath("images/logo.svg").toStdString();
  }
  // An asset folder with the icons but without the logo image.
  const QString realAssets = talvex::assetsDir();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Linking the icons leaves the logo as the only thing missing, so the fallback still finds its
  // own icon.
  ASSERT_TRUE(QFile::link(QDir(realAssets).filePath("icons"), QDir(dir.path()).filePath("icons")));
  talvex::setAssetsDir(dir.path());
  Sidebar sidebar(entries());
  // Put back before any check can end the test. The tile must therefore have chosen its picture
  // while the sidebar was being constructed.
  talvex::setAssetsDir(realAssets);
  auto* tile = sidebar.logoTile();
  EXPECT_FALSE(tile->showsLogoImage());
  // The fallback is drawn white in the middle of the gradient tile.
  const QImage image = tile->grab().toImage();
  // Taken near the left edge at half height, outside the square from 10 to 27 searched below, so
  // it shows the tile and not the icon.
  const QColor corner = image.pixelColor(4, image.height() / 2);
  bool sawWhite = false;
  // One pixel of exact white is enough; the smoothed edges of the icon blend with the gradient.
  for (int y = 10; y < 28 && !sawWhite; ++y) {
    for (int x = 10; x < 28 && !sawWhite; ++x) sawWhite = image.pixelColor(x, y) == QColor(Qt::white);
  }
  EXPECT_TRUE(sawWhite);
  // Red above 200 would hold for white as well; the limit on blue rules white out.
  EXPECT_GT(corner.red(), 200);  // gradient red, not white
  EXPECT_LT(corner.blue(), 120);
}

TEST(Sidebar, FooterNamesTheVersionAndIsCutWhenNarrow) {
  Sidebar sidebar(entries());
  auto* footer = sidebar.findChild<talvex::ElidedLabel*>(QStringLiteral("versionFooter"));
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->fullText(), QStringLiteral("v1.1.8 • Norvane Cloud"));
  // Only the shown text is shortened at 60 pixels; the full text was checked before the resize.
  footer->resize(60, footer->height());
  EXPECT_TRUE(footer->shownText().endsWith(QChar(0x2026))) << footer->shownText().toStdString();
}

TEST(Sidebar, BackgroundIsDarkInBothThemes) {
  // Built before either theme is set, so the colours must be looked up when asked for, not stored
  // at construction. The light theme, set last, stays in force afterwards.
  Sidebar sidebar(entries());
  talvex::TalvexStyle::setTheme(true);
  EXPECT_EQ(sidebar.backgroundColor(), QColor::fromRgba(0xFF1A1614));
  EXPECT_EQ(sidebar.edgeColor(), QColor::fromRgba(0xFF322B25));
  talvex::TalvexStyle::setTheme(false);
  EXPECT_EQ(sidebar.backgroundColor(), QColor::fromRgba(0xFF1E1A17));
  EXPECT_EQ(sidebar.edgeColor(), QColor::fromRgba(0xFF2E2823));
}
