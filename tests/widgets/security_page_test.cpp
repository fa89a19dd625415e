/*
 * Drives the security page as an operator would, by typing, clicking and pasting, and checks both
 * sides of each step: the settings the controller receives and the rows or text the page then
 * shows. Widgets are found by object name, and a recorder keeps each changed settings value, so a
 * test can tell one change from none. The tests cover adding and removing origins, the masked
 * registration key and the survival of half-typed text. A last test compares rendered colours in
 * both themes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QImage>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "components/toggle_chip.h"
#include "page_controller.h"
#include "pages/security_page.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

// The page on a controller of its own; every change the page makes is recorded.
class SecurityPageTest : public ::testing::Test {
 protected:
  void open(const BridgeSettings& initial = BridgeSettings()) {
    // The page refers to the controller, so an earlier page has to go before its controller is
    // replaced.
    page.reset();
    controller = test::pageController(test::unreachableApi(), initial);
    // Attached before the page is built, so a change made during construction would spoil the
    // counts the tests expect.
    recorder = std::make_unique<test::SettingsRecorder>(*controller);
    page = std::make_unique<SecurityPage>(*controller);
    page->resize(900, 800);
    page->show();
  }
  [[nodiscard]] const BridgeSettings& settings() const { return controller->settings(); }
  [[nodiscard]] const QList<BridgeSettings>& changes() const { return recorder->records; }
  QLineEdit* originField() { return page->findChild<QLineEdit*>("originField"); }
  QLineEdit* keyField() { return page->findChild<QLineEdit*>("registrationKeyField"); }
  // Collects the origins in the order the page holds its rows; `kind` is the rows' object name,
  // system or extra.
  QStringList rowOrigins(const char* kind) {
    QStringList out;
    for (auto* row : page->findChild<QWidget*>("originList")->findChildren<QWidget*>(kind)) {
      // Hidden rows are left out, so the result is what the operator can see, not every row object
      // that still exists.
      if (!row->isHidden()) out << row->property("origin").toString();
    }
    return out;
  }
  void typeOrigin(const QString& text) {
    // Text left by an earlier attempt would otherwise run into the new one.
    originField()->clear();
    QTest::keyClicks(originField(), text);
  }
  void clickAdd() { QTest::mouseClick(page->findChild<QPushButton*>("addOriginButton"), Qt::LeftButton); }

  // Declared in this order so that the page is destroyed first, then the recorder, and last the
  // controller both were built on.
  std::unique_ptr<ShellController> controller;
  std::unique_ptr<test::SettingsRecorder> recorder;
  std::unique_ptr<SecurityPage> page;
};

}  // namespace

TEST_F(SecurityPageTest, DefaultSettingsListTheSystemOriginsLockedWithTheirBadge) {
  open();
  EXPECT_EQ(rowOrigins("systemOriginRow"), BridgeSettings::defaultAllowedOrigins());
  EXPECT_TRUE(rowOrigins("extraOriginRow").isEmpty());
  for (auto* row : page->findChildren<QWidget*>("systemOriginRow")) {
    EXPECT_EQ(row->findChild<QLabel*>("defaultBadge")->text(), "Default");
    EXPECT_EQ(row->findChild<QLabel*>("originIcon")->property("iconName").toString(), "lock");
    EXPECT_EQ(row->findChild<QLabel*>("originSubtitle")->text(), "Core Whitelisted Domain (System)");
    // A system origin is locked by having no remove button at all, not a disabled one.
    EXPECT_EQ(row->findChild<QPushButton*>("removeOriginButton"), nullptr);
  }
  EXPECT_TRUE(originField()->placeholderText().contains("http://localhost:3000"));
}

TEST_F(SecurityPageTest, AddingTrimsPassesANewListAndEmptiesTheField) {
  const BridgeSettings initial(BridgeSettingsInit{.extraAllowedOrigins = QStringList{"https://a.mv"}});
  open(initial);
  typeOrigin("  https://branch.pos.mv  ");
  clickAdd();
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0].extraAllowedOrigins, (QStringList{"https://a.mv", "https://branch.pos.mv"}));
  // Rebuilding the expected value from `initial` shows that nothing but the origin list changed.
  EXPECT_EQ(changes()[0], initial.copyWith({.extraAllowedOrigins = changes()[0].extraAllowedOrigins}));
  EXPECT_EQ(initial.extraAllowedOrigins, QStringList{"https://a.mv"});  // the old list is untouched
  EXPECT_EQ(originField()->text(), "");
  EXPECT_EQ(rowOrigins("extraOriginRow"), (QStringList{"https://a.mv", "https://branch.pos.mv"}));
  // New origins are appended, so the last row is the one just added.
  auto* added = page->findChildren<QWidget*>("extraOriginRow").last();
  EXPECT_EQ(added->findChild<QLabel*>("originIcon")->property("iconName").toString(), "public");
  EXPECT_EQ(added->findChild<QLabel*>("originSubtitle")->text(), "Custom Trusted Origin");

  // Enter in the field adds as well.
  typeOrigin("http://localhost:3000");
  QTest::keyClick(originField(), Qt::Key_Return);
  ASSERT_EQ(changes().size(), 2);
  EXPECT_EQ(changes()[1].extraAllowedOrigins.last(), "http://localhost:3000");
  EXPECT_EQ(originField()->text(), "");
}

TEST_F(SecurityPageTest, BlankAndDuplicateOriginsChangeNothingAndKeepTheText) {
  open(BridgeSettings(BridgeSettingsInit{.allowedOrigins = QStringList{"https://pos.mv"},
                                         .extraAllowedOrigins = QStringList{"http://localhost:3000"}}));
  // Blank text, a system origin with spaces around it, an exact extra origin and the same with
  // trailing spaces: the last three are duplicates once trimmed, so both lists are searched.
  for (const QString typed : {"   ", " https://pos.mv ", "http://localhost:3000", "http://localhost:3000  "}) {
    typeOrigin(typed);
    clickAdd();
    // The button and Enter are both tried on the same text, since neither may add it.
    QTest::keyClick(originField(), Qt::Key_Return);
    EXPECT_TRUE(changes().empty()) << typed.toStdString();
    // The text stays as typed, spaces included, so the operator can correct it.
    EXPECT_EQ(originField()->text(), typed);
  }
}

TEST_F(SecurityPageTest, CaseAndTrailingSlashMakeDistinctEntries) {
  open(BridgeSettings(BridgeSettingsInit{.allowedOrigins = QStringList{"https://pos.mv"}}));
  for (const QString typed : {"https://POS.mv", "https://pos.mv/", "HTTPS://pos.mv", "https://pos.mv:443"}) {
    typeOrigin(typed);
    clickAdd();
  }
  EXPECT_EQ(settings().extraAllowedOrigins,
            (QStringList{"https://POS.mv", "https://pos.mv/", "HTTPS://pos.mv", "https://pos.mv:443"}));
  EXPECT_EQ(rowOrigins("extraOriginRow"), settings().extraAllowedOrigins);
}

TEST_F(SecurityPageTest, RemovingTakesOutThatRowOnly) {
  open(BridgeSettings(
      BridgeSettingsInit{.extraAllowedOrigins = QStringList{"https://a.mv", "https://b.mv", "https://c.mv"}}));
  // A copy taken before the removal; it must still hold three entries afterwards.
  const QStringList before = settings().extraAllowedOrigins;
  auto rows = page->findChildren<QWidget*>("extraOriginRow");
  ASSERT_EQ(rows.size(), 3);
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("removeOriginButton"), Qt::LeftButton);
  ASSERT_EQ(changes().size(), 1);
  EXPECT_EQ(changes()[0].extraAllowedOrigins, (QStringList{"https://a.mv", "https://c.mv"}));
  EXPECT_EQ(before.size(), 3);
  EXPECT_EQ(rowOrigins("extraOriginRow"), (QStringList{"https://a.mv", "https://c.mv"}));
  EXPECT_EQ(rowOrigins("systemOriginRow"), BridgeSettings::defaultAllowedOrigins());

  page->_removeOrigin("https://not-there.mv");  // nothing equal: the list passes through unchanged
  // Still 1: removing an origin that is not listed records no further change.
  EXPECT_EQ(changes().size(), 1);
  EXPECT_EQ(settings().extraAllowedOrigins, (QStringList{"https://a.mv", "https://c.mv"}));
  EXPECT_EQ(rowOrigins("extraOriginRow"), (QStringList{"https://a.mv", "https://c.mv"}));
}

TEST_F(SecurityPageTest, KeyFieldIsMaskedAndStoresExactlyWhatIsTyped) {
  open(BridgeSettings(BridgeSettingsInit{.registrationKey = QStringLiteral("SECRET-KEY-1")}));
  auto* key = keyField();
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  EXPECT_EQ(key->text(), "SECRET-KEY-1");
  // In password mode, displayText() gives the mask characters, while text() still gives the key.
  EXPECT_FALSE(key->displayText().contains("SECRET"));
  EXPECT_TRUE(key->placeholderText().isEmpty());

  key->setFocus();
  key->selectAll();
  // One Backspace removes the whole selection, which leads to an empty key in a single change.
  QTest::keyClick(key, Qt::Key_Backspace);
  ASSERT_FALSE(changes().empty());
  EXPECT_EQ(changes().back().registrationKey, "");
  EXPECT_EQ(changes().back(), BridgeSettings(BridgeSettingsInit{.registrationKey = QStringLiteral("")}));

  // Unlike an origin, the key is not trimmed: the spaces at both ends belong to it.
  QTest::keyClicks(key, " new key ");
  EXPECT_EQ(settings().registrationKey, " new key ");
  EXPECT_EQ(key->text(), " new key ");
}

TEST_F(SecurityPageTest, KeyFieldMenuPastesButNeverCopies) {
  open(BridgeSettings(BridgeSettingsInit{.registrationKey = QStringLiteral("OLD-KEY")}));
  auto* key = keyField();
  key->setFocus();
  // Selecting the whole key makes the paste replace it, and gives copying something to take if the
  // field allowed it.
  key->selectAll();
  // Set before the menu opens, because Qt enables Paste only when the clipboard holds text.
  QGuiApplication::clipboard()->setText(QStringLiteral("PASTED-KEY-7"));
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, key->rect().center(), key->mapToGlobal(key->rect().center()));
  QApplication::sendEvent(key, &rightClick);
  QMenu* menu = nullptr;
  // The assignment inside the condition is intended: the wait ends at the first active popup that
  // is a menu, and `menu` keeps it for the steps below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000))
      << "no context menu";
  QAction* paste = nullptr;
  for (QAction* action : menu->actions()) {
    // The ampersand marks the shortcut letter in Qt's label for Cut, so a search for "Cut" would
    // miss it.
    EXPECT_FALSE(action->text().contains("Copy") || action->text().contains("Cu&t")) << action->text().toStdString();
    // Found by object name, which does not depend on the label's wording.
    if (action->objectName() == "edit-paste") paste = action;
  }
  ASSERT_NE(paste, nullptr);
  ASSERT_TRUE(paste->isEnabled());
  paste->trigger();
  menu->close();
  EXPECT_EQ(key->text(), "PASTED-KEY-7");
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  ASSERT_FALSE(changes().empty());
  EXPECT_EQ(changes().back().registrationKey, "PASTED-KEY-7");

  // Nor does the keyboard take the key out.
  QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
  key->selectAll();
  // The clipboard was given a marker beforehand, so a successful copy would overwrite it and be
  // noticed.
  QTest::keyClick(key, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
}

TEST_F(SecurityPageTest, ReRendersKeepWhatTheOperatorIsTyping) {
  open();
  typeOrigin("https://half-typ");
  keyField()->setFocus();
  QTest::keyClick(keyField(), Qt::Key_End);
  QTest::keyClicks(keyField(), "X");
  // Taken from the field, so the check does not depend on the default key it started with.
  const QString typedKey = keyField()->text();
  // A probe, a whole re-render and a settings change from elsewhere arrive meanwhile.
  controller->_applyProbe(BridgeServiceStatus::online("2.4.1", "POS", 9), WhatsAppServiceStatus::offline());
  page->renderAll();
  // Brings a new key and a new origin list together. The list must follow at once, but neither
  // text field may lose what was typed, even though the origin field no longer has the focus.
  controller->_changeSettings(settings().copyWith(
      {.registrationKey = QStringLiteral("from elsewhere"), .extraAllowedOrigins = QStringList{"https://z.mv"}}));
  EXPECT_EQ(originField()->text(), "https://half-typ");
  EXPECT_EQ(keyField()->text(), typedKey);
  EXPECT_EQ(rowOrigins("extraOriginRow"), QStringList{"https://z.mv"});
}

// "The theme's field fill" is one colour: the origin list's box and a switched-off layout tile, day and night.
TEST(FieldFill, TheOriginListAndAnOffTileShareOneColour) {
  for (bool dark : {false, true}) {
    // Set before the page and the tile are made, so both take their colours from this theme.
    TalvexStyle::setTheme(dark);
    const auto controller = test::pageController();
    SecurityPage page(*controller);
    page.resize(900, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* list = page.findChild<QWidget*>("originList");
    ASSERT_NE(list, nullptr);
    // The grabbed image counts device pixels, so the offset of 2 is scaled by the pixel ratio: at
    // a ratio of 1.5, row 3 is read.
    const QImage box = list->grab().toImage();
    // Inside the border, in the margin above the first row.
    const QColor boxFill = box.pixelColor(box.width() / 2, int(2 * box.devicePixelRatio()));
    // Left as constructed, which is the switched-off state this comparison needs.
    ToggleChip tile(QStringLiteral("Business Logo"), QStringLiteral("image"));
    EXPECT_EQ(boxFill.rgb(), tile.fillColor().rgb()) << (dark ? "night" : "day");
    EXPECT_EQ(boxFill.rgb(), TalvexTheme::current().fieldFill.rgb()) << (dark ? "night" : "day");
  }
  // This test has no fixture to clean up after it, and the theme is shared by the whole program,
  // so it is set back to day here.
  TalvexStyle::setTheme(false);
}
