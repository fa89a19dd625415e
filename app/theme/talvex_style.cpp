#include "theme/talvex_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolTip>
#include <array>
#include <optional>

#include "theme/platform_fonts.h"

namespace talvex {

namespace {
TalvexStyle* installed = nullptr;

// The standard controls' box: a 1-pixel border and 8 x 10 pixels of padding, at least 20 pixels of content.
constexpr int kBorder = 1;
constexpr int kPadV = 8;
constexpr int kPadH = 10;
constexpr int kMinContent = 20;
// A dropdown keeps room on its right for its chevron: the 30-pixel drop-down area and 8 pixels before it, so
// the paper presets read whole in a third of the default window's width.
constexpr int kDropdownPadRight = 8;
constexpr int kDropDown = 30;
constexpr int kScrollBar = 10;
constexpr int kScrollHandleMin = 24;
constexpr int kReportRadius = 12;
constexpr int kToolTipPadding = 4;

QString roleOf(const QWidget* widget) {
  return widget ? widget->property(TalvexStyle::roleProperty).toString() : QString();
}

ColorRole toneOf(const QWidget* widget) {
  const QVariant tone = widget ? widget->property(TalvexStyle::toneProperty) : QVariant();
  return tone.isValid() ? static_cast<ColorRole>(tone.toInt()) : ColorRole::brand;
}

// Tells an explicit brand tone from a missing one, which toneOf() cannot: a compactOutlined button
// without a tone draws its label in the plain ink.
bool hasTone(const QWidget* widget) { return widget && widget->property(TalvexStyle::toneProperty).isValid(); }

bool isTextBox(const QWidget* widget) {
  return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool isComboPopup(const QWidget* widget) { return widget && widget->inherits("QComboBoxPrivateContainer"); }

// A rounded box filling `outer`: with a border, stroked half a pixel in so the line stays on whole pixels.
void paintBox(QPainter* p, const QRectF& outer, qreal radius, const QColor& fill, const QColor& border = {}) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The default border colour is invalid and means no border.
  if (border.isValid()) {
    p->setPen(QPen(border, kBorder));
    p->setBrush(fill);
    // For a 100 x 38 box the path runs from 0.5 to 99.5 across and 0.5 to 37.5 down, so the
    // 1-pixel pen covers just the outermost pixels.
    const qreal inset = kBorder / 2.0;
    p->drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), radius, radius);
  } else {
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(outer, radius, radius);
  }
  p->restore();
}

// The field box of a line edit or dropdown: surface, an outline that turns brand colour with focus.
void paintField(QPainter* p, const QStyleOption* option) {
  const TalvexTheme& t = TalvexStyle::theme();
  const bool focused = option->state & QStyle::State_HasFocus;
  paintBox(p, option->rect, TalvexStyle::controlRadius, t.surface, focused ? t.primary : t.outline);
}

// The padding of a push button by role, border included: left/right and top/bottom.
QSize buttonBox(const QString& role) {
  if (role == QLatin1String("compactFilled")) return {18, 0};
  // Padding is for one side and sizeFromContents() adds it twice: a 60 x 20 label becomes 60 + 2 *
  // 17 = 94 wide and 20 + 2 * 1 = 22 high.
  if (role == QLatin1String("compactOutlined")) return {16 + kBorder, kBorder};
  if (role == QLatin1String("text")) return {14, 8};
  if (role == QLatin1String("outlined")) return {kBorder, kBorder};
  return {0, 0};
}

// For these roles CE_PushButton paints the text after the panel; for the other button roles it
// stops at the panel.
bool drawsOwnLabel(const QString& role) {
  return role == QLatin1String("compactFilled") || role == QLatin1String("compactOutlined") ||
         role == QLatin1String("text");
}

bool isButtonRole(const QString& role) {
  return role == QLatin1String("filled") || role == QLatin1String("outlined") || role == QLatin1String("icon") ||
         drawsOwnLabel(role);
}

