// 2,000-character origins, printer names, footers and phone numbers at the
// minimum window size (980 x 650): every control of every page stays inside the
// window, and the elided texts keep their whole text in the tooltip and the
// accessible name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <iterator>

#include "components/dropdown.h"
#include "services/support/support_log.h"
#include "shell/main_shell.h"
#include "support/http_responder.h"
#include "support/run_task.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"
#include "theme/assets.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;
using talvex::test::HttpResponder;

namespace {

// Adds the filler until the text is long enough, then cuts it to exactly size. The origin's 49
// characters take 131 fillers of 15, which makes 2014, cut to 2000. A start longer than size is
// cut as well.
QString longText(const QString& start, int size = 2000) {
  QString text = start;
  while (text.size() < size) text += QStringLiteral("-very-long-part");
  return text.left(size);
}

const QString kOrigin = longText("https://branch-with-a-very-long-name.example.com/");
const QString kPrinter = longText("EPSON TM-T20III Receipt on the till by the door ");
const QString kFooter = longText("Thank you for shopping with us! ");
const QString kPhone = longText("+44 7700 900123 ");

// Serves the long texts from a local responder and a scripted printer list. These members outlive
// the shells, which are locals of the test bodies.
class LongTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    // The names are put into the JSON without escaping, so kPrinter and kPhone must stay free of
    // quotes and backslashes.
    bridge_.route("/health",
                  test::json(QStringLiteral(R"({"version":"2.4.1","defaultPrinter":"%1"})").arg(kPrinter).toUtf8()));
    bridge_.route("/whatsapp/status",
                  test::json(QStringLiteral(R"({"status":"READY","phone":"%1"})").arg(kPhone).toUtf8()));
    bridge_.route("/print/receipt", test::json("{}"));
    // Text widths depend on the font, so the application's own fonts are loaded before a shell is
    // laid out.
    const QDir fonts(assetPath(QStringLiteral("fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")})) {
      QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
  }
  // The support log, the theme and the style sheet are process-wide. gtest also calls this after a
  // failed ASSERT, so the next case starts clean.
  void TearDown() override {
    installSupportLog(nullptr);
    TalvexStyle::setTheme(false);
    qApp->setStyleSheet({});
  }

  std::unique_ptr<MainShell> makeShell() {
    MainShell::Options options;
    options.api.bridgeBaseUrl = bridge_.baseUrl();
    // Nothing listens on this port, so requests to the daemon fail while those to the bridge are
    // answered.
    options.api.daemonBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    options.api.runner = printers_.runner();
    options.api.settingsEnvironment = tmp_.environment();
    auto shell = std::make_unique<MainShell>(nullptr, options);
    shell->resize(980, 650);
    shell->show();
    // The periodic refresh is stopped and one refresh is run to its end by hand, so the status
    // cannot change in the middle of a check.
    shell->controller()->statusTimer()->stop();
    test::runTask(shell->controller()->_refreshAllStatus());
    // Comes after the refresh. The short second origin gives the long one a neighbour in the list.
    shell->controller()->_changeSettings(shell->controller()->settings().copyWith(
        {.extraAllowedOrigins = QStringList{kOrigin, QStringLiteral("http://localhost:3000")}, .footerText = kFooter}));
    return shell;
  }

  static void settle() {
    QTest::qWait(400);  // past the selection fade
    QCoreApplication::processEvents();
  }

  // Every visible control of the shell, scrolled to where its page's scroll
  // area shows it, lies inside the window; nothing needs a sideways scroll.
  static void expectEveryControlInside(MainShell& shell, const char* page) {
    const QRect window = shell.rect();
    int checked = 0;
    for (QWidget* w : shell.findChildren<QWidget*>()) {
      // Skips the controls of pages that are not showing. It looks at visibility up to the shell
      // only.
      if (!w->isVisibleTo(&shell)) continue;
      if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
      QString where;
      // Climbs to the nearest scroll area and stops there. A control outside any scroll area is
      // checked where it stands.
      for (QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
          const QRect view(area->viewport()->mapTo(&shell, QPoint(0, 0)), area->viewport()->size());
          where = QStringLiteral(" (its view: %1,%2 %3x%4, scrolled %5 of %6)")
                      .arg(view.x())
                      .arg(view.y())
                      .arg(view.width())
                      .arg(view.height())
                      .arg(area->verticalScrollBar()->value())
                      .arg(area->verticalScrollBar()->maximum());
          // Scrolled by hand: ensureWidgetVisible aims at a focused field's cursor, not the field.
          QScrollBar* bar = area->verticalScrollBar();
          // Measured inside the scrolled content, so the value does not depend on how far the page
          // is scrolled now.
          const int top = w->mapTo(area->widget(), QPoint(0, 0)).y();
          const int bottom = top + w->height();
          // In a view 500 high, a control from 620 to 660 moves the bar from 0 to 160, which puts
          // its bottom edge on the view's bottom.
          if (bottom - bar->value() > area->viewport()->height()) bar->setValue(bottom - area->viewport()->height());
          // Runs second, so for a control taller than the view the top edge wins.
          if (top < bar->value()) bar->setValue(top);
          // Content wider than the viewport would need a sideways scroll, even if this one control
          // happened to fit.
          EXPECT_EQ(area->widget()->width(), area->viewport()->width())
              << page << ": the page is wider than its view (" << area->widget()->width() << " > "
              << area->viewport()->width() << ")";
          break;
        }
      }
      QCoreApplication::processEvents();
      // Mapped after the events have run, so that the scrolling above is already part of the
      // position.
      const QRect at(w->mapTo(&shell, QPoint(0, 0)), w->size());
      EXPECT_TRUE(window.contains(at)) << page << ": " << w->metaObject()->className() << " '"
                                       << w->objectName().toStdString() << "' at " << at.x() << "," << at.y() << " "
                                       << at.width() << "x" << at.height() << " is outside the 980 x 650 window"
                                       << where.toStdString();
      ++checked;
    }
    // Guards against an empty pass: with a wrong page or name the loop might check next to nothing
    // and still succeed.
    EXPECT_GT(checked, 3) << page;
  }

  // Does nothing unless the environment variable names a folder. When it does, a picture that
  // cannot be saved fails the case.
  void shoot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("TALVEX_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
  }

  HttpResponder bridge_;
  test::SettingsSandbox tmp_;
  // Gives the same three printers whatever command is run. The long name stands in the middle, at
  // index 1, where the tooltip case looks for it.
  test::ScriptedRunner printers_{[](const QString&, const QStringList&) {
    return ProcessResult{.stdOut = QStringLiteral("POS-80C\n") + kPrinter + QStringLiteral("\nXP-80C\n")};
  }};
};

