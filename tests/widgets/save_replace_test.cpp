// The second day at the till: a fresh window starts from the defaults, and the first save of the run asks
// before it replaces the file saved the day before; Undo and the history put it back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "components/action_button.h"
#include "shell/chrome/header_bar.h"
#include "shell/chrome/sidebar.h"
#include "shell/main_shell.h"
#include "shell/replace_settings_dialog.h"
#include "shell/settings_history_dialog.h"
#include "shell/shell_notice.h"
#include "support/files.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"
#include "screenshot_test.h"

using namespace talvex;
using talvex::test::readFile;
using talvex::test::runTask;
using talvex::test::ScriptedRunner;
using talvex::test::writeFile;

namespace {

// Day one: printer, driver, the 58 mm roll, six layout switches, two origins, a footer and the IT partner's
// own registration key.
BridgeSettings dayOne() {
  // Each of these fourteen values differs from what the day-two window shows. The tests spell out
  // that difference line by line and as a count of 14, so a value added or dropped here changes
  // their expectations too.
  return BridgeSettings(
      BridgeSettingsInit{.printerName = "EPSON TM-T20III",
                         .driverMode = "EscPos",
                         .layoutMode = "Roll58",
                         .charsPerLine = 32,
                         .printWidthDots = 384,
                         .registrationKey = "PARTNER-KEY-0042",
                         .extraAllowedOrigins = QStringList{"https://pos.shop.example", "https://office.shop.example"},
                         .showLogo = false,
                         .showBranchPhone = false,
                         .showBarcode = false,
                         .showSalesman = false,
                         .showLineNumbers = true,
                         .compactLineSpacing = true,
                         .footerText = "Day one footer"});
}

// Runs a real main shell on a sandboxed settings file. A test writes the file first, then opens
// the window with dayTwoWindow(), edits through the footer field and saves through the header's
// button, so the save path is the operator's own. The replace question is answered by a callback
// instead of a person.
class SaveReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The path is cached, so it has to be taken again whenever root_ changes; the table test calls
    // SetUp() by hand for that.
    settingsPath_ = root_.settingsPath();
  }
  void TearDown() override {
    // The answer is set through a static function and outlives the fixture, so it is cleared
    // before it can reach the next test's question.
    ReplaceSettingsDialog::setNextAnswer({});
    shell_.reset();
  }

  // The returned pointer is borrowed: shell_ owns the window, and a later call or a reset ends it.
  // Write the settings file before calling this, so the window meets it as a file left by an
  // earlier run.
  MainShell* dayTwoWindow() {
    MainShell::Options o;
    // Both services away: no default printer is adopted from a probe.
    o.api.bridgeBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort());
    o.api.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort());
    o.api.runner = runner_.runner();
    o.api.settingsEnvironment = root_.environment();
    shell_ = std::make_unique<MainShell>(nullptr, std::move(o));
    shell_->resize(1180, 760);
    shell_->show();
    // The printer page fills the empty printer name from the discovery's first name.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell_->controller()->settings().printerName.isEmpty(); }, 5000));
    // Stopped once the printer name has arrived, so that no timed status refresh falls between a
    // test's steps.
    shell_->controller()->statusTimer()->stop();
    return shell_.get();
  }

  // The operator changes only the footer, on the layout page, by typing.
  void editFooter(const QString& footer) {
    // The footer field is looked up on the active page, so the layout page has to be selected
    // first.
    shell_->controller()->_select(1);
    auto* field = shell_->activePage()->findChild<QLineEdit*>(QStringLiteral("footerField"));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(field);
    // With everything selected, the first key typed replaces the old footer instead of adding to
    // it.
    field->selectAll();
    QTest::keyClicks(field, footer);
    // No Enter or loss of focus is needed: the settings follow the typing.
    ASSERT_EQ(shell_->controller()->settings().footerText, footer);
  }

  // Presses Save; the question, if asked, is answered by `answer`, which sees the dialog.
  void pressSave(std::function<bool(ReplaceSettingsDialog&)> answer, int* asked) {
    ReplaceSettingsDialog::setNextAnswer([answer, asked](ReplaceSettingsDialog& d) {
      // Counted before answering, and never reset here, so a caller that passes the same counter
      // to several saves reads a running total.
      ++*asked;
      return answer(d);
    });
    QTest::mouseClick(shell_->headerBar()->findChild<QWidget*>(QStringLiteral("saveButton")), Qt::LeftButton);
    // A cancelled save also ends with isSaving() false, so this wait serves both answers.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell_->controller()->isSaving(); }, 5000));
    // Lets events still queued after the save be handled before the caller looks at the notice or
    // the files.
    QCoreApplication::processEvents();
    // An answer that was not asked for must not linger: it holds a pointer to the caller's counter
    // and often references to its locals.
    ReplaceSettingsDialog::setNextAnswer({});
  }

  QStringList keptFiles() const {
    // Kept copies lie in the settings file's own folder with the ending .kept. A folder that does
    // not exist gives an empty list, the same as one without copies.
    return QDir(QFileInfo(settingsPath_).path()).entryList({"*.kept"}, QDir::Files, QDir::Name);
  }

  // Members are destroyed in reverse order, so the shell goes before the runner and the sandbox it
  // was given.
  test::SettingsSandbox root_;
  QString settingsPath_;
  ScriptedRunner runner_;
  std::unique_ptr<MainShell> shell_;
};

