// The shared components are told one property at a time: a setter given the value on screen costs no
// repaint and no relayout, a new value shows, and a new theme re-tints their glyphs without anyone telling
// them again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "components/action_button.h"
#include "components/card_heading.h"
#include "components/health_card.h"
#include "components/icon.h"
#include "components/toggle_chip.h"
#include "shell/chrome/header_button.h"
#include "shell/chrome/nav_item.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

// Counts the repaints and relayouts asked for anywhere in one window.
class WorkCounter : public QObject {
 public:
  // Filtering on the application, not the window, lets one counter see the events of every child
  // widget, including children created while it runs. Counting lasts as long as the object lives,
  // since the destructor takes the filter off again.
  explicit WorkCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~WorkCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    // A repaint shows up as the UpdateRequest that asks for it and the Paint that does it, and a
    // relayout as a LayoutRequest. One change can thus add several to the count, so only zero
    // against more than zero has a meaning, not the number itself.
    if (type != QEvent::UpdateRequest && type != QEvent::LayoutRequest && type != QEvent::Paint) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == window_ || window_->isAncestorOf(widget))) ++count;
    // False passes the event on to its receiver; true would swallow the paint or layout being
    // counted and change what the window does.
    return false;
  }

 private:
  QWidget* window_;
};

// Runs the queued events until a pass does no work in the window (bounded, for a window that keeps busy).
void settle(QWidget* window) {
  // Each pass has a counter of its own, so one quiet pass ends the loop even after busy ones. A
  // window still busy after 50 passes is left as it is, with no failure reported here.
  for (int pass = 0; pass < 50; ++pass) {
    WorkCounter counter(window);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (counter.count == 0) return;
  }
}

// The work `act` causes in the window, once its queued events have run.
int workOf(QWidget* window, const std::function<void()>& act) {
  // Work left over from showing the window, or from an earlier call, has to drain first, or it
  // would be counted as caused by `act`.
  settle(window);
  WorkCounter counter(window);
  act();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  return counter.count;
}

// One component under test. `make` returns two calls: the first repeats the values on screen, the
// second changes one of them. Both hold a plain pointer to the component, so they may run only
// while `host`, its parent, is alive.
struct Row {
  const char* name;
  // Makes the component in `host`, and returns the calls that give it what it shows and something new.
  std::function<std::pair<std::function<void()>, std::function<void()>>(QWidget* host)> make;
};

}  // namespace