TEST_F(LongTexts, EveryControlStaysInsideTheMinimumWindowOnEveryPage) {
  // The log folder's path is stretched to 600 characters as well, so the diagnostics page has a
  // long text of its own.
  installSupportLog(std::make_shared<SupportLog>(longText(tmp_.path("logs/"), 600), QStringLiteral("manager")));
  for (bool dark : {false, true}) {
    TalvexStyle::setTheme(dark);
    // A new shell for each theme, built after the theme is set and destroyed before the next one.
    auto shell = makeShell();
    // The position in this list is the number passed to _select, so the order must match the
    // shell's pages.
    const char* pages[] = {"printer", "layout", "whatsapp", "security", "diagnostics"};
    for (int page = 0; page < static_cast<int>(std::size(pages)); ++page) {
      shell->controller()->_select(page);
      settle();
      // The result of a test print adds a line to the page, so the controls are checked with it in
      // place.
      if (page == 0) {
        auto* print = shell->findChild<QAbstractButton*>(QStringLiteral("printTestButton"));
        ASSERT_TRUE(print);
        print->click();
        // The label may not exist until the reply arrives, so it is looked up afresh at each try.
        QTRY_VERIFY(shell->findChild<QLabel*>(QStringLiteral("testPrintResult")) &&
                    shell->findChild<QLabel*>(QStringLiteral("testPrintResult"))->isVisible());
        QCoreApplication::processEvents();
      }
      SCOPED_TRACE(dark ? "dark" : "light");
      expectEveryControlInside(*shell, pages[page]);
      if (page == 3) shoot(*shell, QStringLiteral("security-long-origin-980x650") + (dark ? "-dark" : ""));
    }
  }
}

