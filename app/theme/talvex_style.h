#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include "theme/talvex_theme.h"

class QFocusFrame;

namespace talvex {

// How a control stands when it is painted.
enum class ControlState { normal, hover, pressed, disabled, focus };

// The colour a text or a glyph is drawn in, by theme: what a label keeps as its "talvexInk" property.
enum class Ink { ink, muted, disabled, strongInk, placeholder, brand, success, failure, warning, whatsApp };

// The ink of a status colour.
Ink inkOf(ColorRole role);

// The application's style: it owns the theme in force and answers colours by role and state, and text fonts
// by role; it draws the standard controls (line edits, dropdowns, scroll bars, text boxes, tool tips, the
// push buttons by their "talvexRole") in the theme, so no style sheet is needed. It also draws the focus
// indicator: a ring around the control that has focus, only when the focus came from the keyboard (Tab,
// Backtab, a shortcut), never after a mouse click.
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
  static constexpr int focusMargin = 3;
  static constexpr int focusWidth = 2;
  // A control's corner radius for its ring: the dynamic property "talvexFocusRadius" (default 10).
  static constexpr const char* focusRadiusProperty = "talvexFocusRadius";
  static constexpr const char* roleProperty = "talvexRole";
  static constexpr const char* toneProperty = "talvexTone";
  static constexpr const char* inkProperty = "talvexInk";
  // The standard controls' corner radius.
  static constexpr int controlRadius = 10;

  TalvexStyle();
  ~TalvexStyle() override;

  // The style installed in the application, or nullptr before the first applyTheme().
  static TalvexStyle* instance();

  // The theme in force (the day theme until one is set). The style holds it for the whole application.
  [[nodiscard]] static const TalvexTheme& theme();
  // Makes `dark` the theme in force, with no widget told (the record alone).
  static void selectTheme(bool dark);
  // Makes `dark` the theme in force and re-inks every widget that carries an ink role.
  void setTheme(bool dark);

  // The colour of a role in a state: hover a step darker (WhatsApp green two), pressed two, disabled at 60 %,
  // focus the role.
  [[nodiscard]] static QColor color(ColorRole role, ControlState state = ControlState::normal);
  // An ink in the theme in force.
  [[nodiscard]] static QColor ink(Ink ink);
  // How hover and press show on a surface: a wash of `base` over what is under it, by strength.
  enum class Wash {
    subtle,  // 4 % under the mouse, 10 % pressed: the header's outlined frame, the sidebar's entries
    bright,  // 8 % and 16 %: white over the brand fill and the sidebar's round button
    tint,    // 10 % under the mouse or pressed: the pages' outlined, icon and flat buttons
    faint,   // 8 % under the mouse or pressed: the cards' outlined header buttons
  };
  [[nodiscard]] static QColor wash(const QColor& base, ControlState state, Wash strength);
  // `color` at `fraction` opacity, rounded to a whole 1/255.
  [[nodiscard]] static QColor translucent(const QColor& color, double fraction);
  // A badge's (and a chosen tile's) fill and a badge's border in `tone`.
  [[nodiscard]] static QColor badgeFill(const QColor& tone) { return translucent(tone, 0.12); }
  [[nodiscard]] static QColor badgeBorder(const QColor& tone) { return translucent(tone, 0.30); }
  // A status pill's fill and border in `tone`: stronger at night, where the dark ground swallows a faint tint.
  [[nodiscard]] static QColor pillFill(const QColor& tone) { return withOpacity(tone, theme().isDark ? 0.15 : 0.08); }
  [[nodiscard]] static QColor pillBorder(const QColor& tone) { return withOpacity(tone, theme().isDark ? 0.35 : 0.25); }
  // An on/off switch's colours: the accent's track and a white thumb when on, the theme's track, a muted border
  // and thumb when off; the disabled ink, faded, when disabled; a faint accent halo with focus.
  struct SwitchColours {
    QColor track, border, thumb, focusHalo;
  };
  [[nodiscard]] static SwitchColours switchColours(const QColor& accent, bool checked, bool enabled);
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showRingOn(QWidget* target);
  void drawButtonPanel(const QString& role, const QStyleOptionButton* option, QPainter* painter,
                       const QWidget* widget) const;

  QPointer<QFocusFrame> ring_;
};

}  // namespace talvex
