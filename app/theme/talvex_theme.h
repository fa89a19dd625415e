#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace talvex {

// A colour with its alpha replaced by `fraction` (0..1), whatever alpha it had.
QColor withOpacity(QColor color, double fraction);

struct TextStyle {
  int pixelSize = 14;
  int weight = 400;  // CSS-style weight, 100..900
  QColor color;
  [[nodiscard]] QFont font() const;
};

// The fifteen text roles, all in Plus Jakarta Sans.
struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

// The text roles of the screens, one size and weight each.
enum class TextRole {
  pageTitle,     // the header's title: 20 px, 800
  dialogTitle,   // 20 px, 700
  brandTitle,    // the sidebar's name: 16 px, 800
  cardTitle,     // a card's title beside its icon tile, and the large card titles: 16 px, 700
  sectionTitle,  // a card's title without a tile: 15 px, 700
  itemTitle,     // a health card's service: 14 px, 700
  bodyLarge,     // a dialog's text: 14 px, 400
  banner,        // the shell's notice band: 14 px, 600
  body,          // 13 px, 400
  emphasis,      // a state in words: 13 px, 700
  fieldLabel,    // labels and list entries: 13 px, 600
  button,        // 13 px, 600
  subtitle,      // 12 px, 400
  notice,        // inline results and status pills: 12 px, 600
  caption,       // the small line under an entry: 11 px, 400
  badge,         // 11 px, 700
  smallBadge,    // 10 px, 700
  smallCaption,  // 10 px, 400
};

// The size and weight of a role (no colour: the ink comes from where the text stands).
TextStyle textStyle(TextRole role);

// `font` (a widget's own, which keeps its family) in a text role's size and weight.
QFont inRole(QFont font, TextRole role);

// The colours a state is shown in: a filled button, an icon, a badge, a status dot.
enum class ColorRole { brand, success, failure, warning, whatsApp };

// One complete look. Plain record: the style answers from it and Qt's palette is generated from it.
struct TalvexTheme {
  bool isDark = false;
  QColor scaffold;
  QColor primary, onPrimary;
  QColor secondary, onSecondary;
  QColor error, onError;
  QColor surface, onSurface;
  QColor outline;
  QColor background, onBackground;
  QColor cardColor;
  int cardElevation = 0;
  int cardRadius = 16;
  QColor cardBorder;
  QColor divider;
  QColor fieldFill;  // boxes and tiles inside a card: a step off the card surface
  int dividerSpace = 1;
  int dividerThickness = 1;
  QColor ink;       // body and display text
  QColor muted;     // secondary text such as the header subtitle
  QColor disabled;  // disabled label and icon
  TextTheme text;

  // Status roles: the same hues by day and night.
  QColor success, failure, warning, whatsApp;
  QColor successTint;  // the fill behind a success badge
  QColor strongInk;    // the header's command labels: the day ink, white at night
  QColor themeIcon;    // the day/night switch's glyph: the muted ink by day, amber at night
  QColor placeholder;  // the glyph and text of an empty box
  QColor switchTrack;  // an unchecked switch's track
  // The sidebar and the brand tile stay dark in both themes.
  QColor sidebar, sidebarEdge, sidebarRule;
  QColor brandGradientStart, brandGradientEnd;
  // The diagnostic report: light text on a dark panel in both themes.
  QColor reportPanel, reportInk, reportSelection;

  [[nodiscard]] QColor color(ColorRole role) const;

  static TalvexTheme light();
  static TalvexTheme dark();
  // The day or the night theme, made once.
  static const TalvexTheme& of(bool dark);

  // The theme in force for the whole application: the one the style holds (TalvexStyle::theme(); it is
  // changed only through TalvexStyle::setTheme()).
  static const TalvexTheme& current();
};

inline constexpr const char* fontFamily = "Plus Jakarta Sans";

// Qt's palette for the theme, so widgets that read colours at paint time follow a theme change.
QPalette paletteFor(const TalvexTheme& theme);

}  // namespace talvex