void applyInk(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  // The disabled group gets the same colour, so the palette does not grey the text of a disabled
  // widget.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // A label on a button draws in ButtonText (its foreground role follows its parent's background role).
    p.setColor(group, QPalette::WindowText, color);
    p.setColor(group, QPalette::Text, color);
    p.setColor(group, QPalette::ButtonText, color);
  }
  // An unchanged palette is not set again, which spares a change event. The resolve mask is
  // compared too: a colour that matches only by inheritance would follow the parent's next change.
  if (!(p == widget->palette() && p.resolveMask() == widget->palette().resolveMask())) widget->setPalette(p);
}

// Widgets without the property are left alone; this is what keeps a colour from setTextColor()
// through a theme change.
void applyInkProperty(QWidget* widget) {
  const QVariant ink = widget->property(TalvexStyle::inkProperty);
  if (ink.isValid()) applyInk(widget, TalvexStyle::ink(static_cast<Ink>(ink.toInt())));
}
}  // namespace

Ink inkOf(ColorRole role) {
  // No default case, so a compiler can warn when a role is added; the return below serves values
  // outside the enum.
  switch (role) {
    case ColorRole::brand: return Ink::brand;
    case ColorRole::success: return Ink::success;
    case ColorRole::failure: return Ink::failure;
    case ColorRole::warning: return Ink::warning;
    case ColorRole::whatsApp: return Ink::whatsApp;
  }
  return Ink::brand;
}

// On the platform's own style, as the application had before it had a style of its own.
TalvexStyle::TalvexStyle() {
  setObjectName(QStringLiteral("talvexStyle"));
  installed = this;
}

TalvexStyle::~TalvexStyle() {
  if (installed == this) installed = nullptr;
}

TalvexStyle* TalvexStyle::instance() { return installed; }

const TalvexTheme& TalvexStyle::theme() { return TalvexTheme::of(installed && installed->dark_); }

void TalvexStyle::setTheme(bool dark) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // The style draws every control and holds the theme: no application style sheet (its polish was most of
  // the first frame).
  if (!installed) QApplication::setStyle(new TalvexStyle);
  // Every widget's font is in the interface family (its size stays the application's).
  QFont font = QApplication::font();
  if (font.families() != interfaceFamilies()) {
    font.setFamilies(interfaceFamilies());
    QApplication::setFont(font);
  }
  installed->applyTheme(dark);
  emit installed->themeChanged(dark);
}

void TalvexStyle::applyTheme(bool dark) {
  dark_ = dark;
  for (QWidget* widget : QApplication::allWidgets()) applyInkProperty(widget);
  ring_.repaint();
  QPixmapCache::clear();
  // Qt's palette: every widget that reads a colour from it hears of the change.
  const TalvexTheme& t = theme();
  const QPalette palette = paletteFor(t);
  QToolTip::setPalette(palette);
  QApplication::setPalette(palette);
  // Qt hands a new palette to the widgets only once the event loop runs; before it they are told here (a
  // widget whose palette already follows ignores the news).
  bool handedOn = true;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->testAttribute(Qt::WA_SetPalette) && window->palette().color(QPalette::Window) != t.scaffold) {
      handedOn = false;
      break;
    }
  }
  if (!handedOn) {
    for (QWidget* widget : QApplication::allWidgets()) {
      QEvent news(QEvent::ApplicationPaletteChange);
      QCoreApplication::sendEvent(widget, &news);
    }
  }
  // The complete repaint: widgets that paint from the theme (icons, pills, dots, cards) without reading the
  // palette draw again too.
  for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

QColor TalvexStyle::ink(Ink ink) {
  const TalvexTheme& t = theme();
  switch (ink) {
    case Ink::ink: return t.ink;
    case Ink::muted: return t.muted;
    case Ink::disabled: return t.disabled;
    case Ink::strongInk: return t.strongInk;
    case Ink::placeholder: return t.placeholder;
    case Ink::brand: return t.primary;
    case Ink::success: return t.success;
    case Ink::failure: return t.failure;
    case Ink::warning: return t.warning;
    case Ink::whatsApp: return t.whatsApp;
  }
  return t.ink;
}