TEST_F(LongTexts, ElidedTextsKeepTheWholeTextInTooltipAndAccessibleName) {
  auto shell = makeShell();
  shell->controller()->_select(3);
  settle();
  QLabel* title = nullptr;
  for (auto* label : shell->findChildren<QLabel*>(QStringLiteral("originTitle"))) {
    // Each origin's title can carry the same object name, so the long one is picked by its
    // accessible name.
    if (label->accessibleName() == kOrigin) title = label;
  }
  ASSERT_TRUE(title) << "the long origin's title is named by the whole origin";
  EXPECT_EQ(title->toolTip(), kOrigin);
  EXPECT_LT(title->text().size(), kOrigin.size());
  // Looks for the ellipsis anywhere in the text, so the cut may fall in the middle or at the end.
  EXPECT_TRUE(title->text().contains(QChar(0x2026))) << title->text().toStdString();

  shell->controller()->_select(0);
  settle();
  auto* printers = shell->findChild<Dropdown*>(QStringLiteral("printerDropdown"));
  ASSERT_TRUE(printers);
  // The list can fill after the page is shown, so the count is waited for before index 1 is read.
  QTRY_COMPARE(printers->count(), 3);
  EXPECT_EQ(printers->itemData(1, Qt::ToolTipRole).toString(), kPrinter);
  EXPECT_EQ(printers->itemData(1, Qt::AccessibleTextRole).toString(), kPrinter);
  auto* presets = shell->findChild<Dropdown*>(QStringLiteral("presetDropdown"));
  ASSERT_TRUE(presets);
  for (int i = 0; i < presets->count(); ++i) {
    EXPECT_EQ(presets->itemData(i, Qt::ToolTipRole).toString(), presets->itemText(i));
  }
}

// The diagnostics page names the support log's folder under the report; the report's text is not changed.
TEST_F(LongTexts, DiagnosticsNamesTheSupportLogFolderUnderTheReport) {
  const QString folder = tmp_.path("ProgramData/TALVEX Terminal Bridge/logs");
  installSupportLog(std::make_shared<SupportLog>(folder, QStringLiteral("manager")));
  // Set up by hand and not through makeShell, which adds extra origins. The report checked below
  // must end with an empty list of them.
  MainShell::Options options;
  options.api.bridgeBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
  // Both addresses share one unused port, so neither service answers.
  options.api.daemonBaseUrl = options.api.bridgeBaseUrl;
  MainShell shell(nullptr, options);
  shell.resize(1180, 760);
  shell.show();
  shell.controller()->statusTimer()->stop();
  test::runTask(shell.controller()->_refreshAllStatus());
  shell.controller()->_select(4);
  settle();
  auto* line = shell.findChild<QLabel*>(QStringLiteral("supportLogFolder"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text(), "Support log folder: " + folder);
  auto* report = shell.findChild<QWidget*>(QStringLiteral("reportBox"));
  ASSERT_TRUE(report);
  // The line's top edge must be level with the box's bottom edge or below it.
  EXPECT_GE(line->mapTo(&shell, QPoint(0, 0)).y(), report->mapTo(&shell, QPoint(0, report->height())).y());
  auto* text = qobject_cast<QTextEdit*>(report);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->toPlainText().endsWith("Extra Origins: \n")) << "the report ends as it always did";
  EXPECT_FALSE(text->toPlainText().contains("Support log"));

  for (auto* area : shell.findChildren<QScrollArea*>()) {
    // The folder line sits under the report, so each area is scrolled to its end before the
    // picture is taken.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  }
  shoot(shell, QStringLiteral("diagnostics-log-folder"));

  // Without a log (a test, a tool) there is no line at all.
  installSupportLog(nullptr);
  // Leaves the page and returns to it, so that it is shown again with no log installed.
  shell.controller()->_select(0);
  shell.controller()->_select(4);
  settle();
  // findChild also returns hidden widgets, so null means that the line does not exist, not merely
  // that it is out of sight.
  EXPECT_FALSE(shell.findChild<QLabel*>(QStringLiteral("supportLogFolder")));
}

}  // namespace
