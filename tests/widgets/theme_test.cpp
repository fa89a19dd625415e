#include <gtest/gtest.h>

#include "theme/talvex_theme.h"

using talvex::TalvexTheme;

TEST(TalvexTheme, DayAndNightRecordsHoldTheirValues) {
  struct Row {
    const char* what;
    QColor day, night;
  };
  const auto l = TalvexTheme::light();
  const auto d = TalvexTheme::dark();
  const Row rows[] = {
      {"scaffold", QColor(0xFAF8F3), QColor(0x141312)}, {"primary", QColor(0xE2622B), QColor(0xE2622B)},
      {"secondary", QColor(0x03DAC6), QColor(0x03DAC6)}, {"error", QColor(0xB00020), QColor(0xCF6679)},
      {"onError", QColor(Qt::white), QColor(Qt::black)}, {"surface", QColor(Qt::white), QColor(0x1F1B18)},
      {"onSurface", QColor(0x141312), QColor(0xFAF8F3)}, {"outline", QColor(0xEAE5DC), QColor(0x322B25)},
      {"background", QColor(Qt::white), QColor(0x121212)}, {"card", QColor(Qt::white), QColor(0x1F1B18)},
      {"cardBorder", QColor(0xEAE5DC), QColor(0x322B25)}, {"ink", QColor(0x141312), QColor(0xFAF8F3)},
      {"muted", QColor(0x6B6259), QColor(0xA79E92)}, {"disabled", QColor(0xA79E92), QColor(0x6B6259)},
      {"fieldFill", QColor(0xFAF8F3), QColor(0x191613)},
  };
  const QColor dayValues[] = {l.scaffold, l.primary, l.secondary, l.error, l.onError, l.surface, l.onSurface,
                              l.outline, l.background, l.cardColor, l.cardBorder, l.ink, l.muted, l.disabled,
                              l.fieldFill};
  const QColor nightValues[] = {d.scaffold, d.primary, d.secondary, d.error, d.onError, d.surface, d.onSurface,
                                d.outline, d.background, d.cardColor, d.cardBorder, d.ink, d.muted, d.disabled,
                                d.fieldFill};
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(dayValues[i], rows[i].day) << rows[i].what;
    EXPECT_EQ(nightValues[i], rows[i].night) << rows[i].what;
  }
  EXPECT_FALSE(l.isDark);
  EXPECT_TRUE(d.isDark);
  EXPECT_EQ(l.cardRadius, 16);
  EXPECT_EQ(l.dividerThickness, 1);
}

TEST(TalvexTheme, AllFifteenTextRolesUseTheInkColourAndTheBrandTypeface) {
  for (const auto& theme : {TalvexTheme::light(), TalvexTheme::dark()}) {
    const auto& t = theme.text;
    const talvex::TextStyle* roles[] = {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge,
                                        &t.headlineMedium, &t.headlineSmall, &t.titleLarge, &t.titleMedium,
                                        &t.titleSmall, &t.bodyLarge, &t.bodyMedium, &t.bodySmall,
                                        &t.labelLarge, &t.labelMedium, &t.labelSmall};
    for (const auto* role : roles) {
      EXPECT_EQ(role->color, theme.ink);
      EXPECT_EQ(role->font().family(), "Plus Jakarta Sans");
    }
  }
}

TEST(TalvexTheme, OpacityReplacesAlpha) {
  const QColor half = talvex::withOpacity(QColor(255, 255, 255, 10), 0.6);
  EXPECT_NEAR(half.alphaF(), 0.6, 0.01);
  EXPECT_EQ(half.rgb(), QColor(Qt::white).rgb());
}
