/*
 * Builds a DiagnosticsPage from chosen inputs and reads the result back from its child widgets,
 * which are found by object name. The page's clock is tied to the fixture's `now`, so a test moves
 * `now` first and then calls setInputs or presses the copy button to get a report with a known
 * timestamp. Expected reports come from generateDiagnosticReport with the same inputs and time, so
 * these tests check what the page passes on rather than the whole wording. A replacement scheduler
 * holds back the copy button's reset, which lets a test run it at a chosen moment, even after the
 * page is destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "label_checks.h"
#include "pages/diagnostics_page.h"

using namespace talvex;
using namespace std::chrono_literals;

namespace {

// The moment is built in local time because the report prints local time: at(9, 250) must read
// 10:20:09.000250 in any time zone.
ReportTimePoint at(int second, int micro = 0) {
  const QDateTime local(QDate(2026, 2, 3), QTime(10, 20, second, 0), Qt::LocalTime);
  // QDateTime stops at milliseconds, so the microseconds are added after the conversion.
  return ReportTimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()) + std::chrono::microseconds(micro));
}

// The online flag and the status text are set independently, so a daemon can be online and still
// report DISCONNECTED.
WhatsAppServiceStatus daemon(bool online, const QString& status) {
  WhatsAppServiceStatus s;
  s.isOnline = online;
  s.status = status;
  return s;
}

class DiagnosticsPageTest : public ::testing::Test {
 protected:
  std::unique_ptr<DiagnosticsPage> makePage(DiagnosticsPage::Inputs inputs) {
    auto page = std::make_unique<DiagnosticsPage>(std::move(inputs));
    // The lambda captures the fixture and reads `now` at each call, so later changes to `now`
    // reach the page without another setClock. The page must not outlive the fixture.
    page->setClock([this] { return now; });
    page->resize(1000, 800);
    // isVisible() is false under a hidden ancestor, so without this the ping checks could not tell
    // a shown label from a hidden one.
    page->show();
    return page;
  }
  // Both cards use the same names for their inner labels, so the card is looked up first and the
  // badge only inside it.
  static QString badge(QWidget* page, const char* card) {
    return page->findChild<QWidget*>(card)->findChild<QLabel*>("healthBadge")->text();
  }
  static QLabel* ping(QWidget* page, const char* card) {
    return page->findChild<QWidget*>(card)->findChild<QLabel*>("healthPing");
  }
  static QColor badgeColor(QWidget* page, const char* card) {
    auto* label = page->findChild<QWidget*>(card)->findChild<QLabel*>("healthBadge");
    // Polishing applies the style and any style sheet, which can change the palette, so it has to
    // come before the colour is read.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
  }
  static QString reportText(QWidget* page) { return page->findChild<QTextEdit*>("reportBox")->toPlainText(); }
  static QPushButton* copyButton(QWidget* page) { return page->findChild<QPushButton*>("copyReportButton"); }

  ReportTimePoint now = at(5);
};

}  // namespace

TEST_F(DiagnosticsPageTest, HealthCardsFollowBothStatuses) {
  struct Case {
    const char* name;
    BridgeServiceStatus bridge;
    WhatsAppServiceStatus whatsApp;
    QString bridgeBadge;
    bool bridgePing;
    QRgb bridgeColor;
    QString whatsAppBadge;
    QRgb whatsAppColor;
  };
  // The badge colour follows the online flag and not the text: an online daemon with DISCONNECTED
  // keeps 0xFF25D366. A latency of 0 is still a measurement, so the second row expects a visible
  // "0ms ping".
  const Case cases[] = {
      {"both online", BridgeServiceStatus::online("2.1", "POS", 12), daemon(true, "QR_PENDING"), "PORT 17890", true,
       0xFF16A34A, "QR_PENDING", 0xFF25D366},
      {"daemon without state", BridgeServiceStatus::online("2.1", "POS", 0), daemon(true, "DISCONNECTED"),
       "PORT 17890", true, 0xFF16A34A, "DISCONNECTED", 0xFF25D366},
      {"both offline", BridgeServiceStatus::offline("refused"), WhatsAppServiceStatus::offline("refused"), "STOPPED",
       false, 0xFFDC2626, "STOPPED", 0xFFDC2626},
      {"daemon state with markup", BridgeServiceStatus::online("<b>2</b>", "<img src=x>", 3),
       daemon(true, "<b>READY</b><img src=x>"), "PORT 17890", true, 0xFF16A34A, "<b>READY</b><img src=x>",
       0xFF25D366},
  };
  for (const auto& c : cases) {
    auto page = makePage({.bridgeStatus = c.bridge, .whatsAppStatus = c.whatsApp});
    EXPECT_EQ(badge(page.get(), "bridgeHealthCard"), c.bridgeBadge) << c.name;
    EXPECT_EQ(badgeColor(page.get(), "bridgeHealthCard"), QColor::fromRgba(c.bridgeColor)) << c.name;
    EXPECT_EQ(ping(page.get(), "bridgeHealthCard")->isVisible(), c.bridgePing) << c.name;
    // The text matters only while the label is shown; offline rows leave its content open.
    if (c.bridgePing) {
      EXPECT_EQ(ping(page.get(), "bridgeHealthCard")->text(), QStringLiteral("%1ms ping").arg(c.bridge.latencyMs));
    }
    EXPECT_EQ(badge(page.get(), "whatsAppHealthCard"), c.whatsAppBadge) << c.name;
    EXPECT_EQ(badgeColor(page.get(), "whatsAppHealthCard"), QColor::fromRgba(c.whatsAppColor)) << c.name;
    EXPECT_FALSE(ping(page.get(), "whatsAppHealthCard")->isVisible()) << c.name;
    // The daemon's and the bridge's texts are shown as they came, never as markup.
    for (const QLabel* label : page->findChildren<QLabel*>()) {
      EXPECT_TRUE(talvex::test::rendersLiterally(label)) << c.name << ": " << label->text().toStdString();
    }
  }
}

TEST_F(DiagnosticsPageTest, ReportBoxShowsTheReportOfTheCurrentInputsAndClock) {
  BridgeSettings settings(BridgeSettingsInit{.extraAllowedOrigins = QStringList{"http://localhost:3000"}});
  auto page = makePage({.settings = settings,
                        .bridgeStatus = BridgeServiceStatus::offline("refused"),
                        .whatsAppStatus = WhatsAppServiceStatus::offline()});
  // The first report must already carry the test's clock, at(5), although the clock is set after
  // construction.
  EXPECT_EQ(reportText(page.get()), generateDiagnosticReport(settings, BridgeServiceStatus::offline("refused"),
                                                             WhatsAppServiceStatus::offline(), now));

  // The clock moves before setInputs because the page takes the time when it renders the report.
  now = at(9, 250);
  const auto online = BridgeServiceStatus::online("3.0", "EPSON", 8);
  page->setInputs({.settings = settings, .bridgeStatus = online, .whatsAppStatus = daemon(true, "READY")});
  const QString text = reportText(page.get());
  EXPECT_EQ(text, generateDiagnosticReport(settings, online, daemon(true, "READY"), now));
  // A literal line pins the timestamp format, which a comparison with the generator alone would
  // let change unnoticed.
  EXPECT_TRUE(text.contains("Generated: 2026-02-03T10:20:09.000250\n"));
  EXPECT_EQ(badge(page.get(), "bridgeHealthCard"), "PORT 17890");
}

TEST_F(DiagnosticsPageTest, ReportBoxIsSelectableMonospaceWithoutCaret) {
  auto page = makePage({});
  auto* box = page->findChild<QTextEdit*>("reportBox");
  box->ensurePolished();
  EXPECT_TRUE(box->isReadOnly());
  // Equality also rules out TextSelectableByKeyboard, which would bring a text cursor with it.
  EXPECT_EQ(box->textInteractionFlags(), Qt::TextSelectableByMouse);
  // QFontInfo describes the font actually matched, so a fallback to a proportional font fails here
  // even if a monospace family was requested.
  EXPECT_TRUE(QFontInfo(box->font()).fixedPitch());
  EXPECT_EQ(box->font().pixelSize(), 12);
  // Selection survives a re-render that changes the timestamp.
  QTextCursor cursor(box->document());
  // The first call places anchor and position at 4 and the second moves only the position to 20,
  // which selects the 16 characters compared below.
  cursor.setPosition(4);
  cursor.setPosition(20, QTextCursor::KeepAnchor);
  box->setTextCursor(cursor);
  now = at(6);
  page->setInputs({});
  // selectedText() has U+2029 where toPlainText() has a newline, so the comparison needs
  // characters 4 to 19 to lie within one line.
  EXPECT_EQ(box->textCursor().selectedText(), box->toPlainText().mid(4, 16));
}

TEST_F(DiagnosticsPageTest, ReProbeAsksTheShellToRefresh) {
  int refreshes = 0;
  auto page = makePage({.onRefresh = [&] { ++refreshes; }});
  QTest::mouseClick(page->findChild<QPushButton*>("reprobeButton"), Qt::LeftButton);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(DiagnosticsPageTest, EachCopyPressSchedulesItsOwnReset) {
  auto page = makePage({.bridgeStatus = BridgeServiceStatus::online("1", "P", 4)});
  std::vector<std::pair<int, std::function<void()>>> resets;
  // Actions are kept instead of run, so the button stays at "Copied!" until the test calls one.
  page->setScheduler([&](int ms, std::function<void()> action) { resets.emplace_back(ms, std::move(action)); });
  EXPECT_EQ(copyButton(page.get())->text(), "Copy Report");

  now = at(5);
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  EXPECT_EQ(copyButton(page.get())->text(), "Copied!");
  now = at(6, 17);
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  // Fatal on a wrong count, because both entries are indexed next.
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[0].first, 2000);
  EXPECT_EQ(resets[1].first, 2000);
  const QString second = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(second.contains("Generated: 2026-02-03T10:20:06.000017\n"));
  // The clipboard must hold the report for the time of the second press, 10:20:06.000017, and not
  // the one from the first press.
  EXPECT_EQ(second, generateDiagnosticReport(BridgeSettings(), BridgeServiceStatus::online("1", "P", 4), {}, at(6, 17)));

  resets[0].second();  // the first press's reset, a second before the second one's
  // The second press does not cancel or extend the first reset: whichever runs first restores the
  // label.
  EXPECT_EQ(copyButton(page.get())->text(), "Copy Report");
  EXPECT_FALSE(page->isCopied());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
  // A reset on a button that is already restored changes nothing.
  resets[1].second();
  EXPECT_EQ(copyButton(page.get())->text(), "Copy Report");
}

TEST_F(DiagnosticsPageTest, CopiedResetsOnItsOwnTwoSecondsAfterThePress) {
  auto page = makePage({});
  QElapsedTimer clock;
  // Started before the click, so the measured time covers the whole delay.
  clock.start();
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  EXPECT_EQ(copyButton(page.get())->text(), "Copied!");
  // Returns as soon as the label changes; the 10 seconds only leave room for a slow machine.
  QTRY_COMPARE_WITH_TIMEOUT(copyButton(page.get())->text(), QStringLiteral("Copy Report"), 10000);
  EXPECT_GE(clock.elapsed(), 2000);
}

TEST_F(DiagnosticsPageTest, PendingResetAfterThePageIsGoneDoesNothing) {
  auto page = makePage({});
  std::function<void()> reset;
  page->setScheduler([&](int, std::function<void()> action) { reset = std::move(action); });
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  // The page goes while its reset is still pending, as when it is closed within two seconds of a
  // press.
  page.reset();
  // Calling an empty std::function throws, so a reset that was never scheduled has to stop the
  // test here.
  ASSERT_TRUE(reset);
  reset();  // must not touch the destroyed page
  SUCCEED();
}
