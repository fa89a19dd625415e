/*
 * Builds the page that edits the list of allowed web origins and the terminal's registration key,
 * and hosts the browser access card. An origin typed in or removed becomes a new extra list, which
 * emitChanged() hands to the controller; settingsChanged then leads through showField() to a
 * rebuild of the rows. System origins and extra ones share one list box, but only extra rows get a
 * remove button. The last two lists drawn are remembered, and a rebuild is skipped when they
 * match. The key box is filled once and afterwards only reports what is typed.
 */
#include "pages/security_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/badge.h"
#include "components/card.h"
#include "components/card_heading.h"
#include "components/divider.h"
#include "components/framed_box.h"
#include "components/icon.h"
#include "components/long_text.h"
#include "components/page_column.h"
#include "components/text_style.h"
#include "core/shell_controller.h"
#include "pages/browser_access_card.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

// One origin: system rows are locked with a "Default" badge, extra rows carry a red bin.
QWidget* originRow(const QString& origin, bool system, const std::function<void()>& onRemove, QWidget* parent) {
  const auto& theme = TalvexTheme::current();
  auto* row = new QWidget(parent);
  row->setObjectName(system ? QStringLiteral("systemOriginRow") : QStringLiteral("extraOriginRow"));
  row->setProperty("origin", origin);
  row->setAccessibleName(origin);
  row->setMinimumHeight(60);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(16, 10, 12, 10);
  h->setSpacing(14);

  auto* icon = new QLabel(row);
  icon->setObjectName(QStringLiteral("originIcon"));
  const QColor iconColor = system ? theme.success : theme.primary;
  const QString iconName = system ? QStringLiteral("lock") : QStringLiteral("public");
  icon->setProperty("iconName", iconName);
  icon->setPixmap(iconPixmap(iconName, iconColor, 20, row->devicePixelRatioF()));
  h->addWidget(icon);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = textLabel(origin, TextRole::fieldLabel, Ink::ink, row);
  title->setObjectName(QStringLiteral("originTitle"));
  // QLabel guesses the format by default and would render markup typed into an origin; plain text
  // shows the characters as they are.
  title->setTextFormat(Qt::PlainText);
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  elideLongText(title, Qt::ElideMiddle);
  auto* subtitle =
      textLabel(system ? QStringLiteral("Core Whitelisted Domain (System)") : QStringLiteral("Custom Trusted Origin"),
                TextRole::caption, Ink::muted, row);
  subtitle->setObjectName(QStringLiteral("originSubtitle"));
  texts->addWidget(title);
  texts->addWidget(subtitle);
  h->addLayout(texts, 1);

  if (system) {
    auto* badge = new Badge(TextRole::smallBadge, QSize(8, 3), row);
    badge->setText(QStringLiteral("Default"));
    badge->setObjectName(QStringLiteral("defaultBadge"));
    badge->setColors(theme.success, theme.successTint);
    h->addWidget(badge, 0, Qt::AlignVCenter);
  } else {
    auto* remove = new ActionButton(ActionButton::Kind::Icon, QStringLiteral("delete_outline"), {}, row);
    remove->setColorRole(ColorRole::failure);
    remove->setObjectName(QStringLiteral("removeOriginButton"));
    remove->setAccessibleName(QStringLiteral("Remove %1").arg(origin));
    remove->setToolTip(QStringLiteral("Remove"));
    // The row is the connection's context and the callback is copied into the connection, so both
    // end with the row.
    QObject::connect(remove, &QPushButton::clicked, row, onRemove);
    h->addWidget(remove, 0, Qt::AlignVCenter);
  }
  return row;
}

}  // namespace

QString SecurityPage::originHint() {
  // value(0) gives an empty string for an empty list, and QUrl finds no host in text without a
  // scheme, so both end in the fixed example. A first origin whose host is shop.test gives a hint
  // for branch1.shop.test.
  const QString host = QUrl(BridgeSettings::defaultAllowedOrigins().value(0)).host();
  const QString branch = host.isEmpty() ? QStringLiteral("https://branch1.example.com")
                                        : QStringLiteral("https://branch1.") + host;
  return QStringLiteral("e.g. %1 or http://localhost:3000").arg(branch);
}

// Passes no service, which makes the main constructor create its own.
SecurityPage::SecurityPage(ShellController& controller, QWidget* parent) : SecurityPage(controller, nullptr, parent) {}

