// The security page's "Browser access" card over an in-memory registry: each origin's state per browser, the
// malformed entries, and "Allow" / "Remove" through a stand-in for the elevated step.
#include "pages/browser_access_card.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "components/inline_notice.h"
#include "page_controller.h"
#include "pages/security_page.h"
#include "screenshot_test.h"
#include "support/fake_policy_store.h"

using namespace talvex;
using talvex::test::FakePolicyStore;

namespace {

const QString kLoopback = QString::fromLatin1(browser_policy::loopbackAllowed);

// The elevated talvexctl, in process: the same step, on the same fake registry.
Elevator fakeElevation(std::shared_ptr<FakePolicyStore> store, ElevatedOutcome answer, int* launches) {
  // A QCoro task starts at once and this body awaits nothing, so the captures are read before the
  // call returns. The launches pointer must outlive the service that holds this function.
  return [store, answer, launches](ElevatedCommand command) -> QCoro::Task<ElevatedResult> {
    // Counted before the answer is looked at, so a declined prompt is a launch too.
    ++*launches;
    if (answer != ElevatedOutcome::finished) co_return ElevatedResult{.outcome = answer};
    const auto request = parseElevatedBrowserAccessArguments(command.arguments.mid(1));
    // Arguments that do not parse still count as a finished step, but with exit code 87 and the
    // store untouched.
    co_return ElevatedResult{.outcome = ElevatedOutcome::finished,
                             .exitCode = request ? runElevatedBrowserAccess(*request, *store) : 87};
  };
}

class BrowserAccessCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<FakePolicyStore>();
    // Edge gets a version below the 146 that the card's note asks for, so its rows stay at "ask"
    // even when an origin is listed.
    store->install(Browser::chrome).install(Browser::edge, QStringLiteral("145.0.3800.70"));
    // The shop's admin blocked the maker's main site in Chrome.
    store->put(Browser::chrome, QStringLiteral("LocalNetworkAccessBlockedForUrls"), "1",
               QStringLiteral("https://norvane.cloud"));
  }
  // Builds the service, the controller and the page over the current store. A test that wants
  // other registry content must change the store before this call, because the card reads it while
  // opening.
  void open(ElevatedOutcome answer = ElevatedOutcome::finished) {
    auto service = std::make_shared<BrowserAccessService>(BrowserAccessSystem{
        .store = store, .elevator = fakeElevation(store, answer, &launches), .talvexctl = "talvexctl.exe"});
    // The four origins cover the different cases: two plain ones, one with a trailing slash that
    // the card lists as malformed, and a localhost one that counts as local.
    controller = talvex::test::pageController(
        talvex::test::unreachableApi(),
        BridgeSettings(BridgeSettingsInit{
            .allowedOrigins = QStringList{"https://pos.norvane.cloud", "https://norvane.cloud"},
            .extraAllowedOrigins = QStringList{"https://pos.example.com/", "http://localhost:3000"}}));
    page = std::make_unique<SecurityPage>(*controller, service);
    page->resize(920, 1300);
    page->show();
  }
  BrowserAccessCard* card() { return page->findChild<BrowserAccessCard*>("browserAccessCard"); }
  // "browser|origin" -> state key, of the rows shown.
  QMap<QString, QString> states() {
    QMap<QString, QString> out;
    for (auto* row : card()->findChildren<QWidget*>("browserAccessRow")) {
      // isHidden() is true just for a widget hidden itself, while isVisible() would also depend on
      // its parents being shown.
      if (row->isHidden()) continue;
      out[row->property("browser").toString() + '|' + row->property("origin").toString()] =
          row->property("state").toString();
    }
    return out;
  }
  QStringList texts(const char* name) {
    QStringList out;
    for (auto* l : card()->findChildren<QLabel*>(name)) {
      if (!l->isHidden()) out << l->text();
    }
    return out;
  }
  void click(const char* button) {
    auto* b = card()->findChild<QPushButton*>(button);
    // A disabled button would ignore the click, and the test would then fail later in a less
    // obvious place. ASSERT leaves only this helper, so the calling test still runs on.
    ASSERT_TRUE(b && b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  InlineNotice* notice() { return card()->findChild<InlineNotice*>("browserAccessNotice"); }

  std::shared_ptr<FakePolicyStore> store;
  // Members are destroyed in reverse order, so the page goes before the controller it was built
  // on. Keep this order when adding fields.
  std::unique_ptr<talvex::ShellController> controller;
  std::unique_ptr<SecurityPage> page;
  int launches = 0;
};

}  // namespace

