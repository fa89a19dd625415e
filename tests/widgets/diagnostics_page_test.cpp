/*
 * Checks the diagnostics page against a controller filled with chosen settings and statuses:
 * health cards, report text, copying, re-probing and saving a support bundle. The fixture makes
 * each page on a controller of its own and gives it a clock that reads `now`, so a report's text
 * can be predicted to the microsecond. Where order matters the test controls the waiting: a
 * captured callback replaces the copy button's timer, and a gate holds a bundle's saving half
 * done. Controllers live in the fixture and pages in the test bodies, so a page is gone before its
 * controller.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QTemporaryDir>

#include "components/inline_notice.h"
#include "label_checks.h"
#include "page_controller.h"
#include "pages/diagnostics_page.h"
#include "services/support/zip_archive.h"

using namespace talvex;
using namespace std::chrono_literals;

namespace {

// Built from local time, so the report's local timestamp reads the same in any time zone; `micro`
// goes on top of the whole second. at(9, 250) is 10:20:09 plus 250 microseconds, which the report
// prints as 10:20:09.000250.
ReportTimePoint at(int second, int micro = 0) {
  const QDateTime local(QDate(2026, 2, 3), QTime(10, 20, second, 0), Qt::LocalTime);
  return ReportTimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()) + std::chrono::microseconds(micro));
}

WhatsAppServiceStatus daemon(bool online, const QString& status) {
  WhatsAppServiceStatus s;
  s.isOnline = online;
  s.status = status;
  return s;
}

// Holds a bundle's saving until the test opens it (a plain signal: QCoro trips UBSan on private ones).
struct BundleGate {
  QAction signal;
  // Remembered because a trigger reaches only those already waiting: a saving that starts after
  // open() would otherwise wait for a signal that has been and gone.
  bool isOpen = false;
  QStringList reports;
  void open() {
    isOpen = true;
    signal.trigger();
  }
};

// Takes its arguments by value, because the coroutine goes on after the caller has returned and
// has to own them; the shared pointer keeps the gate alive meanwhile. The report is recorded
// before the wait, so it can be checked while the saving is still held.
QCoro::Task<BundleWriteResult> gatedSave(std::shared_ptr<BundleGate> gate, QString report, BundleWriteResult result) {
  gate->reports << report;
  if (!gate->isOpen) co_await qCoro(&gate->signal, &QAction::triggered);
  co_return result;
}

// What the page's controller holds.
struct Shown {
  BridgeSettings settings = BridgeSettings();
  BridgeServiceStatus bridgeStatus;
  WhatsAppServiceStatus whatsAppStatus;
};

class DiagnosticsPageTest : public ::testing::Test {
 protected:
  // The page on a controller of its own, which holds exactly `shown`.
  std::unique_ptr<DiagnosticsPage> makePage(const Shown& shown, BridgeApiConfig api = test::unreachableApi()) {
    // Each controller is held by pointer, so the raw `controller` and the reference given to an
    // earlier page stay valid when the vector grows for another page.
    controllers.push_back(
        test::controllerHolding(shown.settings, shown.bridgeStatus, shown.whatsAppStatus, std::move(api)));
    controller = controllers.back().get();
    auto page = std::make_unique<DiagnosticsPage>(*controller);
    // The clock reads the member at each call, so a test moves the page's time just by assigning
    // `now`.
    page->setClock([this] { return now; });
    page->resize(1000, 800);
    page->show();
    return page;
  }
  static QString badge(QWidget* page, const char* card) {
    return page->findChild<QWidget*>(card)->findChild<QLabel*>("healthBadge")->text();
  }
  static QLabel* ping(QWidget* page, const char* card) {
    return page->findChild<QWidget*>(card)->findChild<QLabel*>("healthPing");
  }
  static QColor badgeColor(QWidget* page, const char* card) {
    auto* label = page->findChild<QWidget*>(card)->findChild<QLabel*>("healthBadge");
    // Style sheet colours reach the palette only when the widget is polished, which is forced here
    // rather than left to the first paint.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
  }
  static QString reportText(QWidget* page) { return page->findChild<QTextEdit*>("reportBox")->toPlainText(); }
  static QPushButton* copyButton(QWidget* page) { return page->findChild<QPushButton*>("copyReportButton"); }
  static QPushButton* bundleButton(QWidget* page) { return page->findChild<QPushButton*>("saveBundleButton"); }
  static InlineNotice* bundleLine(QWidget* page) { return page->findChild<InlineNotice*>("bundleResult"); }

  ReportTimePoint now = at(5);
  // Outlive the pages, which the tests hold.
  std::vector<std::unique_ptr<ShellController>> controllers;
  ShellController* controller = nullptr;  // the last page's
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
  // The colour follows isOnline, not the status text: an online daemon that says DISCONNECTED
  // still has 0xFF25D366. A latency of 0 on an online bridge is a measured value and shows as "0ms
  // ping".
  const Case cases[] = {
      {"both online", BridgeServiceStatus::online("2.1", "POS", 12), daemon(true, "QR_PENDING"), "PORT 17890", true,
       0xFF16A34A, "QR_PENDING", 0xFF25D366},
      {"daemon without state", BridgeServiceStatus::online("2.1", "POS", 0), daemon(true, "DISCONNECTED"), "PORT 17890",
       true, 0xFF16A34A, "DISCONNECTED", 0xFF25D366},
      {"both offline", BridgeServiceStatus::offline("refused"), WhatsAppServiceStatus::offline("refused"), "STOPPED",
       false, 0xFFDC2626, "STOPPED", 0xFFDC2626},
      {"daemon state with markup", BridgeServiceStatus::online("<b>2</b>", "<img src=x>", 3),
       daemon(true, "<b>READY</b><img src=x>"), "PORT 17890", true, 0xFF16A34A, "<b>READY</b><img src=x>", 0xFF25D366},
  };
  for (const auto& c : cases) {
    auto page = makePage({.bridgeStatus = c.bridge, .whatsAppStatus = c.whatsApp});
    EXPECT_EQ(badge(page.get(), "bridgeHealthCard"), c.bridgeBadge) << c.name;
    EXPECT_EQ(badgeColor(page.get(), "bridgeHealthCard"), QColor::fromRgba(c.bridgeColor)) << c.name;
    EXPECT_EQ(ping(page.get(), "bridgeHealthCard")->isVisible(), c.bridgePing) << c.name;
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
  EXPECT_EQ(reportText(page.get()), generateDiagnosticReport(settings, BridgeServiceStatus::offline("refused"),
                                                             WhatsAppServiceStatus::offline(), now));

  // The clock moves before the probe result is applied, since the page writes its new report in
  // the course of that call.
  now = at(9, 250);
  const auto online = BridgeServiceStatus::online("3.0", "EPSON", 8);
  controller->_applyProbe(online, daemon(true, "READY"));
  const QString text = reportText(page.get());
  // The probe's printer was adopted into the empty name, which the report shows too.
  EXPECT_EQ(controller->settings(), settings.copyWith({.printerName = QStringLiteral("EPSON")}));
  EXPECT_EQ(text, generateDiagnosticReport(controller->settings(), online, daemon(true, "READY"), now));
  EXPECT_TRUE(text.contains("Generated: 2026-02-03T10:20:09.000250\n"));
  EXPECT_EQ(badge(page.get(), "bridgeHealthCard"), "PORT 17890");
}

TEST_F(DiagnosticsPageTest, ReportBoxIsSelectableMonospaceWithoutCaret) {
  auto page = makePage({});
  auto* box = page->findChild<QTextEdit*>("reportBox");
  box->ensurePolished();
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_EQ(box->textInteractionFlags(), Qt::TextSelectableByMouse);
  EXPECT_TRUE(QFontInfo(box->font()).fixedPitch());
  EXPECT_EQ(box->font().pixelSize(), 12);
  // Selection survives a re-render that changes the timestamp.
  QTextCursor cursor(box->document());
  cursor.setPosition(4);
  // Moving with KeepAnchor selects from 4 to 20, the 16 characters that mid(4, 16) picks out of
  // the new text below.
  cursor.setPosition(20, QTextCursor::KeepAnchor);
  box->setTextCursor(cursor);
  now = at(6);
  page->renderAll();
  EXPECT_TRUE(box->toPlainText().contains("Generated: 2026-02-03T10:20:06"));
  EXPECT_EQ(box->textCursor().selectedText(), box->toPlainText().mid(4, 16));
}

TEST_F(DiagnosticsPageTest, ReProbeAsksTheControllerToRefreshAndShowsWhatItFinds) {
  test::HttpResponder bridge;
  bridge.route("/health", {.headers = {{"Content-Type", "application/json"}},
                           .body = R"({"status":"ok","version":"2.4.1","defaultPrinter":"POS"})"});
  // Only the bridge address is replaced, so the daemon stays unreachable and the probe's outcome
  // depends on the one local responder.
  BridgeApiConfig api = test::unreachableApi();
  api.bridgeBaseUrl = bridge.baseUrl();
  auto page = makePage({}, api);
  EXPECT_EQ(badge(page.get(), "bridgeHealthCard"), "STOPPED");
  QTest::mouseClick(page->findChild<QPushButton*>("reprobeButton"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(bridge.requestsFor("/health").size(), 1, 10000);
  // The request arriving does not mean the answer has been handled, so the badge is waited for
  // separately before the report is compared.
  QTRY_COMPARE_WITH_TIMEOUT(badge(page.get(), "bridgeHealthCard"), QStringLiteral("PORT 17890"), 10000);
  EXPECT_EQ(reportText(page.get()), generateDiagnosticReport(controller->settings(), controller->bridgeStatus(),
                                                             controller->whatsAppStatus(), now));
}

TEST_F(DiagnosticsPageTest, EachCopyPressSchedulesItsOwnReset) {
  auto page = makePage({.bridgeStatus = BridgeServiceStatus::online("1", "P", 4)});
  std::vector<std::pair<int, std::function<void()>>> resets;
  // Collects the resets instead of starting timers, so the test decides when each runs and in what
  // order.
  page->setScheduler([&](int ms, std::function<void()> action) { resets.emplace_back(ms, std::move(action)); });
  EXPECT_EQ(copyButton(page.get())->text(), "Copy Report");

  now = at(5);
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  EXPECT_EQ(copyButton(page.get())->text(), "Copied!");
  now = at(6, 17);
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[0].first, 2000);
  EXPECT_EQ(resets[1].first, 2000);
  const QString second = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(second.contains("Generated: 2026-02-03T10:20:06.000017\n"));
  EXPECT_EQ(second,
            generateDiagnosticReport(BridgeSettings(), BridgeServiceStatus::online("1", "P", 4), {}, at(6, 17)));

  resets[0].second();  // the first press's reset, a second before the second one's
  // The earlier reset takes the label back even though the second press was more recent: a new
  // press adds a reset and does not cancel or extend the first.
  EXPECT_EQ(copyButton(page.get())->text(), "Copy Report");
  EXPECT_FALSE(page->isCopied());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
  resets[1].second();
  EXPECT_EQ(copyButton(page.get())->text(), "Copy Report");
}

TEST_F(DiagnosticsPageTest, CopiedResetsOnItsOwnTwoSecondsAfterThePress) {
  auto page = makePage({});
  QElapsedTimer clock;
  // Started before the click, so the elapsed time cannot come out shorter than the real delay. The
  // 10 seconds allowed below only give a slow machine room.
  clock.start();
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  EXPECT_EQ(copyButton(page.get())->text(), "Copied!");
  QTRY_COMPARE_WITH_TIMEOUT(copyButton(page.get())->text(), QStringLiteral("Copy Report"), 10000);
  EXPECT_GE(clock.elapsed(), 2000);
}

TEST_F(DiagnosticsPageTest, PendingResetAfterThePageIsGoneDoesNothing) {
  auto page = makePage({});
  std::function<void()> reset;
  // Keeps the pending reset outside the page, so that it can still be called once the page is
  // destroyed.
  page->setScheduler([&](int, std::function<void()> action) { reset = std::move(action); });
  QTest::mouseClick(copyButton(page.get()), Qt::LeftButton);
  page.reset();
  ASSERT_TRUE(reset);
  reset();  // must not touch the destroyed page
  SUCCEED();
}

TEST_F(DiagnosticsPageTest, SaveSupportBundleIsBusyWhileItWorksThenShowsWhereTheFileWent) {
  struct Case {
    const char* name;
    BundleWriteResult result;
    QString line;
    QRgb color;
  };
  // The result lists success, path and error in that order. The success line quotes the path, the
  // failure line the error, each with its own colour.
  const Case cases[] = {
      {"written",
       {true, "C:\\Users\\Cashier\\Desktop\\talvex-support-TILL-20270101-090000.zip", {}},
       QStringLiteral("✅ Support bundle saved to C:\\Users\\Cashier\\Desktop\\talvex-support-TILL-20270101-090000.zip"),
       0xFF16A34A},
      {"refused",
       {false, {}, "C:\\Users\\Cashier\\Desktop\\x.zip could not be written (Access is denied.)"},
       QStringLiteral(
           "❌ The support bundle could not be saved: C:\\Users\\Cashier\\Desktop\\x.zip could not be written "
           "(Access is denied.)"),
       0xFFDC2626},
  };
  for (const auto& c : cases) {
    auto page = makePage({.bridgeStatus = BridgeServiceStatus::online("2.4.1", "POS", 9)});
    auto gate = std::make_shared<BundleGate>();
    page->setBundleSaver(
        [gate, result = c.result](QString report) { return gatedSave(gate, std::move(report), result); });
    ASSERT_NE(bundleButton(page.get()), nullptr);
    EXPECT_EQ(bundleButton(page.get())->text(), "Save Support Bundle") << c.name;
    EXPECT_FALSE(bundleLine(page.get())->isVisible()) << "no result line before the first bundle";

    QTest::mouseClick(bundleButton(page.get()), Qt::LeftButton);
    // No event loop has to run first: the click starts the saving at once, and it gets as far as
    // the closed gate before returning here.
    EXPECT_TRUE(page->isSavingBundle());
    EXPECT_EQ(bundleButton(page.get())->text(), "Saving Bundle...") << c.name;
    EXPECT_FALSE(bundleButton(page.get())->isEnabled());
    QTest::mouseClick(bundleButton(page.get()), Qt::LeftButton);  // ignored while busy
    // Calls past the disabled button, so the method's own refusal of a second saving is checked
    // too.
    auto again = page->_saveSupportBundle();
    ASSERT_EQ(gate->reports.size(), 1) << c.name << ": one bundle at a time";
    EXPECT_EQ(gate->reports[0], page->_generateReport()) << "the report the page shows goes into the bundle";

    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isSavingBundle(), 5000);
    EXPECT_EQ(bundleButton(page.get())->text(), "Save Support Bundle");
    EXPECT_TRUE(bundleButton(page.get())->isEnabled());
    EXPECT_TRUE(bundleLine(page.get())->isVisible());
    EXPECT_EQ(bundleLine(page.get())->accessibleName(), c.line) << c.name;
    bundleLine(page.get())->ensurePolished();
    EXPECT_EQ(bundleLine(page.get())->palette().color(QPalette::WindowText), QColor(c.color)) << c.name;
    // The report's own text is unchanged by the bundle.
    EXPECT_FALSE(reportText(page.get()).contains("bundle"));
  }
}

TEST_F(DiagnosticsPageTest, ABundleStillSavingWhenThePageIsLeftTouchesNothing) {
  auto page = makePage({});
  auto gate = std::make_shared<BundleGate>();
  // The gate is shared between the saver and the test, so it still exists when the page, and the
  // saver with it, is gone.
  page->setBundleSaver([gate](QString report) { return gatedSave(gate, std::move(report), {true, "x.zip", {}}); });
  QTest::mouseClick(bundleButton(page.get()), Qt::LeftButton);
  page.reset();
  gate->open();  // the saving ends after its page is gone
  QCoreApplication::processEvents();
  // Only shows that a saving was under way; the point is that resuming it above did not reach into
  // the destroyed page.
  EXPECT_EQ(gate->reports.size(), 1);
}

TEST_F(DiagnosticsPageTest, TheRealSaverWritesOneZipIntoTheFolder) {
  QTemporaryDir programData, folder;
  // The variable holds for the whole process, so it is unset again once the saving is done. Until
  // then, code that reads it finds a temporary folder instead of the machine's own data.
  qputenv("ProgramData", programData.path().toUtf8());
  QDir().mkpath(programData.filePath("TALVEX Terminal Bridge"));
  auto page = makePage({});
  page->setBundleFolder(folder.path());
  QTest::mouseClick(bundleButton(page.get()), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!page->isSavingBundle(), 60000);
  qunsetenv("ProgramData");
  const QStringList zips = QDir(folder.path()).entryList({"talvex-support-*.zip"});
  ASSERT_EQ(zips.size(), 1) << bundleLine(page.get())->accessibleName().toStdString();
  EXPECT_EQ(bundleLine(page.get())->accessibleName(),
            QStringLiteral("✅ Support bundle saved to ") + QDir(folder.path()).filePath(zips[0]));
  QFile f(QDir(folder.path()).filePath(zips[0]));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString error;
  const auto entries = readZipArchive(f.readAll(), &error);
  ASSERT_TRUE(entries) << error.toStdString();
  // value() gives a default entry when the index is out of range, so a missing file fails the
  // comparison rather than reading beyond the list. README and report are expected at fixed
  // places; system.txt is looked up by name.
  EXPECT_EQ(entries->value(0).name, "README.txt");
  EXPECT_TRUE(entries->value(0).bytes.contains("Written by: talvex_manager 1.1.8+"));
  EXPECT_EQ(entries->value(1).name, "report.txt");
  EXPECT_EQ(QString::fromUtf8(entries->value(1).bytes), page->_generateReport());
  const auto system =
      std::find_if(entries->begin(), entries->end(), [](const ZipEntry& e) { return e.name == "system.txt"; });
  ASSERT_NE(system, entries->end());
  EXPECT_TRUE(system->bytes.contains("Screen scale: 100 % (the manager's screen)")) << system->bytes.toStdString();
}

TEST_F(DiagnosticsPageTest, AtTheNarrowestWindowTheHeaderStacksAndNothingLeavesThePage) {
  // 980 logical pixels of window less the sidebar: the page gets 730.
  for (const int width : {730, 1000}) {
    auto page = makePage({});
    page->resize(width, 800);
    QCoreApplication::processEvents();
    const auto* button = bundleButton(page.get());
    // The button is nested in the page's layout, so its position is translated to page
    // coordinates, where it can be compared with the page's width and with the title.
    const QRect inPage(button->mapTo(page.get(), QPoint(0, 0)), button->size());
    EXPECT_LE(inPage.right(), width) << width;
    const auto* title = page->findChild<QWidget*>("reportCard")->findChildren<QLabel*>().first();
    const QPoint titleAt = title->mapTo(page.get(), QPoint(0, 0));
    // Narrow: the buttons sit under the titles; wide: beside them.
    if (width == 730) {
      // Compared with the title's bottom edge: a button row that starts below it is stacked, one
      // that starts above it shares the title's row.
      EXPECT_GT(inPage.top(), titleAt.y() + title->height()) << "stacked";
    } else {
      EXPECT_LT(inPage.top(), titleAt.y() + title->height()) << "in one row";
    }
  }
}
