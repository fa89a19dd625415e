// Renders the pages to PNG for visual review: TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTest>

#include "page_controller.h"
#include "pages/diagnostics_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"
#include "screenshot_test.h"
#include "services/http/bridge_api_service.h"
#include "support/http_responder.h"

using namespace talvex;

namespace {

class PageScreenshots : public test::ScreenshotTest {
 protected:
  // Hosts `page` on the theme's scaffold as the shell would, and writes it to <dir>/<name>-<theme>.png.
  void shoot(const QString& name, bool dark, const std::function<QWidget*()>& makePage, QSize size = {920, 900}) {
    applyTheme(dark);
    QWidget host;
    hostOnScaffold(host, makePage());
    host.resize(size);
    host.show();
    QTest::qWait(50);
    save(host, name, dark);
  }
};

// Built from local time so that the wall clock reads 13:42:07 in whatever zone the test runs.
// QDateTime carries only milliseconds, so the 412 microseconds are added afterwards, giving
// 13:42:07.318412.
ReportTimePoint fixedMoment() {
  const QDateTime local(QDate(2026, 12, 14), QTime(13, 42, 7, 318), Qt::LocalTime);
  return ReportTimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()) + std::chrono::microseconds(412));
}

}  // namespace

TEST_F(PageScreenshots, Diagnostics) {
  test::ControllerKeeper keep;  // outlives the hosts
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("diagnostics"), dark,
          [&] {
            WhatsAppServiceStatus whatsApp;
            whatsApp.isOnline = true;
            whatsApp.status = QStringLiteral("QR_PENDING");
            auto* page = keep.page<DiagnosticsPage>(test::controllerHolding(
                BridgeSettings(
                    BridgeSettingsInit{.printerName = QStringLiteral("EPSON TM-T20III Receipt"),
                                       .extraAllowedOrigins = QStringList{QStringLiteral("http://localhost:3000")}}),
                BridgeServiceStatus::online("2.4.1", "EPSON", 12), whatsApp));
            page->setClock(fixedMoment);
            return page;
          },
          {920, 1000});
  }
}

// The bundle's result line under the report's header, after a save.
TEST_F(PageScreenshots, DiagnosticsWithSavedBundle) {
  test::ControllerKeeper keep;  // outlives the hosts
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("diagnostics-bundle"), dark,
          [&] {
            auto* page = keep.page<DiagnosticsPage>(test::controllerHolding(
                BridgeSettings(), BridgeServiceStatus::online("2.4.1", "EPSON", 12), WhatsAppServiceStatus::offline()));
            page->setClock(fixedMoment);
            page->setBundleSaver([](QString) -> QCoro::Task<BundleWriteResult> {
              co_return BundleWriteResult{
                  true, QStringLiteral("C:\\Users\\Cashier\\Desktop\\talvex-support-TILL-04-20261214-134207.zip"), {}};
            });
            auto task = page->_saveSupportBundle();
            return page;
          },
          {920, 1000});
  }
}

TEST_F(PageScreenshots, Security) {
  test::ControllerKeeper keep;  // outlives the hosts
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("security"), dark,
          [&] {
            return keep.page<SecurityPage>(test::controllerHolding(BridgeSettings(BridgeSettingsInit{
                .extraAllowedOrigins = QStringList{QStringLiteral("https://male-branch.pos.norvane.cloud"),
                                                   QStringLiteral("http://localhost:3000")}})));
          },
          {920, 760});
  }
}

TEST_F(PageScreenshots, WhatsApp) {
  test::ControllerKeeper keep;  // outlives the hosts
  const test::HttpRoute qr{.headers = {{"Content-Type", "application/json"}},
                           .body = R"({"qr":"2@pV3xQ9mLk0aZr7TfYb1cWnE4sHdJ8uGiOq6KyX2,Mx7rT3Lq9VbN2cZ5,Kp4sW8"})"};
  test::HttpResponder server;
  server.route("/api/qr", {.status = 404});
  BridgeApiConfig api = test::unreachableApi();
  api.bridgeBaseUrl = server.baseUrl();
  api.daemonBaseUrl = server.baseUrl();
  struct State {
    const char* name;
    bool online, ready;
    std::optional<QString> phone;
  };
  const State states[] = {{"ready", true, true, QStringLiteral("9607999999")},
                          {"pairing", true, false, std::nullopt},
                          {"disconnected", false, false, std::nullopt}};
  for (const auto& state : states) {
    // Unreachable daemon: no QR to show either.
    server.route("/whatsapp/qr", state.online ? qr : test::HttpRoute{.status = 404});
    for (bool dark : {false, true}) {
      shoot(QStringLiteral("whatsapp-%1").arg(QString::fromLatin1(state.name)), dark,
            [&]() -> QWidget* {
              WhatsAppServiceStatus s;
              s.isOnline = state.online;
              s.isReady = state.ready;
              s.phone = state.phone;
              auto* page = keep.page<WhatsAppPage>(test::controllerHolding(BridgeSettings(), {}, s, api));
              for (int i = 0; i < 200 && page->isLoadingQr(); ++i) QTest::qWait(25);
              return page;
            },
            {920, 900});
    }
  }
}
