#include "shell/main_shell.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "services/async/detached_task.h"
#include "shell/chrome/header_bar.h"
#include "shell/chrome/sidebar.h"
#include "shell/page_table.h"
#include "shell/replace_settings_dialog.h"
#include "shell/settings_history_dialog.h"
#include "shell/shell_notice.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
using detached::start;
}  // namespace

MainShell::MainShell(QWidget* parent, Options options) : QWidget(parent) {
  setObjectName(QStringLiteral("mainShell"));
  setAttribute(Qt::WA_StyledBackground, false);
  controller_ = new ShellController(std::move(options), this);
  ShellController* c = controller_;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new Sidebar(shellPages().navEntries(), this);
  row->addWidget(sidebar_);
  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  header_ = new HeaderBar(this);
  column_->addWidget(header_);
  row->addLayout(column_, 1);
  notice_ = new ShellNotice(this);

  // The sidebar: navigation, the pills and the WhatsApp dot, the refresh icon.
  connect(sidebar_, &Sidebar::selected, c, &ShellController::_select);
  connect(sidebar_, &Sidebar::refreshRequested, c, [c] { start(c->_refreshAllStatus()); });
  connect(c, &ShellController::selectedIndexChanged, sidebar_, &Sidebar::setSelectedIndex);
  connect(c, &ShellController::bridgeStatusChanged, sidebar_, &Sidebar::setBridgeStatus);
  connect(c, &ShellController::whatsAppStatusChanged, sidebar_, &Sidebar::setWhatsAppStatus);

  // The header: the service commands by the bridge's state and the busy flag, Save by the saving flag.
  connect(header_, &HeaderBar::startRequested, c, [c] { start(c->_handleStart()); });
  connect(header_, &HeaderBar::stopRequested, c, [c] { start(c->_handleStop()); });
  connect(header_, &HeaderBar::restartRequested, c, [c] { start(c->_handleRestart()); });
  connect(header_, &HeaderBar::saveRequested, c, [c] { start(c->_handleSave()); });
  connect(header_, &HeaderBar::themeToggleRequested, this, &MainShell::themeToggleRequested);
  connect(header_, &HeaderBar::historyRequested, this, &MainShell::showSettingsHistory);
  // Ctrl+S saves as "Save Settings" does; the controller drops it while a save runs.
  auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
  saveShortcut->setObjectName(QStringLiteral("saveShortcut"));
  saveShortcut->setContext(Qt::WindowShortcut);
  connect(saveShortcut, &QShortcut::activated, c, [c] { start(c->_handleSave()); });
  // Replacing a file that holds other settings asks first; Undo follows a save that did.
  c->setReplaceQuestion([this](const SaveReplacement& replaced) { return ReplaceSettingsDialog::ask(replaced, this); });
  connect(c, &ShellController::saveUndoOffered, this,
          [this, c] { notice_->offerAction(QStringLiteral("Undo"), [c] { c->_undoSave(); }); });
  connect(c, &ShellController::bridgeOnlineChanged, header_, &HeaderBar::setBridgeOnline);
  connect(c, &ShellController::isServiceBusyChanged, header_, &HeaderBar::setServiceBusy);
  connect(c, &ShellController::isSavingChanged, header_, &HeaderBar::setSaving);

  // The page and the header's texts follow the selection; the notice tells how an action ended.
  connect(c, &ShellController::selectedIndexChanged, this, &MainShell::showPage);
  connect(c, &ShellController::actionFinished, this, &MainShell::showActionResult);

  showPage(c->selectedIndex());
  c->startRefreshing();
}

MainShell::~MainShell() {
  // Pages borrow the controller's client: they go before it does.
  delete page_;
}

void MainShell::showPage(int index) {
  const PageTable::Page& entry = shellPages().at(index);
  if (&entry == shown_ && page_) return;  // another index for the page on screen
  shown_ = &entry;
  header_->setPage(entry.title, entry.subtitle);
  // Another page: the old one and its own state go, the new one starts from the controller's values.
  delete page_;
  page_ = entry.build(*controller_, this);
  column_->addWidget(page_, 1);
  notice_->raise();
}

void MainShell::showActionResult(const QString& message, bool success) {
  const auto& t = TalvexTheme::current();
  notice_->showNotice(message, success ? t.success : t.failure);
}

void MainShell::showSettingsHistory() {
  SettingsHistoryDialog dialog(*controller_, this);
  dialog.exec();
}

void MainShell::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TalvexTheme::current().scaffold); }

}  // namespace talvex