// One window goes through cancel, replace, undo and a further cancel. The counter is shared, so
// the expected totals are 1, 2 and 3, with Undo itself asking nothing.
TEST_F(SaveReplaceTest, DayTwoAsksBeforeReplacingDayOneAndUndoPutsItBack) {
  // Kept as bytes, because cancel and Undo are held to the exact file and not merely to equal
  // settings.
  const QByteArray day1 = settingsDocument(dayOne());
  writeFile(settingsPath_, day1);
  auto* shell = dayTwoWindow();
  // Read from the window, so the expected text below does not depend on which printer the
  // discovery names first.
  const QString adopted = shell->controller()->settings().printerName;
  editFooter(QStringLiteral("Day two footer"));

  // Cancel: the question lists what would go, key by key; nothing is written and no notice is shown.
  int asked = 0;
  QString changes, text;
  bool replaceIsDefault = false;
  pressSave(
      [&](ReplaceSettingsDialog& d) {
        // The dialog is at hand only inside the callback, so what it shows is copied out and
        // checked after the save has ended.
        changes = d.changesLabel()->text();
        text = d.textLabel()->text();
        replaceIsDefault = d.replaceButton()->isDefault();
        return false;
      },
      &asked);
  EXPECT_EQ(asked, 1);
  // Compared as a whole list, so the order of the keys counts, and a key that did not change must
  // not appear. Each line reads from the file's value to the window's; the registration key alone
  // is reported without values.
  EXPECT_EQ(changes.split('\n'),
            (QStringList{
                "Printing.PrinterName: \"EPSON TM-T20III\" -> \"" + adopted + "\"",
                "Printing.DriverMode: \"EscPos\" -> \"Auto\"",
                "Printing.LayoutMode: \"Roll58\" -> \"Auto\"",
                "Printing.CharsPerLine: 32 -> 48",
                "Printing.PrintWidthDots: 384 -> 576",
                "TerminalSecurity.RegistrationKey: changed (values not shown)",
                "TerminalSecurity.ExtraAllowedOrigins: [\"https://pos.shop.example\",\"https://office.shop.example\"] "
                "-> []",
                "ReceiptLayout.ShowLogo: false -> true",
                "ReceiptLayout.ShowBranchPhone: false -> true",
                "ReceiptLayout.ShowBarcode: false -> true",
                "ReceiptLayout.ShowSalesman: false -> true",
                "ReceiptLayout.ShowLineNumbers: true -> false",
                "ReceiptLayout.CompactLineSpacing: true -> false",
                "ReceiptLayout.FooterText: \"Day one footer\" -> \"Day two footer\"",
            }));
  EXPECT_FALSE(changes.contains("PARTNER-KEY")) << "the key is never shown";
  EXPECT_TRUE(text.contains("starts from its defaults")) << text.toStdString();
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(settingsPath_))) << text.toStdString();
  EXPECT_TRUE(replaceIsDefault);
  EXPECT_EQ(readFile(settingsPath_), day1);
  // A copy is kept only when the file is really replaced, so a cancelled save leaves none.
  EXPECT_TRUE(keptFiles().isEmpty());
  EXPECT_FALSE(shell->notice()->isShowing());
  EXPECT_EQ(shell->controller()->settings().footerText, "Day two footer") << "the edits stay";

  // Replace: the shown settings' exact bytes; day one is kept, and the notice offers Undo.
  pressSave([](ReplaceSettingsDialog&) { return true; }, &asked);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(readFile(settingsPath_), settingsDocument(shell->controller()->settings()));
  ASSERT_EQ(keptFiles().size(), 1);
  EXPECT_EQ(shell->notice()->text(), ShellController::savedText());
  QPushButton* undo = shell->notice()->actionButton();
  // An ASSERT, since the click below needs the button to be there and visible.
  ASSERT_TRUE(undo->isVisible());
  EXPECT_EQ(undo->text(), "Undo");

  // Undo puts day one back byte for byte.
  QTest::mouseClick(undo, Qt::LeftButton);
  // Read directly after the click, with no wait: Undo has to have written the file by the time the
  // click returns.
  EXPECT_EQ(readFile(settingsPath_), day1);
  EXPECT_EQ(shell->notice()->text(), ShellController::undoneText());
  // Undo is offered once; its own notice has no button to undo it again.
  EXPECT_FALSE(shell->notice()->actionButton()->isVisible());
  // What Undo replaced is kept too, so nothing of either day is lost.
  EXPECT_EQ(keptFiles().size(), 2);
  // And the next save asks again: the file holds another day's settings once more.
  pressSave([](ReplaceSettingsDialog&) { return false; }, &asked);
  EXPECT_EQ(asked, 3);
  // The window still shows day two, so only the cancelled question keeps that from overwriting the
  // restored file.
  EXPECT_EQ(readFile(settingsPath_), day1);
}

