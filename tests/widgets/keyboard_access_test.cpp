// What an operator without a mouse, or with a screen reader, meets: every Tab stop of the window is a control
// a person can see and that has a name, and dropdowns are named by their label, not by their entry.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <memory>

#include "components/dropdown.h"
#include "components/labelled_field.h"
#include "shell/main_shell.h"
#include "support/http_responder.h"
#include "support/scripted_runner.h"

using namespace talvex;

namespace {

// Opens the whole shell without any service behind it. Tests select a page, let events run and
// then inspect the widgets of that page.
class KeyboardAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainShell::Options options;
    // Both base URLs point to a loopback port that nobody listens on, so the result does not
    // depend on services running on the machine.
    const QString offline = QStringLiteral("http://127.0.0.1:%1").arg(talvex::test::unusedLoopbackPort());
    options.api.bridgeBaseUrl = offline;
    options.api.daemonBaseUrl = offline;
    options.api.runner = runner_.runner();
    shell_ = std::make_unique<MainShell>(MainShell::Inputs{[] {}, false}, nullptr, options);
    shell_->resize(1180, 760);
    shell_->show();
    // A fatal failure in SetUp keeps the test body from running on a window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell_.get()));
  }

  // The widgets Tab visits in the window, in order, as QWidget::focusNextPrevChild picks them.
  std::vector<QWidget*> tabStops() const {
    std::vector<QWidget*> stops;
    QWidget* w = shell_.get();
    // The focus chain is a ring, so the walk ends on coming back to the shell. The test comes last
    // because `w` starts as the shell, and a leading test would end the loop at once.
    do {
      w = w->nextInFocusChain();
      // The chain also holds widgets of hidden pages, disabled ones and ones without Tab focus. A
      // widget with a focus proxy is skipped because its focus goes to the proxy, which has its
      // own place in the chain.
      if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(shell_.get()) && w->isEnabled() &&
          !w->focusProxy()) {
        stops.push_back(w);
      }
    } while (w != shell_.get());
    return stops;
  }

  static QString describe(QWidget* w) {
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
  }

  // Declared before the shell, so it is destroyed after it: the shell's options hold a runner
  // obtained from this object.
  talvex::test::ScriptedRunner runner_;
  std::unique_ptr<MainShell> shell_;
};

}  // namespace

TEST_F(KeyboardAccessTest, EveryTabStopOnEveryPageIsANamedControlThatShowsItsFocus) {
  for (int page = 0; page < MainShell::pageCount; ++page) {
    shell_->_select(page);
    // Lets the newly selected page be laid out before the stops are collected and their sizes
    // read.
    QApplication::processEvents();
    const auto stops = tabStops();
    ASSERT_FALSE(stops.empty()) << "page " << page;
    for (QWidget* stop : stops) {
      SCOPED_TRACE(QStringLiteral("page %1, Tab stop %2").arg(page).arg(describe(stop)).toStdString());
      // A scroll area draws nothing when it has the focus: the operator's Tab lands on nothing to see.
      EXPECT_FALSE(stop->inherits("QScrollArea")) << "a scroll area as a Tab stop";
      EXPECT_GT(stop->width(), 0);
      EXPECT_GT(stop->height(), 0);
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
      ASSERT_NE(accessible, nullptr);
      // Trimmed first, so a name of blanks counts as none.
      EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << "a Tab stop without a name";
    }
  }
}

TEST_F(KeyboardAccessTest, DropdownsAreNamedByTheirLabelAndValuedByTheirEntry) {
  int checked = 0;
  for (int page = 0; page < MainShell::pageCount; ++page) {
    shell_->_select(page);
    QApplication::processEvents();
    for (auto* dropdown : shell_->activePage()->findChildren<Dropdown*>()) {
      const QLabel* label = nullptr;
      for (auto* candidate : shell_->activePage()->findChildren<QLabel*>()) {
        // The label is found through its buddy link and not by position, the same relation that a
        // screen reader's name can come from.
        if (candidate->buddy() == dropdown) label = candidate;
      }
      SCOPED_TRACE(dropdown->objectName().toStdString());
      ASSERT_NE(label, nullptr) << "a dropdown without a label";
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dropdown);
      ASSERT_NE(accessible, nullptr);
      EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
      // Name and value must stay apart: the name is the label's text and the value is the chosen
      // entry.
      EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), label->text().toStdString());
      EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), dropdown->currentText().toStdString());
      ++checked;
    }
  }
  // Without this count the test would pass even if no dropdown were found.
  EXPECT_GE(checked, 3) << "the printer page's three dropdowns at least";
}

TEST(DropdownAccessibility, NamedByItsBuddyLabelWhenNoNameWasGivenAndOpensThroughItsAction) {
  QWidget window;
  auto* dropdown = new Dropdown;
  dropdown->setOptions({{QStringLiteral("a"), QStringLiteral("Alpha")}, {QStringLiteral("b"), QStringLiteral("Beta")}});
  // The value is the option's key; the text shown and read out is "Beta".
  dropdown->setValue(QStringLiteral("b"));
  auto* field = new LabelledField(QStringLiteral("Printer Device"), dropdown, &window);
  dropdown->setAccessibleName({});  // only the buddy relation is left
  window.resize(300, 100);
  field->resize(300, 100);
  window.show();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dropdown);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Printer Device");
  EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), "Beta");
  ASSERT_NE(accessible->actionInterface(), nullptr);
  EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  // Opens the list as assistive technology would, without mouse or key events.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(dropdown->view()->isVisible());
  // Closes the popup, a window of its own, before the test's window is destroyed.
  dropdown->hidePopup();
}