SecurityPage::SecurityPage(ShellController& controller, std::shared_ptr<BrowserAccessService> browserAccess,
                           QWidget* parent)
    : QWidget(parent), controller_(controller), browserAccess_(std::move(browserAccess)) {
  setObjectName(QStringLiteral("securityPage"));
  QVBoxLayout* column = makeScrollingColumn(this);
  QWidget* content = column->parentWidget();

  QVBoxLayout* origins = nullptr;
  auto* originsCard = makeCard(&origins, content);
  originsCard->setObjectName(QStringLiteral("originsCard"));
  auto* originsHeading = new CardHeading(
      QStringLiteral("CORS & Browser Origin Guard"),
      QStringLiteral("Only whitelisted POS web domains may communicate with this printer daemon."), originsCard);
  originsHeading->setIconName(QStringLiteral("shield"));
  origins->addWidget(originsHeading);
  origins->addWidget(new Divider(originsCard));

  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(12);
  _originController = new QLineEdit(originsCard);
  _originController->setObjectName(QStringLiteral("originField"));
  _originController->setAccessibleName(QStringLiteral("Origin to allow"));
  _originController->setProperty("talvexRole", "textField");
  _originController->setPlaceholderText(originHint());
  connect(_originController, &QLineEdit::returnPressed, this, &SecurityPage::_addOrigin);
  addRow->addWidget(_originController, 1);
  addButton_ =
      new ActionButton(ActionButton::Kind::Filled, QStringLiteral("add"), QStringLiteral("Add Origin"), originsCard);
  addButton_->setObjectName(QStringLiteral("addOriginButton"));
  connect(addButton_, &QPushButton::clicked, this, &SecurityPage::_addOrigin);
  addRow->addWidget(addButton_);
  origins->addLayout(addRow);

  // The field fill in the outline, 12 pixels round; the rows sit inside its border line.
  originList_ = new FramedBox(12, &TalvexTheme::fieldFill, &TalvexTheme::outline, originsCard);
  originList_->setContentsMargins(1, 1, 1, 1);
  originList_->setObjectName(QStringLiteral("originList"));
  originList_->setAccessibleName(QStringLiteral("Allowed origins"));
  originRows_ = new QVBoxLayout(originList_);
  originRows_->setContentsMargins(0, 4, 0, 4);
  originRows_->setSpacing(0);
  origins->addWidget(originList_);
  column->addWidget(originsCard);

  QVBoxLayout* key = nullptr;
  auto* keyCard = makeCard(&key, content);
  keyCard->setObjectName(QStringLiteral("registrationKeyCard"));
  key->addWidget(new CardHeading(
      QStringLiteral("Terminal Registration Key"),
      QStringLiteral("Used to securely pair this POS hardware bridge with your TALVEX Cloud dashboard."), keyCard));
  key->addWidget(new Divider(keyCard));
  keyField_ = new QLineEdit(keyCard);
  keyField_->setObjectName(QStringLiteral("registrationKeyField"));
  keyField_->setAccessibleName(QStringLiteral("Terminal registration key"));
  keyField_->setProperty("talvexRole", "textField");
  // A secret: masked, kept out of the clipboard, predictive input and the accessibility value.
  keyField_->setEchoMode(QLineEdit::Password);
  keyField_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
  // The mouse may paste a key in, but the menu offers nothing that takes the key out.
  keyField_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(keyField_, &QLineEdit::customContextMenuRequested, keyField_, [field = keyField_](const QPoint& at) {
    // popup() below returns at once, so the menu has to live on the heap. It deletes itself on
    // close, or goes with the field if that is destroyed first.
    auto* menu = new QMenu(field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto shortcut = [](QKeySequence::StandardKey key) {
      return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction* paste = menu->addAction(QLineEdit::tr("&Paste") + shortcut(QKeySequence::Paste), field, &QLineEdit::paste);
    paste->setObjectName(QStringLiteral("edit-paste"));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    QAction* all =
        menu->addAction(QLineEdit::tr("Select All") + shortcut(QKeySequence::SelectAll), field, &QLineEdit::selectAll);
    all->setObjectName(QStringLiteral("select-all"));
    all->setEnabled(!field->text().isEmpty());
    menu->popup(field->mapToGlobal(at));
  });
  // The key takes the settings' text once; after that it follows the operator.
  keyField_->setText(controller_.settings().registrationKey);
  connect(keyField_, &QLineEdit::textEdited, this,
          [this](const QString& text) { emitChanged(controller_.settings().copyWith({.registrationKey = text})); });
  key->addWidget(keyField_);
  column->addWidget(keyCard);

  // A service passed in by the caller is kept; only a missing one is replaced. This has to happen
  // before the card is built with it.
  if (!browserAccess_) browserAccess_ = std::make_shared<BrowserAccessService>();
  browserAccessCard_ = new BrowserAccessCard(browserAccess_, content);
  column->addWidget(browserAccessCard_);
  column->addStretch(1);

  // Needs both the row layout and the browser access card, so it can run only after the cards
  // exist.
  renderAll();
  connect(&controller_, &ShellController::settingsChanged, this, &SecurityPage::showField);
}

void SecurityPage::emitChanged(const BridgeSettings& settings) { controller_._changeSettings(settings); }

void SecurityPage::_addOrigin() {
  // Blank input and an origin already in either list end the call with the box unchanged, so the
  // operator can correct the text. The comparison is exact: Shop.test and shop.test count as two
  // origins.
  const QString origin = _originController->text().trimmed();
  if (origin.isEmpty()) return;
  const BridgeSettings& s = controller_.settings();
  if (s.extraAllowedOrigins.contains(origin, Qt::CaseSensitive)) return;
  if (s.allowedOrigins.contains(origin, Qt::CaseSensitive)) return;
  QStringList extra = s.extraAllowedOrigins;
  extra.append(origin);
  QPointer<SecurityPage> guard(this);
  emitChanged(s.copyWith({.extraAllowedOrigins = extra}));
  // The box is cleared last, and only if the page survived the handlers of the change.
  if (guard) _originController->clear();
}

void SecurityPage::_removeOrigin(const QString& origin) {
  QStringList extra = controller_.settings().extraAllowedOrigins;
  // Takes out the first exact match and does nothing when there is none. The system list is not
  // touched, as only extra rows are given a remove button.
  extra.removeOne(origin);
  emitChanged(controller_.settings().copyWith({.extraAllowedOrigins = extra}));
}

void SecurityPage::renderAll() { renderOrigins(); }

// The key field is not here: it takes the settings' key once and then follows the operator.
void SecurityPage::showField(SettingsField field) {
  if (field == SettingsField::allowedOrigins || field == SettingsField::extraAllowedOrigins) renderOrigins();
}

void SecurityPage::renderOrigins() {
  const BridgeSettings& s = controller_.settings();
  rebuildOriginRows();
  // Runs even when the rows were left as they are, so the card is given its origins on each
  // render.
  browserAccessCard_->setOrigins(browserAccessOrigins(s.allowedOrigins, s.extraAllowedOrigins));
}

void SecurityPage::rebuildOriginRows() {
  const auto& s = controller_.settings();
  // The rows' inks and boxes follow a theme change by themselves; their icons are in status colours.
  if (rowsBuilt_ && s.allowedOrigins == shownSystem_ && s.extraAllowedOrigins == shownExtra_) return;
  rowsBuilt_ = true;
  shownSystem_ = s.allowedOrigins;
  shownExtra_ = s.extraAllowedOrigins;

  // A bin button may be mid-click when the shell re-renders: let its row go later.
  while (QLayoutItem* item = originRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  bool first = true;
  // The first flag is shared by both loops, so rules stand only between rows: two system origins
  // and one extra give three rows and two rules, one of them between the groups.
  const auto add = [&](const QString& origin, bool system) {
    // Shown at once, so the list is complete when the re-render returns.
    if (!first) {
      auto* rule = new Divider(originList_);
      originRows_->addWidget(rule);
      rule->show();
    }
    first = false;
    QWidget* row = originRow(
        origin, system, [this, origin] { _removeOrigin(origin); }, originList_);
    originRows_->addWidget(row);
    row->show();
  };
  for (const QString& origin : s.allowedOrigins) add(origin, true);
  for (const QString& origin : s.extraAllowedOrigins) add(origin, false);
  // With no rows the box would shrink to its margins; 48 keeps it visible. As soon as there is a
  // row the minimum goes back to 0, and the rows set the height.
  originList_->setMinimumHeight(s.allowedOrigins.isEmpty() && s.extraAllowedOrigins.isEmpty() ? 48 : 0);
}

}  // namespace talvex
