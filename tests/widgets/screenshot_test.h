#pragma once

// Shared ground of the screenshot renderers: they write PNGs for visual review only when
// TALVEX_SCREENSHOT_DIR names a folder, in the app's own fonts and the theme asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include "theme/assets.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex::test {

class ScreenshotTest : public ::testing::Test {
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
    TalvexStyle::setTheme(false);
    qApp->setStyleSheet({});
    QApplication::setPalette(QApplication::style()->standardPalette());
  }

  static void applyTheme(bool dark) { TalvexStyle::setTheme(dark); }

  // Puts `page` edge to edge on `host`, which paints the theme's scaffold from the palette (Window) as the shell
  // does; the host owns the page.
  static void hostOnScaffold(QWidget& host, QWidget* page) {
    host.setObjectName(QStringLiteral("screenshotHost"));
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
  }

  // Writes <dir>/<name>-<light|dark>.png.
  void save(QWidget& widget, const QString& name, bool dark) {
    const QString path = QDir(dir_).filePath(
        QStringLiteral("%1-%2.png").arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
  }

  QString dir_;
};

}  // namespace talvex::test
