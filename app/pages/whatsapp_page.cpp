/*
 * Builds the page as three cards in a scrolling column and drives them from two sources: the
 * controller's daemon status and the page's own fields for the QR code and the test message. The
 * render methods copy that state into the widgets and send no requests. The coroutines change the
 * fields, render, await the API client and render again with the outcome. Each holds a guard on
 * the page across its await, because the page can be destroyed before the answer arrives. The
 * widgets must all be built before the first render, which uses their pointers unchecked.
 */
#include "pages/whatsapp_page.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/card.h"
#include "components/card_heading.h"
#include "components/divider.h"
#include "components/framed_box.h"
#include "components/icon.h"
#include "components/inline_notice.h"
#include "components/instruction_step.h"
#include "components/long_text.h"
#include "components/page_column.h"
#include "components/qr_view.h"
#include "components/spinner.h"
#include "components/text_style.h"
#include "core/shell_controller.h"
#include "pages/unpair_dialog.h"
#include "services/http/bridge_api_service.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

// Shared by all pages in the process and used up by one askUnpair() call. While it is empty, the
// real dialog is shown.
std::optional<bool> nextUnpairAnswer;

}  // namespace

void WhatsAppPage::setNextUnpairAnswer(std::optional<bool> answer) { nextUnpairAnswer = answer; }

WhatsAppPage::WhatsAppPage(ShellController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), api_(controller.apiService()) {
  setObjectName(QStringLiteral("whatsAppPage"));
  QVBoxLayout* column = makeScrollingColumn(this);
  QWidget* content = column->parentWidget();
  column->addWidget(buildStatusCard(content));
  column->addWidget(buildPairingCard(content));
  column->addWidget(buildTestCard(content));
  column->addStretch(1);

  // Must follow the three builders, which set the widget pointers used here. The status signal is
  // connected only afterwards, so renderStatus() cannot run on a half-built page.
  renderAll();
  connect(&controller_, &ShellController::whatsAppStatusChanged, this, &WhatsAppPage::renderStatus);
  // The task starts at once and keeps running after its handle is dropped. It runs up to its first
  // await inside this call, so with a client present the page opens on the spinner.
  _fetchQr();
}

// Does not wait for the refresh: the handle is dropped at the end of the statement, and the page
// redraws when the controller emits whatsAppStatusChanged.
void WhatsAppPage::refreshStatus() { auto task = controller_._refreshAllStatus(); }

// The daemon's state, the refresh and the unpair button.
QWidget* WhatsAppPage::buildStatusCard(QWidget* content) {
  QVBoxLayout* status = nullptr;
  auto* statusCard = makeCard(&status, content);
  statusCard->setObjectName(QStringLiteral("statusCard"));
  auto* heading = new CardHeading(QStringLiteral("WhatsApp Automation Daemon"),
                                  QStringLiteral("Headless Chrome service automatically converts invoices "
                                                 "to PDF and delivers them directly to customers."),
                                  statusCard);
  heading->setIconName(QStringLiteral("chat"));
  heading->setIconColor(TalvexTheme::current().whatsApp);
  auto* refreshStatus = new ActionButton(ActionButton::Kind::Icon, QStringLiteral("refresh"), {}, statusCard);
  refreshStatus->setObjectName(QStringLiteral("refreshStatusButton"));
  refreshStatus->setToolTip(QStringLiteral("Refresh Status"));
  refreshStatus->setAccessibleName(QStringLiteral("Refresh Status"));
  // The local button has the same name as the method and hides it, so the call inside needs the
  // explicit this->.
  connect(refreshStatus, &QPushButton::clicked, this, [this] {
    this->refreshStatus();
    _fetchQr();
  });
  heading->addTrailing(refreshStatus);
  status->addWidget(heading);
  status->addWidget(new Divider(statusCard));

  auto* stateRow = new QHBoxLayout;
  stateRow->setSpacing(14);
  // A wash of the state's colour in the outline, 12 pixels round.
  stateBox_ = new FramedBox(12, QColor(Qt::transparent), &TalvexTheme::outline, statusCard);
  stateBox_->setObjectName(QStringLiteral("stateBox"));
  auto* box = new QHBoxLayout(stateBox_);
  box->setContentsMargins(16, 14, 16, 14);
  box->setSpacing(14);
  stateIcon_ = new QLabel(stateBox_);
  stateIcon_->setObjectName(QStringLiteral("stateIcon"));
  stateIcon_->setFixedSize(28, 28);
  box->addWidget(stateIcon_, 0, Qt::AlignVCenter);
  auto* stateTexts = new QVBoxLayout;
  stateTexts->setSpacing(3);
  stateLabel_ = textLabel({}, TextRole::emphasis, stateBox_);
  stateLabel_->setObjectName(QStringLiteral("stateLabel"));
  stateDetail_ = textLabel({}, TextRole::subtitle, stateBox_);
  stateDetail_->setObjectName(QStringLiteral("stateDetail"));
  // The detail line can contain a phone number received at run time; plain text keeps any
  // markup-like characters in it literal.
  stateDetail_->setTextFormat(Qt::PlainText);
  elideLongText(stateDetail_);
  stateTexts->addWidget(stateLabel_);
  stateTexts->addWidget(stateDetail_);
  box->addLayout(stateTexts, 1);
  stateRow->addWidget(stateBox_, 1);
  unpairButton_ = new ActionButton(ActionButton::Kind::CompactOutlined, QStringLiteral("logout"),
                                   QStringLiteral("Unpair WhatsApp"), statusCard);
  unpairButton_->setColorRole(ColorRole::failure);
  unpairButton_->setObjectName(QStringLiteral("unpairButton"));
  unpairButton_->setMinimumHeight(42);
  connect(unpairButton_, &QPushButton::clicked, this, [this] { _handleLogout(); });
  stateRow->addWidget(unpairButton_, 0, Qt::AlignVCenter);
  status->addLayout(stateRow);
  return statusCard;
}

