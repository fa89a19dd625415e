// Renders the printer and layout pages to PNG for visual review:
//   TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests --gtest_filter='PrinterLayoutScreenshots*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "pages/layout_page.h"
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