TEST_F(BrowserAccessCardTest, ShowsEachOriginPerBrowserAndTheMalformedOnesOnce) {
  open();
  ASSERT_NE(card(), nullptr);
  // Three well-formed origins times two browsers give six rows. The block from SetUp applies to
  // Chrome alone, so the same origin is "blocked" there and "ask" in Edge.
  const QMap<QString, QString> expected{
      {"Google Chrome|https://pos.norvane.cloud", "ask"}, {"Google Chrome|https://norvane.cloud", "blocked"},
      {"Google Chrome|http://localhost:3000", "local"},   {"Microsoft Edge|https://pos.norvane.cloud", "ask"},
      {"Microsoft Edge|https://norvane.cloud", "ask"},    {"Microsoft Edge|http://localhost:3000", "local"},
  };
  EXPECT_EQ(states(), expected);
  auto malformed = card()->findChildren<QWidget*>("malformedOriginRow");
  // Rows may stay in the widget tree while hidden, so they are dropped before counting. One row is
  // left although two browsers are installed.
  malformed.removeIf([](QWidget* w) { return w->isHidden(); });
  ASSERT_EQ(malformed.size(), 1);
  EXPECT_EQ(malformed[0]->property("origin").toString(), QStringLiteral("https://pos.example.com/"));
  EXPECT_TRUE(texts("browserNote")
                  .join('\n')
                  .contains(QLatin1String("Microsoft Edge 145.0.3800.70 needs an update to version 146")));
  // The page still accepts the malformed origin as it was typed: the card only tells.
  EXPECT_EQ(page->findChildren<QWidget*>("extraOriginRow").size(), 2);
}

TEST_F(BrowserAccessCardTest, AllowAddsTheMissingOriginsAndTheCardReadsThemBack) {
  // An entry the card did not add, in place before the page opens. It must survive both Allow and
  // Remove.
  store->put(Browser::edge, kLoopback, "1", QStringLiteral("https://office.example.org"));
  open();
  click("allowBrowserAccessButton");
  // The elevated step is reported through the event loop, so the test waits for the notice instead
  // of checking it right after the click.
  QTRY_VERIFY_WITH_TIMEOUT(notice()->isVisible(), 5000);
  EXPECT_EQ(launches, 1);
  EXPECT_TRUE(notice()->text().startsWith(QStringLiteral("✅"))) << notice()->text().toStdString();
  const auto s = states();
  EXPECT_EQ(s["Google Chrome|https://pos.norvane.cloud"], "allowed");
  EXPECT_EQ(s["Google Chrome|https://norvane.cloud"], "blocked");   // never overridden
  EXPECT_EQ(s["Microsoft Edge|https://pos.norvane.cloud"], "ask");  // listed, but Edge 145 does not read the list yet
  // Name "1" is taken, so the new entries get "2" and "3". The local and the malformed origin are
  // not written.
  const QList<std::pair<QString, QString>> edge{
      {"1", "https://office.example.org"}, {"2", "https://pos.norvane.cloud"}, {"3", "https://norvane.cloud"}};
  EXPECT_EQ(store->machineValues(Browser::edge, kLoopback), edge);
  // Chrome gets one entry, since its other origin is blocked by policy.
  const QList<std::pair<QString, QString>> chrome{{"1", "https://pos.norvane.cloud"}};
  EXPECT_EQ(store->machineValues(Browser::chrome, kLoopback), chrome);

  click("removeBrowserAccessButton");
  // The notice from Allow is still visible, so waiting for visibility would succeed at once; the
  // launch count and the new text mark the second step.
  QTRY_COMPARE_WITH_TIMEOUT(launches, 2, 5000);
  // Three are the two entries added for Edge and the one for Chrome; the office entry is not
  // counted.
  QTRY_VERIFY_WITH_TIMEOUT(notice()->text().contains(QLatin1String("Removed 3")), 5000);
  const QList<std::pair<QString, QString>> left{{"1", "https://office.example.org"}};
  EXPECT_EQ(store->machineValues(Browser::edge, kLoopback), left);
  EXPECT_EQ(states()["Google Chrome|https://pos.norvane.cloud"], "ask");
}

