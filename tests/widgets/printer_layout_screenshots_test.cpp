// Renders the printer and layout pages to PNG for visual review:
//   TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests --gtest_filter='PrinterLayoutScreenshots*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "components/action_button.h"
#include "pages/layout_page.h"
#include "pages/printer_page.h"
#include "support/http_responder.h"
#include "support/scripted_runner.h"
#include "theme/assets.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

class PrinterLayoutScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qEnvironmentVariable("TALVEX_SCREENSHOT_DIR");
    if (dir_.isEmpty()) GTEST_SKIP() << "set TALVEX_SCREENSHOT_DIR to write screenshots";
    QDir().mkpath(dir_);
    const QDir fonts(assetPath(QStringLiteral("fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")})) {
      QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
  }
  void TearDown() override {
    TalvexTheme::setCurrent(false);
    qApp->setStyleSheet({});
  }

  // Hosts the page on the theme's scaffold as the shell would; `settle` runs once it is shown.
  void shoot(const QString& name, bool dark, const std::function<QWidget*()>& makePage,
             const std::function<void(QWidget*)>& settle = {}, QSize size = {920, 820}) {
    TalvexTheme::setCurrent(dark);
    const auto& theme = TalvexTheme::current();
    qApp->setStyleSheet(styleSheetFor(theme));
    QWidget host;
    host.setObjectName(QStringLiteral("screenshotHost"));
    host.setStyleSheet(QStringLiteral("#screenshotHost { background: %1; }").arg(theme.scaffold.name()));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* page = makePage();
    layout->addWidget(page);
    host.resize(size);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    if (settle) settle(page);
    QTest::qWait(200);  // let switch animations and the first layout pass finish
    const QString path = QDir(dir_).filePath(
        QStringLiteral("%1-%2.png").arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    ASSERT_TRUE(host.grab().save(path)) << path.toStdString();
  }

  QString dir_;
};

}  // namespace

TEST_F(PrinterLayoutScreenshots, LayoutPage) {
  for (bool dark : {false, true}) {
    shoot(QStringLiteral("layout"), dark, [] {
      return new LayoutPage({.settings = BridgeSettings(), .onChanged = [](BridgeSettings) {}});
    });
  }
}

TEST_F(PrinterLayoutScreenshots, PrinterPage) {
  test::HttpResponder bridge;
  bridge.route("/print/receipt", {.status = 200, .body = "{}"});
  test::ScriptedRunner printers([](const QString&, const QStringList&) {
    return ProcessResult{.exitCode = 0, .stdOut = QStringLiteral("EPSON TM-T20III Receipt\r\nPOS-80C\r\n")};
  });
  BridgeApiConfig config;
  config.bridgeBaseUrl = bridge.baseUrl();
  config.runner = printers.runner();
  BridgeApiService service(config);
  for (bool dark : {false, true}) {
    shoot(
        QStringLiteral("printer"), dark,
        [&] {
          return new PrinterPage({.settings = BridgeSettings(BridgeSettingsInit{
                                      .printerName = QStringLiteral("EPSON TM-T20III Receipt"),
                                      .driverMode = QStringLiteral("EscPos"),
                                      .layoutMode = QStringLiteral("Roll80")}),
                                  .onChanged = [](BridgeSettings) {},
                                  .apiService = &service});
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
