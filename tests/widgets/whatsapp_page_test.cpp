/*
 * Drives the WhatsApp page with clicks and typed text while a local HTTP server plays its back
 * ends, then checks the labels, colours, button states and requests that result. A test usually
 * scripts the server's routes first, because opening the page already fetches a QR, then calls
 * open() or openSettled() and finds widgets by object name. Answers arrive through the Qt event
 * loop, so results are awaited with timeouts, while checks placed directly after a click see the
 * state before any answer. The server and its request log last for the whole test, whereas each
 * opening makes a new controller and page.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "components/action_button.h"
#include "components/qr_view.h"
#include "label_checks.h"
#include "page_controller.h"
#include "pages/whatsapp_page.h"
#include "services/http/bridge_api_service.h"
#include "support/http_responder.h"

using namespace talvex;
using talvex::test::HttpResponder;
using talvex::test::HttpRoute;
using talvex::test::json;
using QrContent = WhatsAppPage::QrContent;

namespace {

// Building the body through QJsonObject escapes quotes and backslashes in the text;
// qrBody("first") gives {"qr":"first"}.
QByteArray qrBody(const QString& qr) { return QJsonDocument(QJsonObject{{"qr", qr}}).toJson(QJsonDocument::Compact); }

// One flat colour in a lossless format: after decoding and scaling, a pixel in the middle must
// still be exactly red.
QString pngDataUrl() {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The format has to be named, since a buffer has no file suffix to take it from.
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// The status text is DISCONNECTED for anything not ready, online or not. The page still has to
// tell those two apart, so it must go by the flags.
WhatsAppServiceStatus status(bool online, bool ready, std::optional<QString> phone = std::nullopt) {
  WhatsAppServiceStatus s;
  s.isOnline = online;
  s.isReady = ready;
  s.status = ready ? QStringLiteral("READY") : QStringLiteral("DISCONNECTED");
  s.phone = std::move(phone);
  return s;
}

// The bridge and the daemon are both played by one responder; the page talks through the real client.
class WhatsAppPageTest : public ::testing::Test {
 protected:
  // Defaults for a quiet start: neither QR address offers a code, and sending and logging out
  // succeed. A test replaces one by routing the same path again.
  void SetUp() override {
    server.route("/whatsapp/qr", json("{}"));
    server.route("/api/qr", json("{}"));
    server.route("/api/send-test", json(R"({"success":true})"));
    server.route("/api/logout", json(R"({"success":true})"));
  }
  void TearDown() override {
    page.reset();
    // The preset answer is set on the class, not on a page, so one left unused would otherwise
    // reach the next test.
    WhatsAppPage::setNextUnpairAnswer(std::nullopt);
  }

  // A fresh controller that has just heard `s` from a probe, and the page on it.
  void open(WhatsAppServiceStatus s = status(true, false)) {
    // The old page was built on the old controller, so it has to go before that controller is
    // replaced below.
    page.reset();
    // Starts from addresses that lead nowhere and points just the bridge and the daemon at the
    // test server.
    BridgeApiConfig api = test::unreachableApi();
    api.bridgeBaseUrl = server.baseUrl();
    api.daemonBaseUrl = server.baseUrl();
    controller = test::pageController(api);
    // The status is handed in directly, without a request, and before the page exists. The page
    // therefore opens in that state, and refreshes() still counts 0 afterwards.
    controller->_applyProbe(BridgeServiceStatus(), std::move(s));
    page = std::make_unique<WhatsAppPage>(*controller);
    page->resize(920, 900);
    // isVisible() is true only when the ancestors are shown too, so the visibility checks depend
    // on this.
    page->show();
  }
  void openSettled(WhatsAppServiceStatus s = status(true, false)) {
    open(std::move(s));
    // Loading has already begun when open() returns, so this waits for the first fetch to finish,
    // whether or not it brought a code. From here qrFetches() stands at 1 if the log was empty
    // before.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoadingQr(), 10000);
  }
  // Searches the whole page and gives null when no widget has both the name and the type. The
  // pointer dies with the page, so look it up again after each opening.
  template <typename T>
  T* find(const char* name) {
    return page->findChild<T*>(name);
  }
  QString text(const char* name) { return find<QLabel>(name)->text(); }
  QColor color(const char* name) {
    auto* label = find<QLabel>(name);
    // The ink is read from the palette, which the style may still have to set, so polishing is
    // forced first.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
  }
  void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  // Requests to /api/qr are not counted here.
  int qrFetches() { return server.requestsFor("/whatsapp/qr").size(); }
  // The controller's status probes: each starts at the bridge's health.
  int refreshes() { return server.requestsFor("/health").size(); }

  // Members are destroyed in reverse order, so the page goes before the controller it uses, and
  // the server goes last.
  HttpResponder server;
  std::unique_ptr<ShellController> controller;
  std::unique_ptr<WhatsAppPage> page;
};

}  // namespace

TEST_F(WhatsAppPageTest, StatusCardShowsTheThreeStates) {
  struct Case {
    const char* name;
    WhatsAppServiceStatus status;
    QString label;
    QRgb color;
    QString icon;
    QString detail;
    bool unpair;
    bool pairing;
  };
  // The flags choose the label, colour and icon, while the phone alone chooses the detail line:
  // the third case has a number and still asks for pairing.
  const Case cases[] = {
      {"ready", status(true, true, "9607999999"), "CONNECTED & READY", 0xFF25D366, "check_circle",
       "Linked Number: 9607999999", true, false},
      {"online, not paired", status(true, false), "SCAN QR TO PAIR", 0xFFD97706, "qr_code_scanner",
       "Port 3100 · Headless Chrome", false, true},
      {"online with a phone", status(true, false, "9601234567"), "SCAN QR TO PAIR", 0xFFD97706, "qr_code_scanner",
       "Linked Number: 9601234567", false, true},
      {"unreachable", status(false, false), "DAEMON DISCONNECTED", 0xFFDC2626, "cancel", "Port 3100 · Headless Chrome",
       false, true},
  };
  openSettled();
  for (const auto& c : cases) {
    // Passing the bridge status back unchanged means that only the WhatsApp part differs from one
    // case to the next. The same page goes through all cases, so widgets hidden in one must
    // reappear in another.
    controller->_applyProbe(controller->bridgeStatus(), c.status);
    EXPECT_EQ(text("stateLabel"), c.label) << c.name;
    EXPECT_EQ(color("stateLabel"), QColor::fromRgba(c.color)) << c.name;
    EXPECT_EQ(find<QLabel>("stateIcon")->property("iconName").toString(), c.icon) << c.name;
    EXPECT_EQ(text("stateDetail"), c.detail) << c.name;
    EXPECT_EQ(find<QWidget>("unpairButton")->isVisible(), c.unpair) << c.name;
    EXPECT_EQ(find<QWidget>("pairingCard")->isVisible(), c.pairing) << c.name;
    EXPECT_TRUE(find<QWidget>("testCard")->isVisible()) << c.name;
  }
  // A new status fetches no QR.
  EXPECT_EQ(qrFetches(), 1);
}

TEST_F(WhatsAppPageTest, PairingBoxShowsWhatTheQrTextIs) {
  const QString plain = QStringLiteral("2@Xk9q,ABCdef==,pairing-ref-1");
  struct Case {
    const char* name;
    QString qr;
    QrContent content;
  };
  // The two broken image payloads fail at different stages, one in its base64 and one as an image.
  // Both must end at the placeholder and not be drawn as a code.
  const Case cases[] = {
      {"plain text", plain, QrContent::Code},
      {"image payload", pngDataUrl(), QrContent::Image},
      {"image payload that is not base64", QStringLiteral("data:image/png;base64,@@@not base64@@@"),
       QrContent::Placeholder},
      {"base64 that is not an image", QStringLiteral("data:image/png;base64,aGVsbG8gd29ybGQ="), QrContent::Placeholder},
      {"empty", QString(), QrContent::Placeholder},
  };
  for (const auto& c : cases) {
    // Both addresses give the same body, so the result does not depend on which of them supplies
    // the code.
    server.route("/whatsapp/qr", json(qrBody(c.qr)));
    server.route("/api/qr", json(qrBody(c.qr)));
    openSettled();
    EXPECT_EQ(page->qrContent(), c.content) << c.name;
    if (c.content == QrContent::Code) {
      auto* view = find<QrView>("qrView");
      EXPECT_TRUE(view->isVisible());
      EXPECT_EQ(view->text(), c.qr);
      EXPECT_EQ(view->accessibleName(), "qr code");
    }
    if (c.content == QrContent::Image) {
      auto* image = find<QLabel>("qrImage");
      EXPECT_TRUE(image->isVisible());
      EXPECT_EQ(image->size(), QSize(200, 200));
      // The 64 pixel picture must be scaled up to the label. Device-independent size is used
      // because a pixmap on a high-density screen holds more real pixels than 200.
      EXPECT_EQ(image->pixmap().deviceIndependentSize().toSize(), QSize(200, 200));
      EXPECT_EQ(image->pixmap().toImage().pixelColor(100, 100), QColor(Qt::red));
    }
    if (c.content == QrContent::Placeholder) {
      EXPECT_TRUE(find<QWidget>("qrPlaceholder")->isVisible()) << c.name;
      EXPECT_EQ(text("qrWaiting"), "Waiting for QR...");
    }
  }
  // No QR anywhere: the placeholder.
  server.route("/whatsapp/qr", json("{}", 404));
  server.route("/api/qr", json("{}", 503));
  openSettled();
  EXPECT_EQ(page->qrContent(), QrContent::Placeholder);
  // The page is new, so no code from an earlier case could be left in it.
  EXPECT_FALSE(page->qrCode().has_value());
}

TEST_F(WhatsAppPageTest, SpinnerAndDisabledRefreshWhileFetching) {
  // The last argument holds the answer back, here for 400 ms, which leaves time to observe the
  // loading state.
  server.route("/whatsapp/qr", json(qrBody("first"), 200, 400));
  open();
  EXPECT_EQ(page->qrContent(), QrContent::Spinner);
  EXPECT_FALSE(find<QPushButton>("refreshQrButton")->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(page->qrContent(), QrContent::Code, 10000);
  EXPECT_TRUE(find<QPushButton>("refreshQrButton")->isEnabled());

  // The old QR stays meanwhile; "Refresh QR Code" replaces it.
  server.route("/whatsapp/qr", json(qrBody("second"), 200, 300));
  click("refreshQrButton");
  EXPECT_EQ(page->qrContent(), QrContent::Spinner);
  // qrContent() tells what the box shows and qrCode() what is stored: the spinner covers the box
  // while the old code is kept until the new one arrives.
  EXPECT_EQ(page->qrCode(), "first");
  QTRY_COMPARE_WITH_TIMEOUT(page->qrCode(), std::optional<QString>("second"), 10000);
  EXPECT_EQ(find<QrView>("qrView")->text(), "second");
}

TEST_F(WhatsAppPageTest, RefreshStatusAsksTheShellAndFetchesTheQr) {
  openSettled();
  click("refreshStatusButton");
  QTRY_COMPARE_WITH_TIMEOUT(refreshes(), 1, 10000);
  // One fetch from opening the page plus one from the click.
  QTRY_COMPARE_WITH_TIMEOUT(qrFetches(), 2, 10000);
  EXPECT_EQ(find<QWidget>("refreshStatusButton")->toolTip(), "Refresh Status");
}

TEST_F(WhatsAppPageTest, TestMessageSendsTheTrimmedNumber) {
  struct Case {
    const char* name;
    std::optional<QString> typed;  // nullopt: the untouched field
    QString sent;
  };
  // Only the ends are trimmed: the space inside "+960 7999999" is sent as typed. The markup case
  // matters for the notice, which repeats the number.
  const Case cases[] = {
      {"untouched", std::nullopt, "+960"},
      {"spaces around", QStringLiteral("   +960 7999999 \t"), "+960 7999999"},
      {"markup", QStringLiteral("<b>+960</b><img src=x>"), "<b>+960</b><img src=x>"},
  };
  for (const auto& c : cases) {
    // The log outlives the page, so it is emptied for each case; otherwise the second case would
    // find two sends.
    server.clearRequests();
    openSettled();
    auto* field = find<QLineEdit>("phoneField");
    EXPECT_EQ(field->text(), "+960");
    if (c.typed) field->setText(*c.typed);
    click("sendTestButton");
    QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>("testResult")->isVisible(), 10000);
    const auto sent = server.requestsFor("/api/send-test");
    // An assertion, not an expectation, because sent[0] is read next and must exist.
    ASSERT_EQ(sent.size(), 1) << c.name;
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("phone").toString(), c.sent) << c.name;
    EXPECT_EQ(text("testResult"), QStringLiteral("✅ WhatsApp test dispatch initiated successfully to %1!").arg(c.sent));
    EXPECT_EQ(color("testResult"), QColor(0x16A34A));
    EXPECT_TRUE(talvex::test::rendersLiterally(find<QLabel>("testResult"))) << c.name;
  }
}

TEST_F(WhatsAppPageTest, BlankPhoneDoesNothing) {
  openSettled();
  find<QLineEdit>("phoneField")->setText("    ");
  click("sendTestButton");
  // Nothing should happen, so there is no event to wait for; the pause gives a wrongly sent
  // request time to reach the server.
  QTest::qWait(100);
  EXPECT_TRUE(server.requestsFor("/api/send-test").isEmpty());
  EXPECT_FALSE(find<QLabel>("testResult")->isVisible());
  EXPECT_TRUE(find<QPushButton>("sendTestButton")->isEnabled());
}

TEST_F(WhatsAppPageTest, SendingShowsProgressThenTheFailureNotice) {
  server.route("/api/send-test", json(R"({"error":"not ready"})", 500, 300));
  openSettled();
  click("sendTestButton");
  auto* send = find<ActionButton>("sendTestButton");
  // Read before the event loop runs again, so the delayed answer cannot have ended the sending
  // state yet.
  EXPECT_FALSE(send->isEnabled());
  EXPECT_EQ(send->shownText(), "Sending...");
  EXPECT_TRUE(send->showsSpinner());
  QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>("testResult")->isVisible(), 10000);
  EXPECT_EQ(text("testResult"),
            "❌ Failed to send WhatsApp message. Verify the daemon is ready and the phone number is valid.");
  EXPECT_EQ(color("testResult"), QColor(0xDC2626));
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(send->shownText(), "Send Test PDF");
}

TEST_F(WhatsAppPageTest, ConfirmedUnpairLogsOutRefreshesAndFetchesTheQr) {
  openSettled(status(true, true, "9607999999"));
  // Answers in place of the dialog. Without it the click would open the real one and not return
  // until somebody closed it.
  WhatsAppPage::setNextUnpairAnswer(true);
  click("unpairButton");
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsFor("/api/logout").size(), 1, 10000);
  // Opening made no status probe, so this one comes from the unpairing; the QR count of 2 includes
  // the fetch made on opening.
  QTRY_COMPARE_WITH_TIMEOUT(refreshes(), 1, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(qrFetches(), 2, 10000);
  EXPECT_EQ(server.requestsFor("/api/logout")[0].method, "POST");
}

// Whatever the logout's outcome, the page asks the shell to refresh and fetches a fresh QR.
TEST_F(WhatsAppPageTest, UnpairRefreshesAndFetchesTheQrWhateverTheLogoutAnswers) {
  struct Row {
    const char* name;
    HttpRoute logout;
  };
  const Row rows[] = {
      {"refused", json(R"({"success":false})", 500)},
      {"connection dropped", {.closeAfterBytes = 0}},
      {"accepted", json(R"({"success":true})")},
  };
  for (const Row& row : rows) {
    server.route("/api/logout", row.logout);
    server.clearRequests();
    openSettled(status(true, true, "9607999999"));
    // The log was emptied before the page opened, so this holds that opening's fetch and the
    // unpairing must add exactly one.
    const int fetchesBefore = qrFetches();
    WhatsAppPage::setNextUnpairAnswer(true);
    click("unpairButton");
    // Both counts must match at the same moment. A failure prints the row and lets the remaining
    // rows run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes() == 1 && qrFetches() == fetchesBefore + 1; }, 15000))
        << row.name << ": refreshes " << refreshes() << ", QR fetches " << qrFetches() - fetchesBefore;
    EXPECT_FALSE(server.requestsFor("/api/logout").isEmpty()) << row.name;  // Qt resends once on a dropped one
  }
}

TEST_F(WhatsAppPageTest, CancelOrClosingTheDialogCallsNothing) {
  // Answer the real dialog the way a person would: each way but "Logout" means no.
  const std::function<void(QDialog*)> answers[] = {
      [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("unpairCancelButton"), Qt::LeftButton); },
      [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
      [](QDialog* d) { d->close(); },
  };
  openSettled(status(true, true, "9607999999"));
  for (const auto& answer : answers) {
    QString title, body;
    // Queued before the click because the click blocks inside the dialog. The timer then fires in
    // the dialog's own event loop, while title and body are still in scope.
    QTimer::singleShot(0, [&] {
      auto* dialog = page->findChild<QDialog*>("unpairDialog");
      ASSERT_NE(dialog, nullptr);
      title = dialog->findChild<QLabel*>("unpairTitle")->text();
      body = dialog->findChild<QLabel*>("unpairText")->text();
      answer(dialog);
    });
    click("unpairButton");  // returns once the dialog has closed
    EXPECT_EQ(title, "Unpair WhatsApp?");
    EXPECT_EQ(body,
              "This will log out the active WhatsApp session. You will need to scan the QR code again to reconnect.");
  }
  QTest::qWait(100);
  EXPECT_TRUE(server.requestsFor("/api/logout").isEmpty());
  EXPECT_EQ(refreshes(), 0);
  // Just the fetch from opening the page, after three dialogs that were turned down.
  EXPECT_EQ(qrFetches(), 1);

  // The preset refusal has to behave like the three real ways of saying no.
  WhatsAppPage::setNextUnpairAnswer(false);
  click("unpairButton");
  QTest::qWait(100);
  EXPECT_TRUE(server.requestsFor("/api/logout").isEmpty());
}

TEST_F(WhatsAppPageTest, AnswersArrivingAfterThePageIsGoneAreDropped) {
  server.route("/whatsapp/qr", json(qrBody("late"), 200, 300));
  server.route("/api/send-test", json("{}", 200, 300));
  // Not openSettled(): the QR answer must still be on its way when the page is destroyed, along
  // with the answer to the test message.
  open();
  click("sendTestButton");
  page.reset();
  // The request still reaches the server after its page has gone, so there really is an answer to
  // drop.
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsFor("/api/send-test").size(), 1, 10000);
  QTest::qWait(600);  // both answers arrive and find no page
  // There is no value left to check; getting here without a crash is the result.
  SUCCEED();
}

TEST_F(WhatsAppPageTest, InstructionStepsAndHint) {
  openSettled();
  QStringList steps;
  // The list is compared as a whole, so the order of the steps counts as well as their wording.
  for (auto* label : page->findChildren<QLabel*>("stepText")) steps << label->text();
  EXPECT_EQ(steps, (QStringList{"Open WhatsApp on your store phone.", "Tap Settings → Linked Devices → Link a Device.",
                                "Point your camera at the QR code on the left."}));
  EXPECT_EQ(find<QLineEdit>("phoneField")->placeholderText(), "Enter international phone number, e.g. +960 7999999");
}

TEST_F(WhatsAppPageTest, OverlappingFetchesEachStoreTheirAnswerAndTheLastDecides) {
  server.route("/whatsapp/qr", json(qrBody("slow"), 200, 800));
  open();
  // The first request must have reached the server before the route changes, or it would be
  // answered with "fast" too.
  QTRY_COMPARE_WITH_TIMEOUT(qrFetches(), 1, 10000);
  server.route("/whatsapp/qr", json(qrBody("fast")));
  click("refreshStatusButton");  // a second fetch while the first still runs
  QTRY_COMPARE_WITH_TIMEOUT(page->qrCode(), std::optional<QString>("fast"), 10000);
  EXPECT_FALSE(page->isLoadingQr());  // the first completion ends the spinner
  EXPECT_EQ(page->qrContent(), QrContent::Code);
  // Arrival order decides, not request order: "slow" was asked for first but comes in after about
  // 800 ms and replaces "fast".
  QTRY_COMPARE_WITH_TIMEOUT(page->qrCode(), std::optional<QString>("slow"), 10000);
  EXPECT_EQ(find<QrView>("qrView")->text(), "slow");
}

TEST_F(WhatsAppPageTest, LeavingThePageWhileTheDialogIsOpenCallsNothing) {
  openSettled(status(true, true, "9607999999"));
  QTimer::singleShot(0, [this] { page.reset(); });  // the shell switches pages under the open dialog
  QTest::mouseClick(find<QPushButton>("unpairButton"), Qt::LeftButton);
  // The click returned although nobody answered the dialog, and the page was destroyed while it
  // was open. Code running after the dialog must therefore not touch the page.
  EXPECT_EQ(page, nullptr);
  QTest::qWait(100);
  EXPECT_TRUE(server.requestsFor("/api/logout").isEmpty());
  EXPECT_EQ(refreshes(), 0);
}
