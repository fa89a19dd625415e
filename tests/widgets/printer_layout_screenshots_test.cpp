// Renders the printer and layout pages to PNG for visual review:
//   TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests --gtest_filter='PrinterLayoutScreenshots*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTest>
#include <functional>

#include "components/action_button.h"
#include "page_controller.h"
#include "pages/layout_page.h"
#include "pages/printer_page.h"
#include "screenshot_test.h"
#include "support/http_responder.h"
#include "support/scripted_runner.h"

using namespace talvex;

namespace {

class PrinterLayoutScreenshots : public test::ScreenshotTest {
 protected:
  // Hosts the page on the theme's scaffold as the shell would; `settle` runs once it is shown.
  void shoot(const QString& name, bool dark, const std::function<QWidget*()>& makePage,
             const std::function<void(QWidget*)>& settle = {}, QSize size = {920, 820}) {
    applyTheme(dark);
    QWidget host;
    QWidget* page = makePage();
    hostOnScaffold(host, page);
    host.resize(size);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    if (settle) settle(page);
    QTest::qWait(200);  // let switch animations and the first layout pass finish
    save(host, name, dark);
  }
};

}  // namespace

TEST_F(PrinterLayoutScreenshots, LayoutPage) {
  test::ControllerKeeper keep;  // outlives the hosts
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("layout"), dark, [&] { return keep.page<LayoutPage>(test::pageController()); });
  }
}

TEST_F(PrinterLayoutScreenshots, PrinterPage) {
  test::ControllerKeeper keep;  // outlives the hosts
  test::HttpResponder bridge;
  bridge.route("/print/receipt", {.status = 200, .body = "{}"});
  test::ScriptedRunner printers([](const QString&, const QStringList&) {
    return ProcessResult{.exitCode = 0, .stdOut = QStringLiteral("EPSON TM-T20III Receipt\r\nPOS-80C\r\n")};
  });
  BridgeApiConfig config;
  config.bridgeBaseUrl = bridge.baseUrl();
  config.runner = printers.runner();
  for (bool dark : {false, true}) {
    shoot(
        QStringLiteral("printer"), dark,
        [&] {
          return keep.page<PrinterPage>(test::pageController(
              config, BridgeSettings(BridgeSettingsInit{.printerName = QStringLiteral("EPSON TM-T20III Receipt"),
                                                        .driverMode = QStringLiteral("EscPos"),
                                                        .layoutMode = QStringLiteral("Roll80")})));
        },
        [](QWidget* page) {
          auto* refresh = page->findChild<ActionButton*>(QStringLiteral("refreshPrintersButton"));
          QTRY_VERIFY(refresh->isEnabled());
          auto* print = page->findChild<ActionButton*>(QStringLiteral("printTestButton"));
          print->click();
          QTRY_VERIFY(print->isEnabled());
        });
  }
}