// The pairing QR code beside the steps to scan it; hidden once the daemon is paired.
QWidget* WhatsAppPage::buildPairingCard(QWidget* content) {
  // Kept as a member because renderStatus() shows or hides the whole card, including the QR box
  // and its refresh button.
  pairingCard_ = new Card(content);
  pairingCard_->setObjectName(QStringLiteral("pairingCard"));
  auto* pairing = new QHBoxLayout(pairingCard_);
  pairing->setContentsMargins(24, 24, 24, 24);
  pairing->setSpacing(28);
  pairing->addWidget(buildQrBox(pairingCard_), 0, Qt::AlignTop);

  auto* steps = new QVBoxLayout;
  steps->setSpacing(6);
  auto* scanTitle =
      textLabel(QStringLiteral("Scan with WhatsApp to Pair"), TextRole::cardTitle, Ink::ink, pairingCard_);
  steps->addWidget(scanTitle);
  steps->addSpacing(6);
  const std::pair<const char*, const char*> instructions[] = {
      {"1", "Open WhatsApp on your store phone."},
      {"2", "Tap Settings → Linked Devices → Link a Device."},
      {"3", "Point your camera at the QR code on the left."},
  };
  // The texts are narrow strings with arrows outside ASCII, so they are decoded explicitly as
  // UTF-8.
  for (const auto& [number, text] : instructions) {
    auto* step = new InstructionStep(QString::fromUtf8(number), QString::fromUtf8(text),
                                     TalvexTheme::current().whatsApp, pairingCard_);
    setTextColor(step->text(), Ink::ink);
    steps->addWidget(step);
  }
  steps->addSpacing(12);
  refreshQrButton_ = new ActionButton(ActionButton::Kind::Filled, QStringLiteral("refresh"),
                                      QStringLiteral("Refresh QR Code"), pairingCard_);
  refreshQrButton_->setColorRole(ColorRole::whatsApp);
  refreshQrButton_->setObjectName(QStringLiteral("refreshQrButton"));
  connect(refreshQrButton_, &QPushButton::clicked, this, [this] { _fetchQr(); });
  steps->addWidget(refreshQrButton_, 0, Qt::AlignLeft);
  steps->addStretch(1);
  pairing->addLayout(steps, 1);
  return pairingCard_;
}

