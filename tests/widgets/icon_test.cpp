#include <gtest/gtest.h>

#include <QImage>

#include "components/icon.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

// The colour of the glyph's most opaque pixel, alpha set aside.
QRgb glyphColour(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  // Starts fully transparent, so an empty pixmap yields black.
  QRgb best = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
    }
  }
  return qRgb(qRed(best), qGreen(best), qBlue(best));
}

}  // namespace

TEST(Icons, TintedByStateFromTheTheme) {
  const QColor green(0x16A34A);
  for (bool dark : {false, true}) {
    const TalvexTheme& t = TalvexTheme::of(dark);
    EXPECT_EQ(iconColor(green, true, t), green);
    EXPECT_EQ(iconColor(green, false, t), dark ? QColor(0x6B6259) : QColor(0xA79E92));
  }
  TalvexStyle::setTheme(true);
  EXPECT_EQ(iconColor(green, false), QColor(0x6B6259));
  const QIcon icon = themedIcon(QStringLiteral("refresh"), green, 18);
  EXPECT_EQ(glyphColour(icon.pixmap(18, QIcon::Normal)), green.rgb());
  EXPECT_EQ(glyphColour(icon.pixmap(18, QIcon::Disabled)), QColor(0x6B6259).rgb());
  TalvexStyle::setTheme(false);
}

TEST(Icons, TheCacheKeepsTheLatestRendersUpToItsLimit) {
  const auto render = [](int i) { return iconPixmap(QStringLiteral("refresh"), QColor::fromRgb(i, 7, 9), 8); };
  const qint64 first = render(0).cacheKey();
  EXPECT_EQ(render(0).cacheKey(), first) << "a second ask is served from the cache";
  // More renders than the cache holds, all after index 0, so index 0 is the oldest and must be
  // dropped.
  for (int i = 1; i <= iconCacheLimit + 40; ++i) render(i);
  EXPECT_EQ(iconCacheCount(), iconCacheLimit);
  EXPECT_NE(render(0).cacheKey(), first) << "the oldest render made room";
  EXPECT_EQ(glyphColour(render(0)), QColor::fromRgb(0, 7, 9).rgb());
  EXPECT_TRUE(iconPixmap(QStringLiteral("no_such_icon"), Qt::red, 8).isNull());
}

// An icon is made once and looks its colour up when it is painted: a tint from the theme, the theme's disabled
// colour, a fixed colour and a status role, each in the theme in force at paint time.
TEST(Icons, ThemedIconsAndIconLabelsTakeTheThemeInForceWhenTheyPaint) {
  TalvexStyle::setTheme(false);
  const QIcon muted = themedIcon(QStringLiteral("refresh"), &TalvexTheme::muted, 18);
  const QIcon white = themedIcon(QStringLiteral("refresh"), Qt::white, 18);
  const QIcon failure = themedIcon(QStringLiteral("refresh"), ColorRole::failure, 18);
  IconLabel label;
  label.setIcon(QStringLiteral("refresh"), &TalvexTheme::ink, 18);
  EXPECT_EQ(label.sizeHint(), QSize(18, 18));
  for (bool dark : {true, false}) {
    TalvexStyle::setTheme(dark);
    const TalvexTheme& t = TalvexTheme::of(dark);
    SCOPED_TRACE(dark ? "night" : "day");
    EXPECT_EQ(glyphColour(muted.pixmap(18, QIcon::Normal)), t.muted.rgb());
    EXPECT_EQ(glyphColour(muted.pixmap(18, QIcon::Disabled)), t.disabled.rgb());
    EXPECT_EQ(glyphColour(white.pixmap(18, QIcon::Normal)), QColor(Qt::white).rgb());
    EXPECT_EQ(glyphColour(failure.pixmap(18, QIcon::Normal)), t.failure.rgb());
    EXPECT_EQ(glyphColour(label.shownPixmap()), t.ink.rgb());
    // The same pixels as a render at its size, by scale.
    for (const qreal scale : {1.0, 2.0}) {
      const QPixmap drawn = muted.pixmap(QSize(18, 18), scale);
      EXPECT_EQ(drawn.toImage(), iconPixmap(QStringLiteral("refresh"), t.muted, 18, scale).toImage()) << scale;
    }
  }
  EXPECT_TRUE(themedIcon(QStringLiteral("no_such_icon"), Qt::red, 8).isNull());
}
