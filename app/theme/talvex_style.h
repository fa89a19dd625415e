#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include "theme/colour_math.h"
#include "theme/focus_ring.h"
#include "theme/talvex_theme.h"

namespace talvex {

// The colour a text or a glyph is drawn in, by theme: what a label keeps as its "talvexInk" property.
enum class Ink { ink, muted, disabled, strongInk, placeholder, brand, success, failure, warning, whatsApp };

// The ink of a status colour.
Ink inkOf(ColorRole role);

// The application's style and the one owner of the theme in force: setTheme() is the only way to change it,
// and themeChanged() tells who wants to know. It answers colours by role and state, and text fonts by role; it
// draws the standard controls (line edits, dropdowns, scroll bars, text boxes, tool tips, the push buttons by
// their "talvexRole") in the theme, so no style sheet is needed, and the keyboard focus ring (focus_ring.h).
// Its colour arithmetic is in colour_math.h.
//
// Properties it reads:
//  - "talvexRole" on a QPushButton: filled, outlined, icon (the pages' buttons, which lay out their own
//    labels), compactFilled, compactOutlined (the cards' header buttons) or text (a dialog's flat button);
//    on a QTextEdit: reportPanel (the diagnostic report's dark panel).
//  - "talvexTone" on a filled or compact button: the ColorRole its fill or ink takes (brand when unset).
//  - "talvexInk" on any widget: an Ink, applied to its palette's WindowText and Text when the widget is
//    polished and at each theme change.
class TalvexStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Space the ring takes around a control, and its width.
  static constexpr int focusMargin = KeyboardFocusRing::margin;
  static constexpr int focusWidth = KeyboardFocusRing::width;
  // A control's corner radius for its ring: the dynamic property "talvexFocusRadius" (default 10).
  static constexpr const char* focusRadiusProperty = KeyboardFocusRing::radiusProperty;
  static constexpr const char* roleProperty = "talvexRole";
  static constexpr const char* toneProperty = "talvexTone";
  static constexpr const char* inkProperty = "talvexInk";
  // The standard controls' corner radius.
  static constexpr int controlRadius = 10;

  TalvexStyle();
  ~TalvexStyle() override;

  // The style installed in the application, or nullptr before the first setTheme().
  static TalvexStyle* instance();

  // The theme in force: the installed style's (the day theme until one is set).
  [[nodiscard]] static const TalvexTheme& theme();
  [[nodiscard]] static bool isDark() { return theme().isDark; }
  // The one way to change the theme. Installs the style in the application the first time (with the interface
  // font family), makes `dark` the theme in force and hands it to every widget: the labels' inks, Qt's palette
  // (tool tips too), then a repaint of every window; themeChanged() follows. Icons, pills and dots resolve
  // their colours when they paint, so no widget rebuilds anything. Needs a QApplication.
  static void setTheme(bool dark);

  // The colour of a role in a state, in the theme in force (colour::inState).
  [[nodiscard]] static QColor color(ColorRole role, ControlState state = ControlState::normal) {
    return colour::inState(theme(), role, state);
  }
  // An ink in the theme in force.
  [[nodiscard]] static QColor ink(Ink ink);
  using Wash = talvex::Wash;
  [[nodiscard]] static QColor wash(const QColor& base, ControlState state, Wash strength) {
    return colour::wash(base, state, strength);
  }
  [[nodiscard]] static QColor translucent(const QColor& color, double fraction) {
    return colour::translucent(color, fraction);
  }
  // A badge's (and a chosen tile's) fill and a badge's border in `tone`.
  [[nodiscard]] static QColor badgeFill(const QColor& tone) { return translucent(tone, 0.12); }
  [[nodiscard]] static QColor badgeBorder(const QColor& tone) { return translucent(tone, 0.30); }
  // A status pill's fill and border in `tone`, in the theme in force.
  [[nodiscard]] static QColor pillFill(const QColor& tone) { return colour::pillFill(theme(), tone); }
  [[nodiscard]] static QColor pillBorder(const QColor& tone) { return colour::pillBorder(theme(), tone); }
  using SwitchColours = talvex::SwitchColours;
  [[nodiscard]] static SwitchColours switchColours(const QColor& accent, bool checked, bool enabled) {
    return colour::switchColours(theme(), accent, checked, enabled);
  }
  // A text role's font in the interface family (made once per role).
  [[nodiscard]] static const QFont& font(TextRole role);
  // The state of a control from its style option.
  [[nodiscard]] static ControlState stateOf(const QStyleOption* option);

  // Gives `widget` an ink role: its palette's text colours now and at every theme change.
  static void setInk(QWidget* widget, Ink ink);
  // Gives `widget` a fixed text colour (one that is the same by day and night), through its palette.
  static void setTextColor(QWidget* widget, const QColor& color);

  // The ring's colour.
  [[nodiscard]] QColor focusColor() const;
  // The control the ring is on, or nullptr while none shows.
  [[nodiscard]] QWidget* focusRingTarget() const;

  void polish(QApplication* app) override;
  void unpolish(QApplication* app) override;
  void polish(QWidget* widget) override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  [[nodiscard]] QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                     const QWidget* widget = nullptr) const override;
  [[nodiscard]] QRect subElementRect(SubElement element, const QStyleOption* option,
                                     const QWidget* widget = nullptr) const override;
  [[nodiscard]] QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;

 signals:
  // After setTheme() has handed the theme to every widget.
  void themeChanged(bool dark);

 private:
  void applyTheme(bool dark);
  void drawButtonPanel(const QString& role, const QStyleOptionButton* option, QPainter* painter,
                       const QWidget* widget) const;

  bool dark_ = false;
  KeyboardFocusRing ring_;
};

}  // namespace talvex
