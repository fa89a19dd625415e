// The focus indicator: every control that takes focus shows the style's ring when the keyboard brought the
// focus there, and nothing when a mouse click did.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include "shell/main_shell.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "theme/assets.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

constexpr int kBand = TalvexStyle::focusMargin;

// The control's rectangle and the ring's band around it, in the window's pixels.
QRect withBand(const QWidget* w, const QWidget* window) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-kBand, -kBand, kBand, kBand);
}

// Pixels of the band (the rectangle less the control) that differ between two grabs of the same area.
int bandDifference(const QImage& a, const QImage& b) {
  int differing = 0;
  const QRect inner = a.rect().adjusted(kBand, kBand, -kBand, -kBand);
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (!inner.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++differing;
    }
  }
  return differing;
}

class FocusRing : public ::testing::Test {
 protected:
  void SetUp() override {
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

  test::HttpResponder bridge_;
};

}  // namespace

TEST_F(FocusRing, EveryControlThatTakesFocusShowsTheRingFromTheKeyboardOnly) {
  const QString shots = qEnvironmentVariable("TALVEX_SCREENSHOT_DIR");
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "night" : "day");
    TalvexStyle::setTheme(dark);
    ShellController::Options options;
    options.api.bridgeBaseUrl = bridge_.baseUrl();
    options.api.daemonBaseUrl = bridge_.baseUrl();
    MainShell shell(nullptr, options);
    shell.resize(1180, 1400);  // tall enough that every page's controls are on screen
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    shell.controller()->statusTimer()->stop();

    QList<QImage> sheet;  // unfocused and focused side by side, one row per control
    int controls = 0;
    for (int page = 0; page < shellPages().size(); ++page) {
      shell.controller()->_select(page);
      QTest::qWait(50);
      for (QWidget* w : shell.findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&shell) || !w->isEnabled()) continue;
        if (w->inherits("QFocusFrame") || w->inherits("QScrollArea")) continue;  // the page's scrolling, not a control
        if (w->focusProxy()) continue;                                           // its proxy is the control
        SCOPED_TRACE(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
        ++controls;
        const QRect area = withBand(w, &shell);
        shell.setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage unfocused = shell.grab(area).toImage();

        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(TalvexStyle::instance()->focusRingTarget(), nullptr);
        EXPECT_EQ(bandDifference(unfocused, shell.grab(area).toImage()), 0) << "a click shows no ring";

        shell.setFocus(Qt::OtherFocusReason);
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
        EXPECT_EQ(TalvexStyle::instance()->focusRingTarget(), w);
        const QImage focused = shell.grab(area).toImage();
        // At least a side's worth of ring: the row or scroll area that holds a control may clip the rest.
        EXPECT_GT(bandDifference(unfocused, focused), w->height());
        sheet << unfocused << focused;
      }
    }
    EXPECT_GE(controls, 20) << "the shell and the five pages have at least this many focusable controls";

    if (!shots.isEmpty()) {
      int width = 0, height = 0;
      for (int i = 0; i < sheet.size(); i += 2) {
        width = qMax(width, sheet[i].width() * 2 + 24);
        height += sheet[i].height() + 8;
      }
      QImage out(width + 16, height + 8, QImage::Format_ARGB32);
      out.fill(TalvexTheme::current().scaffold);
      QPainter p(&out);
      int y = 8;
      for (int i = 0; i < sheet.size(); i += 2) {
        p.drawImage(8, y, sheet[i]);
        p.drawImage(8 + sheet[i].width() + 16, y, sheet[i + 1]);
        y += sheet[i].height() + 8;
      }
      p.end();
      QDir().mkpath(shots);
      EXPECT_TRUE(out.save(QDir(shots).filePath(dark ? "focus-ring-dark.png" : "focus-ring-light.png")));
    }
  }
}