// Each row leaves a different file in place before the window opens. The first save may ask or
// not, but it must end with the same bytes on disk; the second must go through unasked.
TEST_F(SaveReplaceTest, AsksOnlyTheFirstTimeAndOnlyWhenTheFileHoldsSomethingElse) {
  struct Row {
    const char* name;
    // Receives the settings the window is expected to show, so a row can write exactly that
    // document.
    std::function<void(const QString& path, const BridgeSettings& shown)> prepare;
    int askedOnFirstSave;
    const char* textHas;  // in the question's text
  };
  const Row rows[] = {
      {"no file", [](const QString&, const BridgeSettings&) {}, 0, ""},
      {"the settings shown", [](const QString& p, const BridgeSettings& s) { writeFile(p, settingsDocument(s)); }, 0,
       ""},
      {"other settings", [](const QString& p, const BridgeSettings&) { writeFile(p, settingsDocument(dayOne())); }, 1,
       "starts from its defaults"},
      {"not a settings document", [](const QString& p, const BridgeSettings&) { writeFile(p, "[\"torn"); }, 1,
       "is not a settings document"},
  };
  for (const Row& row : rows) {
    test::SettingsSandbox fresh;
    // After the swap, `fresh` holds the previous row's sandbox and removes it at the end of this
    // pass. The old window is closed two lines below, before that happens.
    root_.swap(fresh);
    SetUp();
    shell_.reset();
    // What the window will show: the defaults with the discovered printer and a footer.
    const BridgeSettings shown =
        BridgeSettings().copyWith({.printerName = QStringLiteral("POS-80C"), .footerText = QStringLiteral("Shown")});
    row.prepare(settingsPath_, shown);
    dayTwoWindow();
    editFooter(QStringLiteral("Shown"));
    // Checks the prediction itself: if the window showed anything else, the row whose file equals
    // the shown settings would be asked for the wrong reason.
    ASSERT_EQ(shell_->controller()->settings(), shown) << row.name;
    int asked = 0;
    QString text, changes;
    pressSave(
        [&](ReplaceSettingsDialog& d) {
          text = d.textLabel()->text();
          changes = d.changesLabel()->text();
          return true;
        },
        &asked);
    EXPECT_EQ(asked, row.askedOnFirstSave) << row.name;
    EXPECT_TRUE(text.contains(QString::fromUtf8(row.textHas))) << row.name << ": " << text.toStdString();
    EXPECT_EQ(readFile(settingsPath_), settingsDocument(shown)) << row.name;
    // Once this run has written the file, later saves replace only its own settings: no question.
    editFooter(QStringLiteral("Shown again"));
    // The answer is a refusal on purpose. Had the question come up, the count would rise and the
    // file would keep the old footer, so both checks below would fail.
    pressSave([](ReplaceSettingsDialog&) { return false; }, &asked);
    EXPECT_EQ(asked, row.askedOnFirstSave) << row.name;
    EXPECT_EQ(readFile(settingsPath_), settingsDocument(shell_->controller()->settings())) << row.name;
  }
}