// For each row a fresh window is built, shown and brought to rest, then the repeating call must
// cause no work and the changing call some. The order matters: after the second call the first
// one's values would no longer be those on screen.
TEST(ComponentSetters, TheValueOnScreenCostsNothingAndANewOneShows) {
  TalvexStyle::setTheme(false);
  const Row rows[] = {
      {"filled action button",
       [](QWidget* host) {
         auto* b = new ActionButton(ActionButton::Kind::Filled, QStringLiteral("send"), QStringLiteral("Send"), host);
         b->setBusyLabel(QStringLiteral("Sending..."));
         b->setColorRole(ColorRole::whatsApp);
         return std::pair{std::function<void()>([b] {
                            b->setIconName(QStringLiteral("send"));
                            b->setLabel(QStringLiteral("Send"));
                            b->setBusyLabel(QStringLiteral("Sending..."));
                            b->setColorRole(ColorRole::whatsApp);
                            // Nothing above turned the button off, so this repeats the state it
                            // starts in. An initial state has to count as the value on screen just
                            // like one that was set.
                            b->setAvailable(true);
                          }),
                          std::function<void()>([b] { b->setLabel(QStringLiteral("Send Test PDF")); })};
       }},
      {"icon action button",
       [](QWidget* host) {
         auto* b = new ActionButton(ActionButton::Kind::Icon, QStringLiteral("refresh"), {}, host);
         return std::pair{std::function<void()>([b] {
                            b->setIconName(QStringLiteral("refresh"));
                            b->setColorRole(std::nullopt);
                          }),
                          std::function<void()>([b] { b->setColorRole(ColorRole::failure); })};
       }},
      {"compact action button",
       [](QWidget* host) {
         auto* b = new ActionButton(ActionButton::Kind::CompactFilled, QStringLiteral("content_copy"),
                                    QStringLiteral("Copy Report"), host);
         return std::pair{std::function<void()>([b] {
                            b->setLabel(QStringLiteral("Copy Report"));
                            b->setBusy(false);
                          }),
                          std::function<void()>([b] { b->setIconName(QStringLiteral("check")); })};
       }},
      {"header button",
       [](QWidget* host) {
         auto* b = new HeaderButton(HeaderButton::Kind::Outlined, QStringLiteral("stop"), QStringLiteral("Stop"), host);
         b->setColorRole(ColorRole::failure);
         return std::pair{std::function<void()>([b] {
                            b->setColorRole(ColorRole::failure);
                            b->setAvailable(true);
                          }),
                          std::function<void()>([b] { b->setAvailable(false); })};
       }},
      {"card heading",
       [](QWidget* host) {
         auto* h = new CardHeading(QStringLiteral("Target POS Printer"), QStringLiteral("Select the printer."), host);
         h->setIconName(QStringLiteral("print"));
         return std::pair{std::function<void()>([h] {
                            h->setTitle(QStringLiteral("Target POS Printer"));
                            h->setSubtitle(QStringLiteral("Select the printer."));
                            h->setIconName(QStringLiteral("print"));
                            h->setIconColor({});
                          }),
                          std::function<void()>([h] { h->setSubtitle(QStringLiteral("Another printer.")); })};
       }},
      {"health card",
       [](QWidget* host) {
         auto* c = new HealthCard(host);
         c->setTitle(QStringLiteral("Print Bridge Engine"));
         c->setPort(QStringLiteral("17890"));
         c->setAccent(ColorRole::success);
         c->setOnline(true);
         c->setLatency(8);
         return std::pair{std::function<void()>([c] {
                            c->setTitle(QStringLiteral("Print Bridge Engine"));
                            c->setPort(QStringLiteral("17890"));
                            c->setAccent(ColorRole::success);
                            c->setOnline(true);
                            c->setLatency(8);
                          }),
                          std::function<void()>([c] { c->setLatency(9); })};
       }},
      {"toggle chip",
       [](QWidget* host) {
         auto* chip = new ToggleChip(QStringLiteral("Business Logo"), QStringLiteral("image"), host);
         return std::pair{std::function<void()>([chip] {
                            chip->setLabel(QStringLiteral("Business Logo"));
                            chip->setIconName(QStringLiteral("image"));
                            chip->setValue(false);
                          }),
                          std::function<void()>([chip] { chip->setValue(true); })};
       }},
      {"navigation item",
       [](QWidget* host) {
         auto* item = new NavItem(QStringLiteral("print"), QStringLiteral("Printer Setup"), host);
         item->setDotColor(QColor(Qt::green));
         return std::pair{std::function<void()>([item] {
                            item->setIconName(QStringLiteral("print"));
                            item->setLabel(QStringLiteral("Printer Setup"));
                            item->setDotColor(QColor(Qt::green));
                            item->setSelected(false);
                          }),
                          std::function<void()>([item] { item->setDotColor(QColor(Qt::red)); })};
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto [same, other] = row.make(&window);
    // `make` only parents the component to the window. Putting it in the layout here gives it a
    // place and lets a changed size hint ask for a relayout, which the counter sees.
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) column->addWidget(w);
    window.resize(400, 200);
    window.show();
    // A window that is not exposed is not painted, and the counts would say nothing. A failure
    // here ends the whole test, while the two expectations below let the remaining rows run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(workOf(&window, same), 0);
    EXPECT_GT(workOf(&window, other), 0);
  }
}

namespace {

// The most opaque pixel of a glyph, as an opaque colour.
QColor glyphColour(const QImage& glyph) {
  const QImage image = glyph.convertToFormat(QImage::Format_ARGB32);
  QRgb best = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Edge pixels of a smooth glyph are partly transparent, so the highest alpha finds its solid
      // part. The comparison is strict: the first of equal pixels stays, and a fully transparent
      // image leaves `best` at 0, which comes back as black.
      if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
    }
  }
  return {qRed(best), qGreen(best), qBlue(best)};
}

// The glyph as its label draws it now (the icon is rendered when it paints, in the theme in force).
QColor labelGlyph(const QWidget* widget) {
  for (const IconLabel* label : widget->findChildren<IconLabel*>()) {
    if (!label->shownPixmap().isNull()) return glyphColour(label->shownPixmap().toImage());
  }
  // An invalid colour equals no valid theme colour, so a widget without a glyph fails the
  // comparison.
  return {};
}

}  // namespace

TEST(ComponentSetters, GlyphsFollowANewThemeWithoutBeingToldAgain) {
  TalvexStyle::setTheme(false);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* icon = new ActionButton(ActionButton::Kind::Icon, QStringLiteral("refresh"), {}, &window);
  auto* compact = new ActionButton(ActionButton::Kind::CompactOutlined, QStringLiteral("refresh"),
                                   QStringLiteral("Re-Probe"), &window);
  auto* chip = new ToggleChip(QStringLiteral("Business Logo"), QStringLiteral("image"), &window);
  for (QWidget* w : std::initializer_list<QWidget*>{icon, compact, chip}) column->addWidget(w);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window was shown in the light theme, so dark comes first: both passes then are real
  // changes, and the second also checks the way back.
  for (const bool dark : {true, false}) {
    TalvexStyle::setTheme(dark);
    // Lets the repaint run, without which the labels would still hold the old theme's pixmaps.
    QCoreApplication::processEvents();
    const TalvexTheme& t = TalvexTheme::current();
    // The icon button's and an off chip's glyph in the muted ink, the compact outlined one's in the ink.
    EXPECT_EQ(labelGlyph(icon), t.muted) << dark;
    EXPECT_EQ(labelGlyph(chip), t.muted) << dark;
    // This glyph is taken from the button's own icon(), asked for at 18 pixels, rather than from a
    // label inside it.
    EXPECT_EQ(glyphColour(compact->icon().pixmap(18).toImage()), t.ink) << dark;
  }
}
