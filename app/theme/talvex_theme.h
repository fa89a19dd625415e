#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace talvex {

// Brand palette (ARGB).
namespace palette {
inline constexpr QRgb brandOrange = 0xFFE2622B;
inline constexpr QRgb successGreen = 0xFF16A34A;
inline constexpr QRgb failureRed = 0xFFDC2626;
inline constexpr QRgb whatsAppGreen = 0xFF25D366;
inline constexpr QRgb amber = 0xFFD97706;
inline constexpr QRgb nightBackground = 0xFF141312;  // also the day theme's ink
inline constexpr QRgb dayBackground = 0xFFFAF8F3;    // also the night theme's ink
inline constexpr QRgb nightSurface = 0xFF1F1B18;
inline constexpr QRgb daySurface = 0xFFFFFFFF;
inline constexpr QRgb nightOutline = 0xFF322B25;
inline constexpr QRgb dayOutline = 0xFFEAE5DC;
inline constexpr QRgb nightMuted = 0xFFA79E92;  // day theme's disabled colour
inline constexpr QRgb dayMuted = 0xFF6B6259;    // night theme's disabled colour
inline constexpr QRgb sidebarNight = 0xFF1A1614;
inline constexpr QRgb sidebarDay = 0xFF1E1A17;
inline constexpr QRgb sidebarRule = 0xFF2E2823;
inline constexpr QRgb logoGradientStart = 0xFFF14943;
inline constexpr QRgb logoGradientEnd = 0xFFF36C2B;
}  // namespace palette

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

// One complete look. Plain record: widgets read it, the style sheet is generated from it.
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

  static TalvexTheme light();
  static TalvexTheme dark();

  // The theme in force for the whole application (set by the root).
  static const TalvexTheme& current();
  static void setCurrent(bool dark);
};

inline constexpr const char* fontFamily = "Plus Jakarta Sans";

// Application-wide style sheet for the plain Qt controls.
QString styleSheetFor(const TalvexTheme& theme);

}  // namespace talvex