// A declined prompt, and a step that did not answer in time (it may still complete: never "stopped").
TEST_F(BrowserAccessCardTest, APromptWithoutAnEndChangesNothingAndSaysSo) {
  const std::pair<ElevatedOutcome, QString> rows[] = {
      {ElevatedOutcome::declined, QStringLiteral("The consent prompt was declined; nothing was changed.")},
      {ElevatedOutcome::noAnswer,
       QStringLiteral("The administrator step did not answer within 120 seconds and may still complete; check again "
                      "to see what it did.")},
  };
  for (const auto& [answer, message] : rows) {
    // Each outcome gets a new service and page over the same store. The fake answers at once, so
    // the 120 seconds appear just in the message.
    open(answer);
    click("allowBrowserAccessButton");
    QTRY_VERIFY_WITH_TIMEOUT(notice()->isVisible(), 5000);
    EXPECT_EQ(notice()->text(), message);
    // What SetUp put into the store is not recorded as a write, so an empty list means the click
    // changed nothing.
    EXPECT_TRUE(store->writes.isEmpty());
    EXPECT_EQ(states()["Google Chrome|https://pos.norvane.cloud"], "ask");
    EXPECT_TRUE(card()->findChild<QPushButton*>("allowBrowserAccessButton")->isEnabled());
  }
}

TEST_F(BrowserAccessCardTest, NoBrowserInstalledSaysSoAndOffersNoChange) {
  // Replaces the store from SetUp before opening, which removes the installed browsers as well as
  // the blocking policy.
  store = std::make_shared<FakePolicyStore>();
  open();
  EXPECT_TRUE(states().isEmpty());
  EXPECT_EQ(texts("noBrowserNote"), QStringList{"Neither Google Chrome nor Microsoft Edge is installed on this till."});
  EXPECT_FALSE(card()->findChild<QPushButton*>("allowBrowserAccessButton")->isEnabled());
  EXPECT_FALSE(card()->findChild<QPushButton*>("removeBrowserAccessButton")->isEnabled());
}

TEST_F(BrowserAccessCardTest, AnOriginAddedOnThePageIsReadAtOnceAndAPollDoesNotRereadTheRegistry) {
  open();
  // The baseline is taken after opening, so reads made while the page was built do not count.
  const int reads = store->reads;
  controller->_applyProbe(talvex::BridgeServiceStatus::online("2.4.1", "POS", 9),
                          talvex::WhatsAppServiceStatus::offline());
  controller->_changeSettings(controller->settings().copyWith({.registrationKey = QStringLiteral("other")}));
  page->renderAll();
  EXPECT_EQ(store->reads, reads);  // the same origins: a poll, another field or a whole re-render reads nothing
  // Replaces the whole extra list, so the malformed origin and localhost go away as the new one
  // arrives. The changed set costs exactly one more read, not one per browser.
  controller->_changeSettings(
      controller->settings().copyWith({.extraAllowedOrigins = QStringList{"https://branch1.example.com"}}));
  EXPECT_EQ(store->reads, reads + 1);
  EXPECT_EQ(states()["Google Chrome|https://branch1.example.com"], "ask");
  // Accepts a row that was hidden as well as one that is gone; the loop passes when it finds none.
  for (auto* row : card()->findChildren<QWidget*>("malformedOriginRow")) EXPECT_TRUE(row->isHidden());
}

// The card for review: one origin allowed, one blocked, one malformed; both themes.
class BrowserAccessScreenshots : public talvex::test::ScreenshotTest {};

TEST_F(BrowserAccessScreenshots, AllowedBlockedMalformed) {
  for (bool dark : {false, true}) {
    applyTheme(dark);
    auto store = std::make_shared<FakePolicyStore>();
    // Both browsers list the same origin below, but only Chrome is recent enough to use the list,
    // so the picture shows an allowed row next to Edge's update note.
    store->install(Browser::chrome, QStringLiteral("146.0.7680.31"))
        .install(Browser::edge, QStringLiteral("145.0.3800.70"));
    store->put(Browser::chrome, kLoopback, "1", QStringLiteral("https://pos.norvane.cloud"));
    store->put(Browser::edge, kLoopback, "1", QStringLiteral("https://pos.norvane.cloud"));
    store->put(Browser::chrome, QStringLiteral("LocalNetworkAccessBlockedForUrls"), "1",
               QStringLiteral("https://norvane.cloud"));
    auto service =
        std::make_shared<BrowserAccessService>(BrowserAccessSystem{.store = store, .elevator = {}, .talvexctl = "x"});
    QWidget host;
    // Without it the bare host would not paint the palette's background behind the card.
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(28, 24, 28, 28);
    auto* card = new BrowserAccessCard(service, &host);
    layout->addWidget(card);
    layout->addStretch(1);
    // The origins go straight to the card, so no page or controller is needed here.
    card->setOrigins({"https://pos.norvane.cloud", "https://norvane.cloud", "https://pos.example.com/"});
    host.resize(920, 600);
    host.show();
    // Runs the event loop briefly so that pending layout and paint events are handled before the
    // picture is saved.
    QTest::qWait(50);
    save(host, QStringLiteral("security-browser-access"), dark);
  }
}
