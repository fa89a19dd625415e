/*
 * Pins down the theme records, the application palette, and the text roles and fonts that widgets
 * end up with. The value tests read the day and night records directly and compare them with
 * tables. The others call TalvexStyle::setTheme, then look at current(), at the palettes of live
 * widgets or at polished labels. That call changes state shared by the whole process, namely the
 * style's theme and the application palette, so two of the tests finish by putting the standard
 * palette back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include "components/text_style.h"
#include "theme/platform_fonts.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using talvex::TalvexTheme;

// Three parallel arrays carry this test: expected rows, day values and night values, matched by
// index alone. A new colour needs an entry at the same place in each, or every later row is
// compared with the wrong role.
TEST(TalvexTheme, DayAndNightRecordsHoldTheirValues) {
  struct Row {
    const char* what;
    QColor day, night;
  };
  const auto l = TalvexTheme::light();
  const auto d = TalvexTheme::dark();
  // QColor built from a plain 0xRRGGBB number is opaque, so these entries also require full alpha
  // of the records.
  const Row rows[] = {
      {"scaffold", QColor(0xFAF8F3), QColor(0x141312)},    {"primary", QColor(0xE2622B), QColor(0xE2622B)},
      {"secondary", QColor(0x03DAC6), QColor(0x03DAC6)},   {"error", QColor(0xB00020), QColor(0xCF6679)},
      {"onError", QColor(Qt::white), QColor(Qt::black)},   {"surface", QColor(Qt::white), QColor(0x1F1B18)},
      {"onSurface", QColor(0x141312), QColor(0xFAF8F3)},   {"outline", QColor(0xEAE5DC), QColor(0x322B25)},
      {"background", QColor(Qt::white), QColor(0x121212)}, {"card", QColor(Qt::white), QColor(0x1F1B18)},
      {"cardBorder", QColor(0xEAE5DC), QColor(0x322B25)},  {"ink", QColor(0x141312), QColor(0xFAF8F3)},
      {"muted", QColor(0x6B6259), QColor(0xA79E92)},       {"disabled", QColor(0xA79E92), QColor(0x6B6259)},
      {"fieldFill", QColor(0xFAF8F3), QColor(0x191613)},
  };
  const QColor dayValues[] = {l.scaffold,   l.primary,   l.secondary, l.error,      l.onError,
                              l.surface,    l.onSurface, l.outline,   l.background, l.cardColor,
                              l.cardBorder, l.ink,       l.muted,     l.disabled,   l.fieldFill};
  const QColor nightValues[] = {d.scaffold,   d.primary,   d.secondary, d.error,      d.onError,
                                d.surface,    d.onSurface, d.outline,   d.background, d.cardColor,
                                d.cardBorder, d.ink,       d.muted,     d.disabled,   d.fieldFill};
  // The bound comes from rows, so the two value arrays must be at least as long. The streamed name
  // tells which colour failed, since an index alone would say little.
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
  // The braces make a temporary list that lives until the loop ends, so the role pointers taken
  // into each theme's text stay valid.
  for (const auto& theme : {TalvexTheme::light(), TalvexTheme::dark()}) {
    const auto& t = theme.text;
    const talvex::TextStyle* roles[] = {&t.displayLarge,   &t.displayMedium, &t.displaySmall, &t.headlineLarge,
                                        &t.headlineMedium, &t.headlineSmall, &t.titleLarge,   &t.titleMedium,
                                        &t.titleSmall,     &t.bodyLarge,     &t.bodyMedium,   &t.bodySmall,
                                        &t.labelLarge,     &t.labelMedium,   &t.labelSmall};
    for (const auto* role : roles) {
      EXPECT_EQ(role->color, theme.ink);
      // family() gives the family asked for, not the one the system resolved, so this holds on a
      // machine without the typeface installed.
      EXPECT_EQ(role->font().family(), "Plus Jakarta Sans");
    }
  }
}

TEST(TalvexTheme, OpacityReplacesAlpha) {
  // The starting alpha of 10 is about 0.04. Multiplying would give about 0.02, so a result near
  // 0.6 shows that the old alpha is discarded.
  const QColor half = talvex::withOpacity(QColor(255, 255, 255, 10), 0.6);
  // Alpha may be rounded when stored; one step of 255 is about 0.004, well within the tolerance.
  EXPECT_NEAR(half.alphaF(), 0.6, 0.01);
  EXPECT_EQ(half.rgb(), QColor(Qt::white).rgb());
}

TEST(TalvexTheme, StatusAndChromeRolesByDayAndNight) {
  struct Row {
    const char* what;
    // A pointer to member lets one table name the field and hold both expected values, so no
    // parallel arrays have to be kept in step here.
    QColor TalvexTheme::*role;
    QColor day, night;
  };
  // The day switchTrack is written as the same darker(104) computation, which divides the colour's
  // HSV value by 1.04. QColor keeps more than 8 bits a channel, so a rounded hex number might not
  // compare equal.
  const Row rows[] = {
      {"success", &TalvexTheme::success, QColor(0x16A34A), QColor(0x16A34A)},
      {"failure", &TalvexTheme::failure, QColor(0xDC2626), QColor(0xDC2626)},
      {"warning", &TalvexTheme::warning, QColor(0xD97706), QColor(0xD97706)},
      {"whatsApp", &TalvexTheme::whatsApp, QColor(0x25D366), QColor(0x25D366)},
      {"successTint", &TalvexTheme::successTint, QColor(0xDCFCE7), QColor(0xDCFCE7)},
      {"strongInk", &TalvexTheme::strongInk, QColor(0x141312), QColor(Qt::white)},
      {"themeIcon", &TalvexTheme::themeIcon, QColor(0x6B6259), QColor(0xFFC107)},
      {"switchTrack", &TalvexTheme::switchTrack, QColor(0xFAF8F3).darker(104), QColor(0x141312)},
      {"sidebar", &TalvexTheme::sidebar, QColor(0x1E1A17), QColor(0x1A1614)},
      {"sidebarEdge", &TalvexTheme::sidebarEdge, QColor(0x2E2823), QColor(0x322B25)},
      {"sidebarRule", &TalvexTheme::sidebarRule, QColor(0x2E2823), QColor(0x2E2823)},
      {"reportPanel", &TalvexTheme::reportPanel, QColor(0x1E1A17), QColor(0x100E0C)},
      {"reportInk", &TalvexTheme::reportInk, QColor(0xE6E0D8), QColor(0xE6E0D8)},
      {"placeholder", &TalvexTheme::placeholder, QColor(0x9E9E9E), QColor(0x9E9E9E)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TalvexTheme::of(false).*row.role, row.day) << row.what;
    EXPECT_EQ(TalvexTheme::of(true).*row.role, row.night) << row.what;
  }
  using talvex::ColorRole;
  // Looks colours up through the enum and compares them with the fields. Brand is the role whose
  // field has another name, primary.
  for (bool dark : {false, true}) {
    const TalvexTheme& t = TalvexTheme::of(dark);
    EXPECT_EQ(t.color(ColorRole::brand), t.primary);
    EXPECT_EQ(t.color(ColorRole::success), t.success);
    EXPECT_EQ(t.color(ColorRole::failure), t.failure);
    EXPECT_EQ(t.color(ColorRole::warning), t.warning);
    EXPECT_EQ(t.color(ColorRole::whatsApp), t.whatsApp);
  }
}

TEST(TalvexTheme, CurrentFollowsTheFlagAndIsTheSameRecordAsOf) {
  talvex::TalvexStyle::setTheme(true);
  // Addresses are compared, not colours: current() must refer to the very record that of()
  // returns, so a copy with equal values would fail.
  EXPECT_EQ(&TalvexTheme::current(), &TalvexTheme::of(true));
  EXPECT_TRUE(TalvexTheme::current().isDark);
  talvex::TalvexStyle::setTheme(false);
  EXPECT_EQ(&TalvexTheme::current(), &TalvexTheme::of(false));
}

namespace {
// Counts the palette changes a widget is sent: each one makes Qt repaint it.
class PaletteWatcher : public QWidget {
 public:
  using QWidget::QWidget;
  // Grows by one for each PaletteChange event and is never reset, so a caller compares it with an
  // earlier reading.
  int changes = 0;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) ++changes;
    // Counting only observes; the event still goes to QWidget so that its own handling is kept.
    QWidget::changeEvent(event);
  }
};
}  // namespace

TEST(TalvexTheme, ApplyingAThemeHandsQtItsPaletteAndEveryWidgetHearsOfIt) {
  QWidget root;
  auto* child = new PaletteWatcher(&root);
  // Two levels deep and with no palette of its own, so the colours it reports below must have come
  // down from the application.
  auto* grandchild = new PaletteWatcher(child);
  root.show();  // Qt hands a new application palette to the widgets of its windows
  for (bool dark : {true, false}) {
    // Read afresh in each round, so the events of the night change cannot satisfy the check for
    // the day change.
    const int before = grandchild->changes;
    talvex::TalvexStyle::setTheme(dark);
    const TalvexTheme& t = TalvexTheme::of(dark);
    EXPECT_EQ(grandchild->palette().color(QPalette::Window), t.scaffold);
    EXPECT_EQ(grandchild->palette().color(QPalette::WindowText), t.ink);
    EXPECT_EQ(grandchild->palette().color(QPalette::Base), t.surface);
    EXPECT_EQ(grandchild->palette().color(QPalette::Highlight), t.primary);
    EXPECT_GT(grandchild->changes, before) << "dark=" << dark;
    EXPECT_GT(child->changes, 0);
    // The style holds the theme and draws every control: no application style sheet.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(&talvex::TalvexStyle::theme(), &t);
  }
  // The last round left the day theme in the style. The palette and style sheet are
  // application-wide, so they are reset for whatever test runs next in this process.
  qApp->setStyleSheet({});
  QApplication::setPalette(QApplication::style()->standardPalette());
}

TEST(TextRoles, EachRoleHasOneSizeAndWeightAndLabelsAndTheStyleSheetUseThem) {
  using talvex::TextRole;
  struct Row {
    TextRole role;
    int px, weight;
  };
  // Sizes are in pixels and weights on Qt's 100 to 900 scale, where 400 is normal and 700 is bold.
  // Several roles share a pair, such as banner and button's weight of 600 at different sizes.
  const Row rows[] = {
      {TextRole::pageTitle, 20, 800}, {TextRole::dialogTitle, 20, 700},  {TextRole::brandTitle, 16, 800},
      {TextRole::cardTitle, 16, 700}, {TextRole::sectionTitle, 15, 700}, {TextRole::itemTitle, 14, 700},
      {TextRole::bodyLarge, 14, 400}, {TextRole::banner, 14, 600},       {TextRole::body, 13, 400},
      {TextRole::emphasis, 13, 700},  {TextRole::fieldLabel, 13, 600},   {TextRole::button, 13, 600},
      {TextRole::subtitle, 12, 400},  {TextRole::notice, 12, 600},       {TextRole::caption, 11, 400},
      {TextRole::badge, 11, 700},     {TextRole::smallBadge, 10, 700},   {TextRole::smallCaption, 10, 400},
  };
  for (const auto& row : rows) {
    const talvex::TextStyle style = talvex::textStyle(row.role);
    EXPECT_EQ(style.pixelSize, row.px);
    EXPECT_EQ(style.weight, row.weight);
    // The tagged text would count as rich text under QLabel's automatic format, so the PlainText
    // check below matters for it. The label has no parent, hence the delete at the end of the
    // round.
    QLabel* label = talvex::textLabel(QStringLiteral("<b>x</b>"), row.role, nullptr);
    EXPECT_EQ(label->font().pixelSize(), row.px);
    EXPECT_EQ(label->font().weight(), row.weight);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
  }
  // The style gives the shared components' marked labels their role's size and weight when it polishes them.
  talvex::TalvexStyle::setTheme(false);
  // Marks are property strings, not TextRole names, and the two differ: the mark cardTitle gives
  // 15 px, as TextRole::sectionTitle does, while cardTitleLarge gives the 16 px of
  // TextRole::cardTitle.
  const struct {
    const char* mark;
    int px, weight;
  } marks[] = {{"fieldLabel", 13, 600}, {"cardTitle", 15, 700}, {"cardTitleLarge", 16, 700}, {"subtitle", 12, 400}};
  for (const auto& mark : marks) {
    QLabel label(QStringLiteral("x"));
    label.setProperty("talvexRole", mark.mark);
    // Polishing normally waits for the first show. This forces it on a hidden label, and it has to
    // follow setProperty because the mark is read during polishing.
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), mark.px) << mark.mark;
    EXPECT_EQ(label.font().weight(), mark.weight) << mark.mark;
  }
  // setTheme above replaced the application palette, so the standard one is put back for later
  // tests.
  QApplication::setPalette(QApplication::style()->standardPalette());
}

// On Windows the engine's view keeps the system dialog font, which the application font does not replace;
// whatever a widget starts from, the style puts its text in the interface family (the report's monospace stays).
TEST(TalvexStyleFonts, EveryWidgetIsInTheInterfaceFamilyWhateverItsParentHad) {
  using namespace talvex;
  TalvexStyle::setTheme(false);
  QWidget view;
  QFont dialogFont(QStringLiteral("DejaVu Serif"));
  // Differs from the 13 px of fieldLabel, so the size check on the copied label cannot pass by
  // inheriting this font.
  dialogFont.setPixelSize(11);
  view.setFont(dialogFont);
  auto* copied = new QLabel(QStringLiteral("Chars Per Line"), &view);
  copied->setFont(inRole(copied->font(), TextRole::fieldLabel));  // a copy of the parent's font, made explicit
  auto* inherited = new QLabel(QStringLiteral("48"), &view);
  auto* fixed = new QLabel(QStringLiteral("=== REPORT ==="), &view);
  // Starts from the label's current font and swaps only the families, so the monospace list is
  // what marks this label as the exception.
  QFont mono = fixed->font();
  mono.setFamilies(monospaceFamilies());
  fixed->setFont(mono);
  view.ensurePolished();
  for (QWidget* w : std::initializer_list<QWidget*>{copied, inherited, fixed}) w->ensurePolished();

  // The whole fallback list is compared, not just its first family.
  EXPECT_EQ(copied->font().families(), interfaceFamilies());
  EXPECT_EQ(copied->font().pixelSize(), textStyle(TextRole::fieldLabel).pixelSize) << "the role's size stays";
  EXPECT_EQ(copied->font().weight(), textStyle(TextRole::fieldLabel).weight);
  EXPECT_EQ(inherited->font().families(), interfaceFamilies());
  EXPECT_EQ(fixed->font().families(), monospaceFamilies());
}