// The 220 x 220 box: the spinner, the code's image, the code drawn from its text, or the placeholder.
QWidget* WhatsAppPage::buildQrBox(QWidget* card) {
  // White in both themes, so a phone can read the code.
  qrBox_ = new FramedBox(16, Qt::white, &TalvexTheme::outline, card);
  // With margins of 10 on each side, 220 leaves 200 x 200 for the content, which is the size of
  // the image label and of the scaled code.
  qrBox_->setFixedSize(220, 220);
  qrBox_->setObjectName(QStringLiteral("qrBox"));
  qrStack_ = new QStackedLayout(qrBox_);
  qrStack_->setContentsMargins(10, 10, 10, 10);
  // Wraps a widget in a page of the stack that centres it, since the stack would otherwise stretch
  // the widget to the full area. The holder's layout also becomes the way the widget gets its
  // parent, which is why these widgets are created without one. renderQrBox() relies on the holder
  // being the direct parent.
  auto centred = [&](QWidget* w) {
    auto* holder = new QWidget(qrBox_);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(w, 0, Qt::AlignCenter);
    qrStack_->addWidget(holder);
    return holder;
  };
  qrSpinner_ = new Spinner(36, TalvexTheme::current().whatsApp);
  qrSpinner_->setObjectName(QStringLiteral("qrSpinner"));
  centred(qrSpinner_);
  qrImage_ = new QLabel;
  qrImage_->setObjectName(QStringLiteral("qrImage"));
  qrImage_->setAccessibleName(QStringLiteral("qr code"));
  qrImage_->setFixedSize(200, 200);
  qrImage_->setAlignment(Qt::AlignCenter);
  centred(qrImage_);
  qrView_ = new QrView;
  qrView_->setObjectName(QStringLiteral("qrView"));
  centred(qrView_);
  qrPlaceholder_ = new QWidget;
  qrPlaceholder_->setObjectName(QStringLiteral("qrPlaceholder"));
  {
    auto* l = new QVBoxLayout(qrPlaceholder_);
    l->setSpacing(8);
    const QColor grey = TalvexTheme::current().placeholder;
    auto* icon = new QLabel(qrPlaceholder_);
    icon->setPixmap(iconPixmap(QStringLiteral("qr_code_2"), grey, 48, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* waiting = textLabel(QStringLiteral("Waiting for QR..."), TextRole::subtitle, qrPlaceholder_);
    waiting->setObjectName(QStringLiteral("qrWaiting"));
    waiting->setAlignment(Qt::AlignCenter);
    setTextColor(waiting, Ink::placeholder);
    l->addWidget(icon, 0, Qt::AlignCenter);
    l->addWidget(waiting, 0, Qt::AlignCenter);
  }
  centred(qrPlaceholder_);
  return qrBox_;
}

// A test message to a phone number.
QWidget* WhatsAppPage::buildTestCard(QWidget* content) {
  QVBoxLayout* test = nullptr;
  auto* testCard = makeCard(&test, content, 14);
  testCard->setObjectName(QStringLiteral("testCard"));
  test->addWidget(new CardHeading(
      QStringLiteral("Dispatch Test WhatsApp Receipt"),
      QStringLiteral("Send a sample digital receipt to any customer phone number to verify deliverability."),
      testCard));
  test->addWidget(new Divider(testCard));
  auto* sendRow = new QHBoxLayout;
  sendRow->setSpacing(12);
  _phoneController = new QLineEdit(QStringLiteral("+960"), testCard);
  _phoneController->setObjectName(QStringLiteral("phoneField"));
  _phoneController->setAccessibleName(QStringLiteral("Test phone number"));
  _phoneController->setProperty("talvexRole", "textField");
  _phoneController->setPlaceholderText(QStringLiteral("Enter international phone number, e.g. +960 7999999"));
  // A hint for on-screen keyboards; it does not filter what is typed or pasted.
  _phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  sendRow->addWidget(_phoneController, 1);
  sendButton_ =
      new ActionButton(ActionButton::Kind::Filled, QStringLiteral("send"), QStringLiteral("Send Test PDF"), testCard);
  sendButton_->setBusyLabel(QStringLiteral("Sending..."));
  sendButton_->setColorRole(ColorRole::whatsApp);
  sendButton_->setObjectName(QStringLiteral("sendTestButton"));
  connect(sendButton_, &QPushButton::clicked, this, [this] { _sendTestMessage(); });
  sendRow->addWidget(sendButton_);
  test->addLayout(sendRow);
  testNotice_ = new InlineNotice(testCard);
  testNotice_->setObjectName(QStringLiteral("testResult"));
  test->addWidget(testNotice_);
  return testCard;
}

// Sets the loading flag and renders before the await, so the spinner shows while the request runs.
// Without a client the answer stays empty and the box falls back to the placeholder.
QCoro::Task<> WhatsAppPage::_fetchQr() {
  _isLoadingQr = true;
  renderQr();
  std::optional<QString> answer;
  if (QPointer<BridgeApiService> api = api_) {
    // Once the await returns, the page may be gone; the guard lives in the coroutine frame, so it
    // can be checked before any member is touched.
    QPointer<WhatsAppPage> guard(this);
    answer = co_await api->getWhatsAppQr();
    if (!guard) co_return;
  }
  // Replaces the previous code even when the fetch brought nothing, so an old code does not stay
  // on screen after a failed refresh.
  _qrCode = std::move(answer);
  _isLoadingQr = false;
  renderQr();
}

// Copies the trimmed number before the await, so the result names the number that was sent even if
// the field is edited meanwhile. Blank text ends the call before any state changes.
QCoro::Task<> WhatsAppPage::_sendTestMessage() {
  const QString phone = _phoneController->text().trimmed();
  if (phone.isEmpty()) co_return;
  _isSending = true;
  // Clears the earlier result, so it is not taken for the outcome of the message now being sent.
  _testResult.reset();
  renderTest();
  // Stays false when there is no client, which then reports the same failure as a refused request.
  bool ok = false;
  if (QPointer<BridgeApiService> api = api_) {
    QPointer<WhatsAppPage> guard(this);
    ok = co_await api->sendTestWhatsApp(phone);
    if (!guard) co_return;
  }
  _isSending = false;
  _testResult = ok ? QStringLiteral("✅ WhatsApp test dispatch initiated successfully to %1!").arg(phone)
                   : QStringLiteral(
                         "❌ Failed to send WhatsApp message. Verify the daemon is ready and the phone "
                         "number is valid.");
  renderTest();
}

// Returns true only for a confirmed logout. exec() runs a nested event loop, so the page itself
// can be destroyed before this returns; callers need their own guard before using members
// afterwards.
bool WhatsAppPage::askUnpair() {
  if (nextUnpairAnswer) {
    const bool answer = *nextUnpairAnswer;
    nextUnpairAnswer.reset();
    return answer;
  }
  // On the heap: if the page goes while the dialog is open, the page takes the dialog with it.
  QPointer<UnpairDialog> dialog = new UnpairDialog(this);
  // Only "Logout" accepts; "Cancel", Escape and closing the window all reject.
  const bool accepted = dialog->exec() == QDialog::Accepted;
  // A null pointer means the dialog was destroyed with its parent page during exec(), so this
  // counts as a refusal and no member is touched.
  if (!dialog) return false;
  // The page is the dialog's parent and would otherwise keep every closed dialog until its own
  // end.
  delete dialog;
  return accepted;
}

// The guard is taken before the question rather than before the await, because askUnpair() can
// already outlive the page.
QCoro::Task<> WhatsAppPage::_handleLogout() {
  QPointer<WhatsAppPage> guard(this);
  const bool confirmed = askUnpair();
  if (!guard || !confirmed) co_return;
  if (QPointer<BridgeApiService> api = api_) {
    // The result is not used: whether or not the logout succeeded, the status and the QR code are
    // fetched again below and show the state that is reported.
    co_await api->logoutWhatsApp();
    if (!guard) co_return;
  }
  refreshStatus();
  _fetchQr();
}

void WhatsAppPage::renderAll() {
  renderStatus();
  renderQr();
  renderTest();
}

// Ready is tested before online, so a ready daemon shows as connected whatever isOnline says.
// Online but not ready asks for a scan, and neither shows as disconnected.
void WhatsAppPage::renderStatus() {
  const auto& theme = TalvexTheme::current();

  const auto& s = controller_.whatsAppStatus();
  QString icon, label;
  ColorRole state = ColorRole::failure;
  if (s.isReady) {
    icon = QStringLiteral("check_circle"), label = QStringLiteral("CONNECTED & READY"), state = ColorRole::whatsApp;
  } else if (s.isOnline) {
    icon = QStringLiteral("qr_code_scanner"), label = QStringLiteral("SCAN QR TO PAIR"), state = ColorRole::warning;
  } else {
    icon = QStringLiteral("cancel"), label = QStringLiteral("DAEMON DISCONNECTED"), state = ColorRole::failure;
  }
  const QColor stateColor = theme.color(state);
  stateIcon_->setPixmap(iconPixmap(icon, stateColor, 28, devicePixelRatioF()));
  // A pixmap does not tell which icon it was made from, so the name is kept beside it as a
  // property.
  stateIcon_->setProperty("iconName", icon);
  stateLabel_->setText(label);
  setTextColor(stateLabel_, inkOf(state));
  stateDetail_->setText(s.phone ? QStringLiteral("Linked Number: ") + *s.phone
                                : QStringLiteral("Port 3100 · Headless Chrome"));
  setTextColor(stateDetail_, Ink::muted);
  stateBox_->setFill(TalvexStyle::translucent(stateColor, 0.06));
  // The button and the pairing card below use opposite conditions: a ready daemon can be unpaired,
  // any other state offers the code, and the two are not offered together.
  unpairButton_->setVisible(s.isReady);

  pairingCard_->setVisible(!s.isReady);
}

void WhatsAppPage::renderQr() {
  renderQrBox();
  // Follows the same flag as the spinner, so the button is available again as soon as the loading
  // state ends.
  refreshQrButton_->setAvailable(!_isLoadingQr);
}

void WhatsAppPage::renderTest() {
  sendButton_->setBusy(_isSending);
  testNotice_->setNotice(_testResult);
}

// Chooses the content in a fixed order: loading wins over any code held, then a data:image text is
// decoded, then other non-empty text is drawn as a code. A missing or empty code leaves the
// placeholder.
void WhatsAppPage::renderQrBox() {
  const QString qr = _qrCode.value_or(QString());
  QrContent content = QrContent::Placeholder;
  if (_isLoadingQr) {
    content = QrContent::Spinner;
  } else if (qr.startsWith(QLatin1String("data:image"))) {
    // Decodes only when the text differs from the last one. The text is remembered before
    // decoding, so a payload that failed is not tried again at each render; its null pixmap leads
    // to the placeholder.
    if (qr != decodedFor_) {
      decodedFor_ = qr;
      decoded_ = QPixmap();
      // Takes what follows the last comma: in "data:image/png;base64,QUJD" the comma is at index
      // 21, so mid(22) gives "QUJD". Without a comma, lastIndexOf gives -1 and the whole text is
      // taken; its colon is not Base64, so the strict decoding rejects it.
      const QByteArray base64 = qr.mid(qr.lastIndexOf(QLatin1Char(',')) + 1).toLatin1();
      const auto bytes = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
      QImage image;
      if (bytes && image.loadFromData(*bytes)) {
        const qreal dpr = devicePixelRatioF();
        // Scales to device pixels to stay sharp: at a ratio of 1.5 a square image becomes 300 x
        // 300, and setting the ratio on the pixmap makes it take up 200 x 200 in the layout.
        decoded_ =
            QPixmap::fromImage(image.scaled(QSize(200, 200) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        decoded_.setDevicePixelRatio(dpr);
      }
    }
    // A payload that is not Base64 or not an image shows the placeholder.
    if (!decoded_.isNull()) {
      content = QrContent::Image;
      qrImage_->setPixmap(decoded_);
    }
  } else if (!qr.isEmpty()) {
    content = QrContent::Code;
    qrView_->setText(qr);
  }
  qrContent_ = content;
  // The casts give the branches the common type QWidget*, as the conditional operator cannot find
  // one between unrelated widget classes.
  QWidget* shown = content == QrContent::Spinner ? qrSpinner_
                   : content == QrContent::Image ? static_cast<QWidget*>(qrImage_)
                   : content == QrContent::Code  ? static_cast<QWidget*>(qrView_)
                                                 : qrPlaceholder_;
  // The stack's pages are the centring holders, not the widgets themselves, so the parent is what
  // must be made current.
  qrStack_->setCurrentWidget(shown->parentWidget());
}

}  // namespace talvex
