#include "shell/settings_history_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/text_style.h"
#include "core/shell_controller.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

std::optional<QByteArray> readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

// What differs between a kept file and the saved one, for the list and the detail pane.
std::optional<QStringList> differencesFromSaved(const QString& keptPath, const QString& settingsPath,
                                                QString* problem) {
  const auto kept = readAll(keptPath);
  if (!kept) return *problem = QStringLiteral("This kept file cannot be read."), std::nullopt;
  const auto saved = readAll(settingsPath);
  if (!saved) return *problem = QStringLiteral("There is no saved settings file to compare with."), std::nullopt;
  QString which;
  auto lines = settingsDocumentDifferences(*kept, *saved, &which);
  if (!lines) {
    *problem = which == QLatin1String("kept") ? QStringLiteral("This kept file is not a settings document.")
                                              : QStringLiteral("The saved file is not a settings document.");
  }
  return lines;
}

}  // namespace

SettingsHistoryDialog::SettingsHistoryDialog(ShellController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setObjectName(QStringLiteral("settingsHistoryDialog"));
  setWindowTitle(QStringLiteral("Saved Settings History"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(12);
  auto* title = textLabel(QStringLiteral("Saved Settings History"), TextRole::dialogTitle, this);
  setTextColor(title, Ink::ink);
  column->addWidget(title);
  auto* intro = textLabel(QStringLiteral("Each save that replaces different settings keeps the file it replaces; "
                                         "the last ten are kept. Choose one to see how it differs from the saved "
                                         "file."),
                          TextRole::body, this);
  intro->setWordWrap(true);
  setTextColor(intro, Ink::muted);
  column->addWidget(intro);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("historyList"));
  list_->setAccessibleName(QStringLiteral("Kept settings files"));
  list_->setMinimumWidth(260);
  row->addWidget(list_, 2);
  differences_ = textLabel(QString(), TextRole::body, this);
  differences_->setObjectName(QStringLiteral("historyDifferences"));
  differences_->setTextFormat(Qt::PlainText);
  differences_->setWordWrap(true);
  differences_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  differences_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  differences_->setContentsMargins(10, 8, 10, 8);
  setTextColor(differences_, Ink::ink);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(differences_);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setMinimumSize(380, 260);
  row->addWidget(scroll, 3);
  column->addLayout(row, 1);

  result_ = textLabel(QString(), TextRole::notice, this);
  result_->setObjectName(QStringLiteral("historyResult"));
  result_->setTextFormat(Qt::PlainText);
  result_->setWordWrap(true);
  result_->hide();
  column->addWidget(result_);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("historyCloseButton"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setProperty(TalvexStyle::roleProperty, "text");
  close->setAutoDefault(false);
  restore_ = new ActionButton(ActionButton::Kind::Filled, QStringLiteral("restore"), QStringLiteral("Restore"), this);
  restore_->setObjectName(QStringLiteral("historyRestoreButton"));
  restore_->setAccessibleName(QStringLiteral("Restore"));
  restore_->setAutoDefault(false);
  actions->addWidget(close);
  actions->addWidget(restore_);
  column->addLayout(actions);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(restore_, &QPushButton::clicked, this, &SettingsHistoryDialog::restoreChosen);
  connect(list_, &QListWidget::currentRowChanged, this, &SettingsHistoryDialog::showDifferences);
  reload();
}

void SettingsHistoryDialog::reload() {
  settingsPath_.clear();
  generations_.clear();
  for (const QString& path : controller_.apiService()->settingsFileCandidates()) {
    auto generations = settingsGenerations(path);
    if (generations.empty()) continue;
    settingsPath_ = path;
    generations_ = std::move(generations);
    break;
  }
  list_->clear();
  for (const SettingsGeneration& g : generations_) {
    QString problem;
    const auto lines = differencesFromSaved(g.path, settingsPath_, &problem);
    const QString against = !lines               ? problem
                            : lines->isEmpty()   ? QStringLiteral("same as the saved file")
                            : lines->size() == 1 ? QStringLiteral("1 key differs")
                                                 : QStringLiteral("%1 keys differ").arg(lines->size());
    auto* item = new QListWidgetItem(
        g.keptAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\n") + against, list_);
    item->setToolTip(QDir::toNativeSeparators(g.path));
  }
  if (generations_.empty()) {
    differences_->setText(
        QStringLiteral("No earlier settings are kept yet: a save that replaces different "
                       "settings keeps the file it replaces."));
  } else {
    list_->setCurrentRow(0);
  }
  restore_->setAvailable(!generations_.empty());
  showDifferences();
}

void SettingsHistoryDialog::showDifferences() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(generations_.size())) return;
  const SettingsGeneration& g = generations_[static_cast<size_t>(row)];
  QString problem;
  const auto lines = differencesFromSaved(g.path, settingsPath_, &problem);
  QString text = QStringLiteral("Kept:  %1\nSaved: %2\n\n")
                     .arg(QDir::toNativeSeparators(g.path), QDir::toNativeSeparators(settingsPath_));
  text += !lines             ? problem
          : lines->isEmpty() ? QStringLiteral("No differences.")
                             : QStringLiteral("Kept -> saved:\n") + lines->join(u'\n');
  differences_->setText(text);
}

void SettingsHistoryDialog::restoreChosen() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(generations_.size())) return;
  const SettingsToolResult result =
      controller_._restoreGeneration(settingsPath_, generations_[static_cast<size_t>(row)].path);
  result_->setText(result.text.trimmed());
  setTextColor(result_, result.ok ? TalvexStyle::theme().success : TalvexStyle::theme().failure);
  result_->show();
  reload();
}

void SettingsHistoryDialog::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TalvexStyle::theme().surface); }

}  // namespace talvex