const QFont& TalvexStyle::font(TextRole role) {
  // One slot per role, filled at first use and kept, so the returned references stay valid. The
  // array's size comes from smallCaption, which therefore has to remain the last TextRole.
  static std::array<std::optional<QFont>, static_cast<size_t>(TextRole::smallCaption) + 1> fonts;
  auto& slot = fonts[static_cast<size_t>(role)];
  if (!slot) slot = textStyle(role).font();
  return *slot;
}

ControlState TalvexStyle::stateOf(const QStyleOption* option) {
  // The first match wins, since flags come together: a pressed button is usually under the mouse
  // as well. State_On makes a checked button look pressed.
  if (!(option->state & State_Enabled)) return ControlState::disabled;
  if (option->state & (State_Sunken | State_On)) return ControlState::pressed;
  if (option->state & State_MouseOver) return ControlState::hover;
  if (option->state & State_HasFocus) return ControlState::focus;
  return ControlState::normal;
}

// The ink is stored by name and not as a colour, which lets setTheme() look it up again in the
// other theme.
void TalvexStyle::setInk(QWidget* widget, Ink ink) {
  widget->setProperty(inkProperty, static_cast<int>(ink));
  applyInkProperty(widget);
}

void TalvexStyle::setTextColor(QWidget* widget, const QColor& color) {
  // A leftover ink would overwrite this colour at the next theme change or polish. The colour set
  // here does not follow the theme.
  if (widget->property(inkProperty).isValid()) widget->setProperty(inkProperty, QVariant());
  applyInk(widget, color);
}

QColor TalvexStyle::focusColor() const { return color(ColorRole::brand, ControlState::focus); }

QWidget* TalvexStyle::focusRingTarget() const { return ring_.target(); }

void TalvexStyle::polish(QApplication* app) {
  QProxyStyle::polish(app);
  ring_.watch(app);
}

void TalvexStyle::unpolish(QApplication* app) {
  ring_.unwatch(app);
  QProxyStyle::unpolish(app);
}

void TalvexStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Every text is in the interface family, whatever font a widget started from: on Windows the engine's view
  // keeps the system dialog font ("MS Shell Dlg") that the application font does not replace, and widgets
  // that copy their parent's font would inherit it. Only the report's monospace faces are chosen on purpose.
  const QStringList families = widget->font().families();
  // Families already in order are left alone, so polishing a widget again changes nothing. Only
  // the families are replaced; size and weight stay.
  if (families != interfaceFamilies() && families != monospaceFamilies()) {
    QFont font = widget->font();
    font.setFamilies(interfaceFamilies());
    widget->setFont(font);
  }
  // The text roles the shared components mark their labels and fields with.
  const QString role = roleOf(widget);
  if (!role.isEmpty()) {
    const auto toRole = [widget](TextRole textRole) {
      const QFont f = inRole(widget->font(), textRole);
      // A size can match by inheritance alone. Unless the mask marks it as the widget's own, a
      // later change of the parent's font would alter it, so the font is set even when equal.
      if (f != widget->font() || !(widget->font().resolveMask() & QFont::SizeResolved)) widget->setFont(f);
    };
    if (qobject_cast<QLabel*>(widget)) {
      if (role == QLatin1String("fieldLabel")) toRole(TextRole::fieldLabel);
      if (role == QLatin1String("cardTitle")) toRole(TextRole::sectionTitle);
      if (role == QLatin1String("cardTitleLarge")) toRole(TextRole::cardTitle);
      if (role == QLatin1String("subtitle")) {
        toRole(TextRole::subtitle);
        // Muted is only a default: an ink chosen before polishing stays. The property is enough
        // here, as it is applied further down.
        if (!widget->property(inkProperty).isValid()) widget->setProperty(inkProperty, static_cast<int>(Ink::muted));
      }
    } else if (role == QLatin1String("textField") || role == QLatin1String("dropdown")) {
      toRole(TextRole::body);
    }
  }
  // After the role defaults, so a subtitle's muted ink takes effect in the same pass.
  applyInkProperty(widget);
  // Scroll areas are see-through: the page or the sidebar shows behind their content.
  if (auto* area = qobject_cast<QScrollArea*>(widget)) {
    // Handles content that is already in the area when the area is polished; the branch below
    // handles content polished on its own, so either order works.
    area->viewport()->setAutoFillBackground(false);
    if (area->widget()) area->widget()->setAutoFillBackground(false);
  } else if (QWidget* viewport = widget->parentWidget()) {
    // Content sits in the viewport and the viewport in the area, hence the grandparent.
    auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
    if (area && area->widget() == widget) widget->setAutoFillBackground(false);
  }
  // A text box paints its rounded panel behind a see-through viewport.
  if (isTextBox(widget)) static_cast<QAbstractScrollArea*>(widget)->viewport()->setAutoFillBackground(false);
  if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
    // 20 + 2 * (8 + 1) = 38 pixels, unless a larger minimum was set before.
    widget->setMinimumHeight(qMax(widget->minimumHeight(), kMinContent + 2 * (kPadV + kBorder)));
  }
}

