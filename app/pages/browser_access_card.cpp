/*
 * Shows, for each browser in the service's report, whether the page's origins may reach this
 * device, and runs the change that adds or removes policy entries. setOrigins and refresh obtain a
 * report from the service, and rebuild turns it into rows after throwing the old ones away. A
 * button press runs _handleChange, which marks the card busy, awaits the service and then checks
 * again, so the rows come from a fresh check and not from the change's outcome. The report and the
 * busy flag together decide which buttons can be pressed, which is why rebuild ends in setBusy.
 */
#include "pages/browser_access_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/card_heading.h"
#include "components/divider.h"
#include "components/icon.h"
#include "components/inline_notice.h"
#include "components/long_text.h"
#include "components/text_style.h"

namespace talvex {

namespace {

struct StateLook {
  QString icon;
  Ink ink;
  ColorRole role;
};

// allowed and onThisDevice share the success colours and differ only in icon. The switch has no
// default label, so a compiler that checks enum switches can point out a state added later; the
// return below it serves a value that none of the cases names.
StateLook lookOf(AccessState state) {
  switch (state) {
    case AccessState::allowed: return {QStringLiteral("check_circle"), Ink::success, ColorRole::success};
    case AccessState::blocked: return {QStringLiteral("block"), Ink::failure, ColorRole::failure};
    case AccessState::willAsk: return {QStringLiteral("help_outline"), Ink::warning, ColorRole::warning};
    case AccessState::onThisDevice: return {QStringLiteral("computer"), Ink::success, ColorRole::success};
  }
  return {QStringLiteral("help_outline"), Ink::muted, ColorRole::warning};
}

// Colour and pixel ratio are taken once, when the label is made, so a change of theme or screen
// shows only after the rows are built again.
QLabel* iconLabel(const QString& name, ColorRole role, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setProperty("iconName", name);
  icon->setPixmap(iconPixmap(name, TalvexTheme::current().color(role), 18, parent->devicePixelRatioF()));
  icon->setAlignment(Qt::AlignTop);
  return icon;
}

// One line: an icon, a title with its state in colour, and the detail under it.
QWidget* entryRow(const QString& objectName, const QString& icon, ColorRole role, const QString& title,
                  const QString& state, Ink stateInk, const QString& detail, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(objectName);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(4, 2, 4, 2);
  h->setSpacing(10);
  h->addWidget(iconLabel(icon, role, row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  auto* titleLabel = textLabel(title, TextRole::fieldLabel, Ink::ink, row);
  titleLabel->setObjectName(QStringLiteral("entryTitle"));
  // Origins are settings text. QLabel's default format would render text that looks like markup as
  // rich text, so plain text is forced here and on the detail.
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Eliding in the middle keeps both the start and the end of a long origin in view.
  elideLongText(titleLabel, Qt::ElideMiddle);
  line->addWidget(titleLabel, 1);
  auto* stateLabel = textLabel(state, TextRole::notice, stateInk, row);
  stateLabel->setObjectName(QStringLiteral("entryState"));
  line->addWidget(stateLabel, 0, Qt::AlignRight);
  texts->addLayout(line);
  auto* detailLabel = textLabel(detail, TextRole::caption, Ink::muted, row);
  detailLabel->setObjectName(QStringLiteral("entryDetail"));
  detailLabel->setTextFormat(Qt::PlainText);
  detailLabel->setWordWrap(true);
  texts->addWidget(detailLabel);
  h->addLayout(texts, 1);
  // Title and state are joined into one name for screen readers, since on screen they are two
  // separate labels.
  row->setAccessibleName(title + QStringLiteral(": ") + state);
  return row;
}

QLabel* noteLabel(const QString& text, Ink ink, QWidget* parent, const QString& objectName) {
  auto* label = textLabel(text, TextRole::subtitle, ink, parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Builds only the fixed frame. No policy is read here: the body stays empty until the first
// setOrigins or refresh.
BrowserAccessCard::BrowserAccessCard(std::shared_ptr<BrowserAccessService> service, QWidget* parent)
    : Card(parent), service_(std::move(service)) {
  setObjectName(QStringLiteral("browserAccessCard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 24);
  layout->setSpacing(18);
  auto* heading = new CardHeading(
      QStringLiteral("Browser access"),
      QStringLiteral("Chrome and Edge ask staff before a web page may reach this till. A machine policy "
                     "lets the shop's origins through without asking."),
      this);
  heading->setIconName(QStringLiteral("travel_explore"));
  recheckButton_ = new ActionButton(ActionButton::Kind::Icon, QStringLiteral("refresh"), {}, heading);
  recheckButton_->setObjectName(QStringLiteral("recheckBrowserAccessButton"));
  recheckButton_->setAccessibleName(QStringLiteral("Check the browser policies again"));
  recheckButton_->setToolTip(QStringLiteral("Check again"));
  connect(recheckButton_, &QPushButton::clicked, this, &BrowserAccessCard::refresh);
  heading->addTrailing(recheckButton_);
  layout->addWidget(heading);
  layout->addWidget(new Divider(this));

  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("browserAccessBody"));
  bodyRows_ = new QVBoxLayout(body_);
  bodyRows_->setContentsMargins(0, 0, 0, 0);
  bodyRows_->setSpacing(8);
  layout->addWidget(body_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  allowButton_ = new ActionButton(ActionButton::Kind::Filled, QStringLiteral("verified_user"),
                                  QStringLiteral("Allow in Chrome and Edge"), this);
  allowButton_->setBusyLabel(QStringLiteral("Waiting for Windows…"));
  allowButton_->setObjectName(QStringLiteral("allowBrowserAccessButton"));
  removeButton_ = new ActionButton(ActionButton::Kind::Outlined, QStringLiteral("remove_moderator"),
                                   QStringLiteral("Remove our entries"), this);
  removeButton_->setObjectName(QStringLiteral("removeBrowserAccessButton"));
  // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs to its end
  // without its task object.
  connect(allowButton_, &QPushButton::clicked, this, [this] { _handleChange(BrowserAccessChange::allow); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { _handleChange(BrowserAccessChange::remove); });
  actions->addWidget(allowButton_);
  actions->addWidget(removeButton_);
  actions->addStretch(1);
  layout->addLayout(actions);
  notice_ = new InlineNotice(this);
  notice_->setObjectName(QStringLiteral("browserAccessNotice"));
  layout->addWidget(notice_);
}

// shown_ lets the first call through even when the given list is empty and so equals the initial
// origins_. Without it such a card would never get its first report.
void BrowserAccessCard::setOrigins(const QStringList& origins) {
  if (shown_ && origins == origins_) return;
  origins_ = origins;
  refresh();
}

// The check returns its report directly, so it runs to completion on the calling thread before the
// rows are replaced.
void BrowserAccessCard::refresh() {
  shown_ = true;
  report_ = service_->check(origins_);
  rebuild();
}

// Allowing and removing need at least one browser in the report, while checking again does not, so
// the card can still be refreshed when none was found. During a change the allow button shows the
// busy state itself and the other two are made unavailable.
void BrowserAccessCard::setBusy(bool busy) {
  busy_ = busy;
  const bool any = !report_.browsers.isEmpty();
  allowButton_->setAvailable(any);
  allowButton_->setBusy(busy);
  removeButton_->setAvailable(any && !busy);
  recheckButton_->setAvailable(!busy);
}

QCoro::Task<> BrowserAccessCard::_handleChange(BrowserAccessChange change) {
  // Covers both actions: while one change is awaited, a further allow or remove ends here without
  // touching the notice.
  if (busy_) co_return;
  QPointer<BrowserAccessCard> guard(this);
  setBusy(true);
  notice_->setNotice(std::nullopt);
  const auto service = service_;  // lives on if the page goes meanwhile
  const BrowserAccessOutcome outcome = co_await service->apply(change, origins_);
  // The card may have been destroyed during the wait. The guard lives in the coroutine's frame, so
  // it can be tested without touching a member.
  if (!guard) co_return;
  // The new report must be in place before setBusy(false), which sets the buttons from it. It is
  // made for origins_ as they are now, which setOrigins may have changed during the wait.
  refresh();
  setBusy(false);
  notice_->setNotice(outcome.message);
}

void BrowserAccessCard::rebuild() {
  // takeAt hands over the layout item but not its widget, so both are disposed of. The widget is
  // deleted later by the event loop; hiding it first keeps old rows from showing among the new
  // ones until then.
  while (QLayoutItem* item = bodyRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const auto add = [this](QWidget* w) {
    bodyRows_->addWidget(w);
    // A child created after its parent is already on screen starts hidden, so each new row is
    // shown explicitly.
    w->show();
  };
  if (report_.browsers.isEmpty()) {
    add(noteLabel(QStringLiteral("Neither Google Chrome nor Microsoft Edge is installed on this till."), Ink::muted,
                  body_, QStringLiteral("noBrowserNote")));
  }
  for (const auto& b : report_.browsers) {
    QString title = browserName(b.policies.browser);
    if (b.policies.version) title += QLatin1Char(' ') + b.policies.version->toString();
    auto* heading = textLabel(title, TextRole::itemTitle, Ink::ink, body_);
    heading->setObjectName(QStringLiteral("browserHeading"));
    heading->setProperty("browser", browserName(b.policies.browser));
    add(heading);
    for (const auto& o : b.origins) {
      const StateLook look = lookOf(o.state);
      QWidget* row = entryRow(QStringLiteral("browserAccessRow"), look.icon, look.role, o.origin, describeAccess(o),
                              look.ink, o.detail, body_);
      // The properties hold the row's browser, origin and state as plain values, readable without
      // parsing the displayed texts.
      row->setProperty("browser", browserName(b.policies.browser));
      row->setProperty("origin", o.origin);
      row->setProperty("state", accessStateKey(o.state));
      add(row);
    }
    for (const auto& n : b.notes) add(noteLabel(n, Ink::warning, body_, QStringLiteral("browserNote")));
  }
  if (!report_.malformed.isEmpty()) {
    add(new Divider(body_));
    add(textLabel(QStringLiteral("Never matched by the bridge or a browser"), TextRole::itemTitle, Ink::ink, body_));
    for (const auto& m : report_.malformed) {
      // The reason is made into a sentence: "has a path" becomes "Has a path."
      QWidget* row = entryRow(QStringLiteral("malformedOriginRow"), QStringLiteral("error_outline"), ColorRole::failure,
                              m.origin, QStringLiteral("Never matched"), Ink::failure,
                              m.reason.left(1).toUpper() + m.reason.mid(1) + QLatin1Char('.'), body_);
      row->setProperty("origin", m.origin);
      add(row);
    }
  }
  if (!report_.oddValues.isEmpty()) {
    add(new Divider(body_));
    add(textLabel(QStringLiteral("Policy values left alone"), TextRole::itemTitle, Ink::ink, body_));
    for (const auto& v : report_.oddValues) add(noteLabel(v, Ink::muted, body_, QStringLiteral("oddPolicyValue")));
  }
  // Applies the new report to the buttons while keeping the current busy state, so a rebuild in
  // the middle of a change does not release them.
  setBusy(busy_);
}

}  // namespace talvex
