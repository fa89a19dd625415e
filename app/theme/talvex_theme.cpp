/*
 * Holds the colours and text metrics of the day and night themes and turns a theme into Qt's
 * palette. One table pairs each colour role with its two values; themeFor() copies one column of
 * it into a TalvexTheme, then derives the switch track and the text theme from the colours just
 * set. TalvexTheme::of() keeps one finished copy of each theme, while current() asks TalvexStyle
 * which is in force. Text roles are the same by day and night: textStyle() gives size and weight,
 * and the font functions apply them.
 */
#include "theme/talvex_theme.h"

#include "theme/platform_fonts.h"
#include "theme/talvex_style.h"

namespace talvex {

namespace {
// The brand palette: private to the themes, every widget reads a role.
namespace palette {
// QRgb is laid out as 0xAARRGGBB. themeFor() keeps the alpha byte, so a new constant needs its
// leading FF; with 00 the colour would be fully transparent.
constexpr QRgb brandOrange = 0xFFE2622B;
constexpr QRgb successGreen = 0xFF16A34A;
constexpr QRgb successTint = 0xFFDCFCE7;
constexpr QRgb failureRed = 0xFFDC2626;
constexpr QRgb whatsAppGreen = 0xFF25D366;
constexpr QRgb amber = 0xFFD97706;
constexpr QRgb sunAmber = 0xFFFFC107;
constexpr QRgb placeholderGrey = 0xFF9E9E9E;
constexpr QRgb nightBackground = 0xFF141312;  // also the day theme's ink
constexpr QRgb dayBackground = 0xFFFAF8F3;    // also the night theme's ink
constexpr QRgb nightSurface = 0xFF1F1B18;
// Feeds four night roles at once: outline, cardBorder, divider and sidebarEdge. To change one
// alone, give its table row its own value.
constexpr QRgb nightOutline = 0xFF322B25;
constexpr QRgb dayOutline = 0xFFEAE5DC;
constexpr QRgb nightMuted = 0xFFA79E92;  // day theme's disabled colour
constexpr QRgb dayMuted = 0xFF6B6259;    // night theme's disabled colour
constexpr QRgb sidebarNight = 0xFF1A1614;
// Also the day fill of the report panel, so a change here shows in both places.
constexpr QRgb sidebarDay = 0xFF1E1A17;
constexpr QRgb sidebarRule = 0xFF2E2823;
constexpr QRgb logoGradientStart = 0xFFF14943;
constexpr QRgb logoGradientEnd = 0xFFF36C2B;
constexpr QRgb reportNight = 0xFF100E0C;
constexpr QRgb reportInk = 0xFFE6E0D8;
constexpr QRgb reportSelection = 0xFF5A4A3E;
}  // namespace palette

constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;

// Every colour role by day and by night: the one place a theme's colours are written.
struct RoleColours {
  // A pointer to member names the field to fill, so one loop can set every listed role without a
  // line of code per role.
  QColor TalvexTheme::*role;
  QRgb day, night;
};
// A new colour field needs a row here, or a line in themeFor() as switchTrack has; otherwise it
// keeps its default value in both themes.
const RoleColours kRoleColours[] = {
    {&TalvexTheme::scaffold, palette::dayBackground, palette::nightBackground},
    {&TalvexTheme::primary, palette::brandOrange, palette::brandOrange},
    {&TalvexTheme::onPrimary, white, white},
    {&TalvexTheme::secondary, 0xFF03DAC6, 0xFF03DAC6},
    {&TalvexTheme::onSecondary, black, black},
    {&TalvexTheme::error, 0xFFB00020, 0xFFCF6679},
    {&TalvexTheme::onError, white, black},
    {&TalvexTheme::surface, white, palette::nightSurface},
    {&TalvexTheme::onSurface, palette::nightBackground, palette::dayBackground},
    {&TalvexTheme::outline, palette::dayOutline, palette::nightOutline},
    {&TalvexTheme::background, white, 0xFF121212},
    {&TalvexTheme::onBackground, black, white},
    {&TalvexTheme::cardColor, white, palette::nightSurface},
    {&TalvexTheme::cardBorder, palette::dayOutline, palette::nightOutline},
    {&TalvexTheme::divider, palette::dayOutline, palette::nightOutline},
    {&TalvexTheme::fieldFill, palette::dayBackground, 0xFF191613},
    {&TalvexTheme::ink, palette::nightBackground, palette::dayBackground},
    {&TalvexTheme::muted, palette::dayMuted, palette::nightMuted},
    {&TalvexTheme::disabled, palette::nightMuted, palette::dayMuted},
    {&TalvexTheme::success, palette::successGreen, palette::successGreen},
    {&TalvexTheme::failure, palette::failureRed, palette::failureRed},
    {&TalvexTheme::warning, palette::amber, palette::amber},
    {&TalvexTheme::whatsApp, palette::whatsAppGreen, palette::whatsAppGreen},
    {&TalvexTheme::successTint, palette::successTint, palette::successTint},
    {&TalvexTheme::strongInk, palette::nightBackground, white},
    {&TalvexTheme::themeIcon, palette::dayMuted, palette::sunAmber},
    {&TalvexTheme::placeholder, palette::placeholderGrey, palette::placeholderGrey},
    {&TalvexTheme::sidebar, palette::sidebarDay, palette::sidebarNight},
    {&TalvexTheme::sidebarEdge, palette::sidebarRule, palette::nightOutline},
    {&TalvexTheme::sidebarRule, palette::sidebarRule, palette::sidebarRule},
    {&TalvexTheme::brandGradientStart, palette::logoGradientStart, palette::logoGradientStart},
    {&TalvexTheme::brandGradientEnd, palette::logoGradientEnd, palette::logoGradientEnd},
    {&TalvexTheme::reportPanel, palette::sidebarDay, palette::reportNight},
    {&TalvexTheme::reportInk, palette::reportInk, palette::reportInk},
    {&TalvexTheme::reportSelection, palette::reportSelection, palette::reportSelection},
};

// Material 3 default sizes and weights, recoloured to the theme's ink.
TextTheme textTheme(const QColor& ink) {
  auto s = [&](int size, int weight) { return TextStyle{size, weight, ink}; };
  // The entries are positional, so their order must follow TextTheme's declaration; swapping two
  // compiles without complaint and gives styles the wrong size.
  return TextTheme{s(57, 400), s(45, 400), s(36, 400), s(32, 400), s(28, 400), s(24, 400), s(22, 400), s(16, 500),
                   s(14, 500), s(16, 400), s(14, 400), s(12, 400), s(14, 500), s(12, 500), s(11, 500)};
}

// The table loop must run first, because both later steps read its results. By day darker(104)
// divides the scaffold's brightness by 1.04, taking 250 to about 240.
TalvexTheme themeFor(bool dark) {
  TalvexTheme t;
  t.isDark = dark;
  for (const RoleColours& r : kRoleColours) t.*r.role = QColor::fromRgba(dark ? r.night : r.day);
  // By day an unchecked switch's track sits a step below the page; at night it is the page.
  t.switchTrack = dark ? t.scaffold : t.scaffold.darker(104);
  t.text = textTheme(t.ink);
  return t;
}
}  // namespace

// Replaces the alpha instead of multiplying it: 0.5 on a colour already at 0.5 stays 0.5, not
// 0.25. The fraction must lie between 0 and 1.
QColor withOpacity(QColor color, double fraction) {
  color.setAlphaF(static_cast<float>(fraction));
  return color;
}

// The style's colour is not part of the result, since a QFont carries none; whoever draws the text
// must apply it.
QFont TextStyle::font() const {
  QFont f;
  f.setFamilies(interfaceFamilies());
  f.setPixelSize(pixelSize);
  // The cast relies on QFont::Weight using the same 100 to 900 scale, where 400 is Normal and 700
  // is Bold.
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// Changes only size and weight, so the family, italics and other attributes of the font passed in
// survive; TextStyle::font() starts from a new font instead.
QFont inRole(QFont font, TextRole role) {
  const TextStyle style = textStyle(role);
  font.setPixelSize(style.pixelSize);
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  return font;
}

QColor TalvexTheme::color(ColorRole role) const {
  switch (role) {
    case ColorRole::brand: return primary;
    case ColorRole::success: return success;
    case ColorRole::failure: return failure;
    case ColorRole::warning: return warning;
    case ColorRole::whatsApp: return whatsApp;
  }
  // Reached only by a value outside the listed roles, which falls back to the brand colour.
  // Without a default label, the compiler can warn when a new role has no case.
  return primary;
}

// Sets only pixel size and weight; the colour stays at TextStyle's default, so callers should not
// read it from here.
TextStyle textStyle(TextRole role) {
  switch (role) {
    case TextRole::pageTitle: return {20, 800};
    case TextRole::dialogTitle: return {20, 700};
    case TextRole::brandTitle: return {16, 800};
    case TextRole::cardTitle: return {16, 700};
    case TextRole::sectionTitle: return {15, 700};
    case TextRole::itemTitle: return {14, 700};
    case TextRole::bodyLarge: return {14, 400};
    case TextRole::banner: return {14, 600};
    case TextRole::body: return {13, 400};
    case TextRole::emphasis: return {13, 700};
    case TextRole::fieldLabel: return {13, 600};
    case TextRole::button: return {13, 600};
    case TextRole::subtitle: return {12, 400};
    case TextRole::notice: return {12, 600};
    case TextRole::caption: return {11, 400};
    case TextRole::badge: return {11, 700};
    case TextRole::smallBadge: return {10, 700};
    case TextRole::smallCaption: return {10, 400};
  }
  return {};
}

TalvexTheme TalvexTheme::light() { return themeFor(false); }

TalvexTheme TalvexTheme::dark() { return themeFor(true); }

const TalvexTheme& TalvexTheme::of(bool dark) {
  // Both themes are built on the first call, whichever is asked for, and live until the program
  // ends, so the returned references stay valid.
  static const TalvexTheme day = light();
  // The qualified name is needed because the parameter `dark` hides the member function of the
  // same name.
  static const TalvexTheme night = TalvexTheme::dark();
  return dark ? night : day;
}

const TalvexTheme& TalvexTheme::current() { return TalvexStyle::theme(); }

// Colour roles not set here keep what a default-constructed QPalette holds.
QPalette paletteFor(const TalvexTheme& t) {
  QPalette p;
  // Inactive gets the same colours as Active, so a selection looks the same when its window loses
  // focus. Disabled differs only in its three general text roles; fills, highlight and tool tips
  // stay unchanged.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, t.scaffold);
    p.setColor(group, QPalette::WindowText, disabled ? t.disabled : t.ink);
    p.setColor(group, QPalette::Base, t.surface);
    p.setColor(group, QPalette::AlternateBase, t.fieldFill);
    p.setColor(group, QPalette::Text, disabled ? t.disabled : t.ink);
    p.setColor(group, QPalette::Button, t.surface);
    p.setColor(group, QPalette::ButtonText, disabled ? t.disabled : t.ink);
    p.setColor(group, QPalette::Highlight, t.primary);
    p.setColor(group, QPalette::HighlightedText, t.onPrimary);
    p.setColor(group, QPalette::ToolTipBase, t.surface);
    p.setColor(group, QPalette::ToolTipText, t.ink);
    // The ink at half strength, as Qt derives it from a text colour.
    p.setColor(group, QPalette::PlaceholderText, QColor(t.ink.red(), t.ink.green(), t.ink.blue(), 128));
  }
  return p;
}

}  // namespace talvex