void TalvexStyle::drawButtonPanel(const QString& role, const QStyleOptionButton* option, QPainter* painter,
                                  const QWidget* widget) const {
  const TalvexTheme& t = theme();
  const ControlState state = stateOf(option);
  const QRectF r = option->rect;
  if (role == QLatin1String("filled") || role == QLatin1String("compactFilled")) {
    // Here the state changes the fill itself, darker or fainter; the other roles lay a wash on
    // instead.
    paintBox(painter, r, controlRadius, color(toneOf(widget), state));
  } else if (role == QLatin1String("outlined")) {
    // Under the mouse the tint takes the surface's place over the card.
    const QColor tint = wash(t.primary, state, Wash::tint);
    paintBox(painter, r, controlRadius, tint.alpha() ? tint : t.surface, t.outline);
  } else if (role == QLatin1String("compactOutlined")) {
    // The tone is taken in its normal state, as the wash already accounts for hover and press.
    const QColor tint = wash(hasTone(widget) ? color(toneOf(widget)) : t.primary, state, Wash::faint);
    paintBox(painter, r, controlRadius, tint.alpha() ? tint : t.surface, t.outline);
  } else {
    // The icon and the flat text buttons: bare until the mouse is over them.
    const QColor tint = wash(t.primary, state, Wash::tint);
    if (tint.alpha()) paintBox(painter, r, controlRadius, tint);
  }
}

void TalvexStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  const TalvexTheme& t = theme();
  switch (element) {
    case CE_FocusFrame: KeyboardFocusRing::paint(painter, option, widget, focusColor()); return;
    case CE_PushButton: {
      const QString role = roleOf(widget);
      const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
      if (!button || !isButtonRole(role)) break;
      drawButtonPanel(role, button, painter, widget);
      if (!drawsOwnLabel(role)) return;
      QStyleOptionButton label(*button);
      const QSize box = buttonBox(role);
      label.rect = button->rect.adjusted(box.width(), box.height(), -box.width(), -box.height());
      QColor ink = Qt::white;
      if (role == QLatin1String("compactOutlined")) ink = hasTone(widget) ? color(toneOf(widget)) : t.ink;
      if (role == QLatin1String("text")) ink = t.primary;
      for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        label.palette.setColor(group, QPalette::ButtonText, ink);
      }
      QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
      return;
    }
    case CE_ShapedFrame:
      if (isTextBox(widget)) {
        if (roleOf(widget) == QLatin1String("reportPanel")) {
          paintBox(painter, option->rect, kReportRadius, t.reportPanel);
        } else {
          paintBox(painter, option->rect, controlRadius, t.surface, t.outline);
        }
        return;
      }
      if (isComboPopup(widget)) {
        painter->fillRect(option->rect, t.surface);
        painter->fillRect(QRect(option->rect.topLeft(), QSize(option->rect.width(), kBorder)), t.outline);
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), kBorder), t.outline);
        painter->fillRect(QRect(option->rect.topLeft(), QSize(kBorder, option->rect.height())), t.outline);
        painter->fillRect(QRect(option->rect.right(), option->rect.top(), kBorder, option->rect.height()), t.outline);
        return;
      }
      break;
    case CE_ComboBoxLabel:
      if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
        const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
        painter->save();
        painter->setClipRect(field);
        if (!box->currentText.isEmpty() && !box->editable) {
          drawItemText(painter, field, Qt::AlignLeft | Qt::AlignVCenter, box->palette, box->state & State_Enabled,
                       box->currentText, QPalette::Text);
        }
        painter->restore();
        return;
      }
      break;
    default: break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void TalvexStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  const TalvexTheme& t = theme();
  switch (element) {
    // The ring is the one focus indicator: the base style's dotted rectangles would show on a mouse click too.
    case PE_FrameFocusRect: return;
    case PE_PanelLineEdit:
      if (qobject_cast<const QLineEdit*>(widget)) {
        paintField(painter, option);
        return;
      }
      break;
    case PE_FrameLineEdit:
      // PE_PanelLineEdit has painted the border together with the fill; the base style's frame
      // would add a second one.
      if (qobject_cast<const QLineEdit*>(widget)) return;
      break;
    case PE_PanelTipLabel:
      // Outline over the whole area, then surface one pixel further in, leaves a 1-pixel border.
      painter->fillRect(option->rect, t.outline);
      painter->fillRect(option->rect.adjusted(kBorder, kBorder, -kBorder, -kBorder), t.surface);
      return;
    case PE_PanelMenu:
      if (isComboPopup(widget)) {
        // Only the fill: the list's outline comes from CE_ShapedFrame.
        painter->fillRect(option->rect, t.surface);
        return;
      }
      break;
    default: break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TalvexStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
  switch (control) {
    case CC_ComboBox:
      // The field box; the dropdown paints its own chevron in the drop-down area.
      paintField(painter, option);
      return;
    case CC_ScrollBar: {
      // A see-through groove and a rounded handle in the outline colour; no arrows.
      const QRect handle = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
      if (handle.isValid()) {
        // Half the shorter side gives fully round ends: a handle 10 pixels wide gets radius 5.
        const qreal radius = qMin(handle.width(), handle.height()) / 2.0;
        paintBox(painter, handle, radius, theme().outline);
      }
      return;
    }
    default: break;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect TalvexStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                                  const QWidget* widget) const {
  const QRect r = option->rect;
  if (control == CC_ComboBox) {
    switch (sc) {
      case SC_ComboBoxFrame: return r;
      case SC_ComboBoxEditField:
        // A 200 x 38 dropdown loses 1 + 10 = 11 pixels on the left, 1 + 34 + 30 = 65 on the right
        // and 9 each above and below, which leaves a 124 x 20 field.
        return r.adjusted(kBorder + kPadH, kBorder + kPadV, -(kBorder + kDropdownPadRight + kDropDown),
                          -(kBorder + kPadV));
      case SC_ComboBoxArrow:
        // right() is the last pixel, so one is added to reach the outer edge: at width 200 the
        // area starts at 199 + 1 - 1 - 30 = 169 and ends at 198, just inside the border.
        return {r.right() + 1 - kBorder - kDropDown, r.top() + kBorder, kDropDown, r.height() - 2 * kBorder};
      default: break;
    }
  }
  if (control == CC_ScrollBar) {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (bar) {
      const bool horizontal = bar->orientation == Qt::Horizontal;
      const int length = horizontal ? r.width() : r.height();
      // With nothing to scroll the handle fills the groove, and the division below is skipped.
      int handle = length;
      if (bar->maximum != bar->minimum) {
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The handle takes the page's share of the whole content: length 200, range 300 and page
        // step 100 give 100 * 200 / 400 = 50. The product is formed in 64 bits because it can
        // exceed an int.
        handle = static_cast<int>((qint64(bar->pageStep) * length) / (range + bar->pageStep));
        if (handle < kScrollHandleMin || range > INT_MAX / 2) handle = kScrollHandleMin;
        // A groove shorter than the minimum handle wins, so length - handle below does not go
        // negative.
        if (handle > length) handle = length;
      }
      // The handle's start moves over length - handle only: with 200 and 50 the maximum puts it at
      // 150, so its end meets the groove's end.
      const int start =
          sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
      const auto along = [&](int from, int size) {
        return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                          : QRect(r.left(), r.top() + from, r.width(), size);
      };
      switch (sc) {
        // Handle and page areas tile the groove without gaps. Halfway along the 200-pixel example
        // the handle starts at 75: 0 to 75 pages back, 75 to 125 is the handle and the rest pages
        // forward.
        case SC_ScrollBarSlider: return along(start, handle);
        case SC_ScrollBarSubPage: return along(0, start);
        case SC_ScrollBarAddPage: return along(start + handle, length - start - handle);
        case SC_ScrollBarGroove: return r;
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
        case SC_ScrollBarFirst:
        // Empty rectangles leave no arrow to click, and the groove keeps the full length.
        case SC_ScrollBarLast: return {};
        default: break;
      }
    }
  }
  return QProxyStyle::subControlRect(control, option, sc, widget);
}

QRect TalvexStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  if (element == SE_LineEditContents && qobject_cast<const QLineEdit*>(widget)) {
    // The same insets that sizeFromContents() adds for CT_LineEdit; if they differed, text would
    // be clipped or off centre.
    return option->rect.adjusted(kBorder + kPadH, kBorder + kPadV, -(kBorder + kPadH), -(kBorder + kPadV));
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

QSize TalvexStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
  switch (type) {
    case CT_LineEdit:
      if (qobject_cast<const QLineEdit*>(widget)) {
        // Text of 100 x 16 gives 100 + 2 * 11 = 122 by 20 + 2 * 9 = 38, the height polish() sets
        // as the minimum.
        return {size.width() + 2 * (kBorder + kPadH), qMax(size.height(), kMinContent) + 2 * (kBorder + kPadV)};
      }
      break;
    // The width grows by 2 + 10 + 34 + 30 + 2 = 78: the 76 pixels that SC_ComboBoxEditField takes
    // off, and the two extra.
    case CT_ComboBox:
      // Two pixels more than the box, as the style sheet that drew it before had it.
      return {size.width() + 2 * kBorder + kPadH + kDropdownPadRight + kDropDown + 2,
              qMax(size.height(), kMinContent) + 2 * (kBorder + kPadV)};
    case CT_PushButton: {
      const QString role = roleOf(widget);
      if (!isButtonRole(role)) break;
      const QSize box = buttonBox(role);
      return size + 2 * box;
    }
    default: break;
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TalvexStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_FocusFrameHMargin:
    // The ring's radius in CE_FocusFrame is computed from this same margin, so the two belong
    // together.
    case PM_FocusFrameVMargin: return focusMargin;
    case PM_ScrollBarExtent: return kScrollBar;
    case PM_ScrollBarSliderMin: return kScrollHandleMin;
    case PM_ToolTipLabelFrameWidth: return kToolTipPadding;
    case PM_DefaultFrameWidth:
      // Reserves just what CE_ShapedFrame paints, so the viewport does not cover the border.
      if (isTextBox(widget)) return roleOf(widget) == QLatin1String("reportPanel") ? 0 : kBorder;
      if (isComboPopup(widget)) return kBorder;
      break;
    default: break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int TalvexStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
  // A dropdown's list stands in a 1-pixel outline (drawn with CE_ShapedFrame above).
  if (hint == SH_ComboBox_PopupFrameStyle) return QFrame::StyledPanel | QFrame::Plain;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace talvex