// Enter answers Replace, Escape cancels; Space on the focused Cancel cancels too.
TEST_F(SaveReplaceTest, TheQuestionsKeyboard) {
  // Filled in by hand, since the dialog is tested alone: no window is opened and no settings file
  // is written.
  SaveReplacement replaced{
      SaveReplacement::Kind::differs, settingsPath_, {"ReceiptLayout.FooterText: \"a\" -> \"b\""}, {}};
  struct Row {
    const char* name;
    std::function<void(ReplaceSettingsDialog&)> keys;
    bool accepted;
  };
  const Row rows[] = {
      {"Enter", [](ReplaceSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
      {"keypad Enter", [](ReplaceSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_Enter); }, true},
      {"Escape", [](ReplaceSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
      {"Space on Cancel",
       [](ReplaceSettingsDialog& d) {
         // The focus starts on Replace, so it is moved first; Space presses whichever button has
         // it.
         d.cancelButton()->setFocus(Qt::TabFocusReason);
         QTest::keyClick(d.cancelButton(), Qt::Key_Space);
       },
       false},
  };
  for (const Row& row : rows) {
    // The callback plays the whole exchange: it shows the dialog, sends the keys and turns the
    // dialog's result into the answer that ask() returns.
    ReplaceSettingsDialog::setNextAnswer([&](ReplaceSettingsDialog& d) {
      d.show();
      // Qt reports a focus widget only for the active window, so the focus check has to wait for
      // activation.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << row.name;
      EXPECT_EQ(QApplication::focusWidget(), d.replaceButton()) << row.name << ": the focus starts on Replace";
      row.keys(d);
      // Every row's key must close the dialog by itself, whichever way it answers.
      EXPECT_FALSE(d.isVisible()) << row.name;
      return d.result() == QDialog::Accepted;
    });
    EXPECT_EQ(ReplaceSettingsDialog::ask(replaced, nullptr), row.accepted) << row.name;
  }
}

TEST_F(SaveReplaceTest, TheHistoryShowsWhatDiffersAndRestoresAnEarlierFile) {
  writeFile(settingsPath_, settingsDocument(dayOne()));
  auto* shell = dayTwoWindow();
  editFooter(QStringLiteral("Day two footer"));
  int asked = 0;
  // This save replaces day one. The next one replaces the run's own file, and that too leaves a
  // copy, which gives the two entries expected below.
  pressSave([](ReplaceSettingsDialog&) { return true; }, &asked);
  editFooter(QStringLiteral("Day two, later"));
  pressSave([](ReplaceSettingsDialog&) { return true; }, &asked);
  ASSERT_EQ(keptFiles().size(), 2);

  SettingsHistoryDialog history(*shell->controller(), shell);
  EXPECT_EQ(history.settingsPath(), settingsPath_);
  ASSERT_EQ(history.list()->count(), 2);
  // The newest copy comes first. It differs from the current settings by the footer alone, "Day
  // two footer" against "Day two, later"; day one, below it, differs in all fourteen keys.
  EXPECT_TRUE(history.list()->item(0)->text().endsWith("\n1 key differs"))
      << history.list()->item(0)->text().toStdString();
  EXPECT_TRUE(history.list()->item(1)->text().endsWith("\n14 keys differ"))
      << history.list()->item(1)->text().toStdString();
  // The selected row decides both which differences are listed and which file the restore button
  // brings back.
  history.list()->setCurrentRow(1);
  EXPECT_TRUE(
      history.differencesLabel()->text().contains("ReceiptLayout.FooterText: \"Day one footer\" -> \"Day two, later\""))
      << history.differencesLabel()->text().toStdString();
  EXPECT_FALSE(history.differencesLabel()->text().contains("PARTNER-KEY"));
  QTest::mouseClick(history.restoreButton(), Qt::LeftButton);
  EXPECT_EQ(readFile(settingsPath_), settingsDocument(dayOne()));
  // The history dialog is never shown here, so isVisible() would be false in any case; isHidden()
  // tells whether the label itself is hidden.
  EXPECT_FALSE(history.resultLabel()->isHidden());
  EXPECT_TRUE(history.resultLabel()->text().startsWith("Restored " + settingsPath_))
      << history.resultLabel()->text().toStdString();
  // Two copies before the restore and one made by it.
  EXPECT_EQ(history.list()->count(), 3) << "what the restore replaced is kept as the newest";
}

// The question and the history for visual review: TALVEX_SCREENSHOT_DIR=docs/screenshots widget_tests
class SaveReplaceScreenshots : public test::ScreenshotTest {};

// Skipped by the base class unless the screenshot folder is set. The comparison runs on a real
// file in a temporary folder, so the picture shows differences computed by the code and not typed
// in by hand.
TEST_F(SaveReplaceScreenshots, TheQuestionAndTheHistoryInBothThemes) {
  QTemporaryDir root;
  const QString settingsPath = root.filePath("pd/TALVEX Terminal Bridge/appsettings.terminal.json");
  writeFile(settingsPath, settingsDocument(dayOne()));
  const BridgeSettings shown = BridgeSettings().copyWith(
      {.printerName = QStringLiteral("POS-80C"), .footerText = QStringLiteral("Day two footer")});
  SaveReplacement replaced = describeSaveReplacement({settingsPath}, settingsDocument(shown));
  ASSERT_EQ(replaced.kind, SaveReplacement::Kind::differs);
  // Changed only after the comparison has read the file, so the picture shows an installed path
  // instead of a temporary one.
  replaced.path = QStringLiteral("C:\\ProgramData\\TALVEX Terminal Bridge\\appsettings.terminal.json");
  for (const bool dark : {false, true}) {
    applyTheme(dark);
    // Built anew in each pass, after the theme is applied, so it takes that theme's palette from
    // the start.
    ReplaceSettingsDialog dialog(replaced, nullptr);
    dialog.resize(dialog.sizeHint());
    dialog.show();
    // The window has to be on screen before it is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    save(dialog, QStringLiteral("replace-question"), dark);
  }
}

}  // namespace
