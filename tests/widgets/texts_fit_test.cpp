// At the window's default size every entry of every dropdown reads whole, and no page writes a Qt warning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QStyleOptionComboBox>
#include <QTest>

#include "components/dropdown.h"
#include "shell/main_shell.h"
#include "support/http_responder.h"
#include "support/scripted_runner.h"
#include "support/settings_sandbox.h"
#include "theme/assets.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using namespace talvex;

namespace {

// Every Qt message of the run, as the operator's console would show it.
QStringList* messages = nullptr;
// A Qt message handler is a plain function and can capture nothing, so the list and the handler it
// replaces are reached through these globals.
QtMessageHandler previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Debug and info messages are left out of the list, but everything is still passed on to the
  // earlier handler.
  if (messages && type != QtDebugMsg && type != QtInfoMsg) messages->append(text);
  if (previous) previous(type, context, text);
}

class TextsFit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The application's fonts, as the entry registers them: the widths depend on them.
    const QDir fonts(assetPath(QStringLiteral("fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}))
      QFontDatabase::addApplicationFont(fonts.filePath(file));
    TalvexStyle::setTheme(false);
  }
  void TearDown() override { TalvexStyle::setTheme(false); }

  // Builds a shown shell with both services unreachable and the fixture's runner and settings, so
  // its content does not depend on the machine. The caller owns it and must drop it before the
  // fixture ends.
  std::unique_ptr<MainShell> window(const QSize& size) {
    MainShell::Options o;
    const QString offline = QStringLiteral("http://127.0.0.1:%1").arg(test::unusedLoopbackPort());
    o.api.bridgeBaseUrl = offline;
    o.api.daemonBaseUrl = offline;
    o.api.runner = runner_.runner();
    o.api.settingsEnvironment = root_.environment();
    auto shell = std::make_unique<MainShell>(nullptr, std::move(o));
    shell->resize(size);
    shell->show();
    // EXPECT, because ASSERT returns without a value and would not compile in a function that
    // returns a pointer.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    shell->controller()->statusTimer()->stop();
    return shell;
  }

  test::SettingsSandbox root_;
  test::ScriptedRunner runner_;
};

TEST_F(TextsFit, EveryDropdownEntryReadsWholeAtTheDefaultSize) {
  for (const bool dark : {false, true}) {
    TalvexStyle::setTheme(dark);
    auto shell = window({1180, 760});
    // Counts the comparisons, so that a run which finds no dropdowns cannot pass.
    int checked = 0;
    for (int page = 0; page < shellPages().size(); ++page) {
      shell->controller()->_select(page);
      // Lets the page change and its layout take effect before widths are measured.
      QApplication::processEvents();
      for (Dropdown* dropdown : shell->activePage()->findChildren<Dropdown*>()) {
        QStyleOptionComboBox option;
        option.initFrom(dropdown);
        // initFrom fills in only what all widgets share, such as the rectangle and font metrics;
        // the combo box's own fields must be set by hand.
        option.editable = dropdown->isEditable();
        const QRect field =
            dropdown->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, dropdown);
        for (const auto& entry : dropdown->options()) {
          // Printer names come from Windows and may be of any length; the product's own entries must fit.
          if (dropdown->objectName() == QLatin1String("printerDropdown")) continue;
          SCOPED_TRACE(
              QStringLiteral("page %1, %2: \"%3\"").arg(page).arg(dropdown->objectName(), entry.label).toStdString());
          // Text and field are both measured in pixels, and an entry exactly as wide as the field
          // still fits.
          EXPECT_LE(dropdown->fontMetrics().horizontalAdvance(entry.label), field.width())
              << "the field is " << field.width() << " px wide";
          ++checked;
        }
      }
    }
    EXPECT_GE(checked, 10) << "the driver, paper and discount entries at least";
  }
}

TEST_F(TextsFit, NoPageWritesAQtWarning) {
  QStringList seen;
  messages = &seen;
  previous = qInstallMessageHandler(collect);
  for (const bool dark : {false, true}) {
    TalvexStyle::setTheme(dark);
    auto shell = window({1180, 760});
    for (int page = 0; page < shellPages().size(); ++page) {
      shell->controller()->_select(page);
      // Runs the event loop briefly, so that warnings from layout and painting arrive while the
      // handler is installed.
      QTest::qWait(20);
    }
    // The smaller size is tried on the last page only, as that is the one still selected.
    shell->resize(980, 650);
    QTest::qWait(20);
  }
  // Each shell is destroyed inside the loop, so warnings from its destruction are collected as
  // well. The handler and the pointer are reset before the list they refer to goes out of scope.
  qInstallMessageHandler(previous);
  messages = nullptr;
  // The offscreen platform's own notes are not the application's.
  seen.removeIf([](const QString& m) { return m.contains("propagateSizeHints") || m.startsWith("QStandardPaths"); });
  EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
}

}  // namespace
