// After a theme toggle every kind of widget paints in the new theme: the style's state colours, the labels'
// inks (kept as roles, applied through the palette), the standard controls the style draws and the widgets
// that paint themselves, with no style sheet anywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "components/action_button.h"
#include "components/badge.h"
#include "components/card.h"
#include "components/text_style.h"
#include "components/toggle_chip.h"
#include "pages/diagnostics_page.h"
#include "pages/layout_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"
#include "page_controller.h"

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
    TalvexStyle::setTheme(false);
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
};

}  // namespace

TEST_F(ThemeToggle, EveryKindOfWidgetPaintsInTheNightColoursAfterAToggle) {
  TalvexStyle::setTheme(false);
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
    TalvexStyle::setTheme(dark);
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
  TalvexStyle::setTheme(true);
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

namespace {

// Hosts a widget on the theme's scaffold, as the shell does, and grabs it.
QImage hostAndGrab(QWidget* host) {
  host->resize(920, 900);
  host->show();
  QTest::qWait(20);
  return host->grab().toImage();
}

int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  }
  return n;
}

struct Subject {
  const char* name;
  std::function<QWidget*()> make;
};

WhatsAppServiceStatus daemon(bool online, bool ready) {
  WhatsAppServiceStatus s;
  s.isOnline = online;
  s.isReady = ready;
  s.status = ready ? QStringLiteral("READY") : QStringLiteral("QR_PENDING");
  return s;
}

}  // namespace

// Nothing is rebuilt on a theme change: a page or a component made in one theme and toggled paints exactly as
// one made in the other theme (the icons, the pills and the dots look their colours up when they paint).
TEST_F(ThemeToggle, WhatWasMadeInOneThemePaintsAsIfMadeInTheOtherAfterAToggle) {
  // The pages' controllers outlive the pages (each host goes at the end of its round).
  test::ControllerKeeper keeper;
  const Subject subjects[] = {
      {"buttons and chips",
       [] {
         auto* panel = new QWidget;
         auto* column = new QVBoxLayout(panel);
         column->addWidget(new ActionButton(ActionButton::Kind::Icon, QStringLiteral("refresh"), {}, panel));
         auto* print =
             new ActionButton(ActionButton::Kind::Outlined, QStringLiteral("print"), QStringLiteral("Print"), panel);
         print->setAvailable(false);
         column->addWidget(print);
         column->addWidget(new ActionButton(ActionButton::Kind::CompactOutlined, QStringLiteral("content_copy"),
                                            QStringLiteral("Copy"), panel));
         column->addWidget(new ToggleChip(QStringLiteral("Show logo"), QStringLiteral("image"), panel));
         column->addStretch(1);
         return panel;
       }},
      {"whatsapp",
       [&keeper] {
         return keeper.page<WhatsAppPage>(test::controllerHolding(BridgeSettings(), {}, daemon(true, false)));
       }},
      {"diagnostics",
       [&keeper] {
         auto* page = keeper.page<DiagnosticsPage>(test::controllerHolding(
             BridgeSettings(), BridgeServiceStatus::online("2.4.1", "EPSON", 12), daemon(true, true)));
         page->setClock([] { return ReportTimePoint(std::chrono::seconds(1770000000)); });
         return page;
       }},
      {"security",
       [&keeper] {
         BridgeSettings settings;
         settings.extraAllowedOrigins = {QStringLiteral("https://pos.example.com")};
         return keeper.page<SecurityPage>(test::pageController(test::unreachableApi(), settings));
       }},
      {"layout", [&keeper] { return keeper.page<LayoutPage>(test::pageController()); }},
  };
  for (const Subject& subject : subjects) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(::testing::Message() << subject.name << (dark ? " made at night" : " made by day"));
      const auto hosted = [&subject] {
        auto host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(subject.make());
        return host;
      };
      TalvexStyle::setTheme(!dark);
      const auto fresh = hosted();
      const QImage expected = hostAndGrab(fresh.get());
      fresh->hide();
      TalvexStyle::setTheme(dark);
      const auto toggled = hosted();
      hostAndGrab(toggled.get());
      TalvexStyle::setTheme(!dark);
      EXPECT_EQ(differingPixels(hostAndGrab(toggled.get()), expected), 0);
    }
  }
}

TEST_F(ThemeToggle, TheStyleOwnsTheThemeAndSaysWhenItChanges) {
  TalvexStyle::setTheme(false);
  ASSERT_NE(TalvexStyle::instance(), nullptr);
  QList<bool> heard;
  QObject listener;
  QObject::connect(TalvexStyle::instance(), &TalvexStyle::themeChanged, &listener,
                   [&heard](bool dark) { heard << dark; });
  TalvexStyle::setTheme(true);
  EXPECT_TRUE(TalvexStyle::isDark());
  EXPECT_EQ(&TalvexTheme::current(), &TalvexTheme::of(true));
  TalvexStyle::setTheme(false);
  EXPECT_FALSE(TalvexStyle::isDark());
  EXPECT_EQ(heard, (QList<bool>{true, false}));
}
