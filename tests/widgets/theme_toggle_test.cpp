// After a theme toggle every kind of widget paints in the new theme: the style's state colours, the labels'
// inks (kept as roles, applied through the palette), the standard controls the style draws and the widgets
// that paint themselves, with no style sheet anywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/badge.h"
#include "components/card.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

// `over` under `fill` at the fill's opacity, within rounding.
bool blendOf(const QColor& seen, const QColor& under, const QColor& fill) {
  const double a = fill.alphaF();
  const auto near = [a](int s, int u, int f) { return qAbs(s - (u * (1 - a) + f * a)) <= 1.5; };
  return near(seen.red(), under.red(), fill.red()) && near(seen.green(), under.green(), fill.green()) &&
         near(seen.blue(), under.blue(), fill.blue());
}

QColor at(QWidget* widget, QPoint point) {
  QWidget* window = widget->window();
  return window->grab().toImage().pixelColor(widget->mapTo(window, point));
}

class ThemeToggle : public ::testing::Test {
 protected:
  void TearDown() override {
    applyTheme(false);
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
};

}  // namespace

TEST_F(ThemeToggle, EveryKindOfWidgetPaintsInTheNightColoursAfterAToggle) {
  applyTheme(false);
  Card card;
  auto* column = new QVBoxLayout(&card);
  column->setContentsMargins(24, 24, 24, 24);
  auto* filled = new ActionButton(ActionButton::Kind::Filled, {}, QStringLiteral("Send"), &card);
  filled->setAvailable(false);
  auto* outlined = new ActionButton(ActionButton::Kind::Outlined, {}, QStringLiteral("Print"), &card);
  auto* label = textLabel(QStringLiteral("Muted words"), TextRole::subtitle, Ink::muted, &card);
  auto* field = new QLineEdit(&card);
  field->setProperty("talvexRole", "textField");
  auto* badge = new Badge(TextRole::badge, QSize(10, 4), &card);
  badge->setText(QStringLiteral("PORT 17890"));
  badge->setTone(TalvexTheme::current().success);
  for (QWidget* w : std::initializer_list<QWidget*>{filled, outlined, label, field, badge}) column->addWidget(w);
  card.resize(400, 360);
  card.show();

  for (const bool dark : {true, false, true}) {
    SCOPED_TRACE(dark ? "night" : "day");
    applyTheme(dark);
    const TalvexTheme& t = TalvexTheme::of(dark);
    ASSERT_TRUE(qApp->styleSheet().isEmpty());
    // A disabled filled button: the brand colour at 60 % over the card of the theme.
    EXPECT_TRUE(blendOf(at(filled, {filled->width() / 2, 3}), t.cardColor,
                        TalvexStyle::color(ColorRole::brand, ControlState::disabled)));
    // An outlined button: the surface in the outline.
    EXPECT_EQ(at(outlined, {outlined->width() / 2, 0}), t.outline);
    EXPECT_EQ(at(outlined, {outlined->width() / 2, 3}), t.surface);
    // A label in an ink role: its palette, and the text drawn in it.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), t.muted);
    // A line edit: the surface in a 1-pixel outline.
    EXPECT_EQ(at(field, {field->width() / 2, 0}), t.outline);
    EXPECT_EQ(at(field, {field->width() / 2, 4}), t.surface);
    // A badge: its tint over the card of the theme.
    EXPECT_TRUE(blendOf(at(badge, {badge->width() / 2, 2}), t.cardColor, TalvexStyle::badgeFill(t.success)));
    // The card itself.
    EXPECT_EQ(at(&card, {card.width() / 2, card.height() - 4}), t.cardColor);
  }
}

TEST_F(ThemeToggle, ALineEditsBorderTurnsBrandColourWithFocus) {
  applyTheme(true);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  layout->addWidget(field);
  layout->addWidget(other);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(at(field, {field->width() / 2, 0}), TalvexTheme::dark().primary);
  EXPECT_EQ(at(other, {other->width() / 2, 0}), TalvexTheme::dark().outline);
}
