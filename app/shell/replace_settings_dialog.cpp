#include "shell/replace_settings_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/text_style.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {

std::function<bool(ReplaceSettingsDialog&)>& nextAnswer() {
  static std::function<bool(ReplaceSettingsDialog&)> answer;
  return answer;
}

QString whatIsReplaced(const SaveReplacement& r) {
  const QString path = QDir::toNativeSeparators(r.path);
  switch (r.kind) {
    case SaveReplacement::Kind::unreadable:
      return QStringLiteral(
                 "The saved settings file %1 could not be read (%2). Saving replaces it with the "
                 "settings shown here.")
          .arg(path, r.error);
    case SaveReplacement::Kind::notSettings:
      return QStringLiteral(
                 "The file %1 is not a settings document. Saving replaces it with the settings shown "
                 "here.")
          .arg(path);
    default:
      return QStringLiteral(
                 "The manager starts from its defaults each time it opens, so the settings shown here "
                 "are not the ones saved in %1. Saving replaces these saved values:")
          .arg(path);
  }
}

}  // namespace

void ReplaceSettingsDialog::setNextAnswer(std::function<bool(ReplaceSettingsDialog&)> answer) {
  nextAnswer() = std::move(answer);
}

bool ReplaceSettingsDialog::ask(const SaveReplacement& replaced, QWidget* parent) {
  // On the heap: if the parent goes while the question is open, it takes the dialog with it.
  QPointer<ReplaceSettingsDialog> dialog = new ReplaceSettingsDialog(replaced, parent);
  bool accepted = false;
  if (auto answer = std::exchange(nextAnswer(), {})) {
    accepted = answer(*dialog);
  } else {
    accepted = dialog->exec() == QDialog::Accepted;
  }
  if (!dialog) return false;
  delete dialog;
  return accepted;
}

ReplaceSettingsDialog::ReplaceSettingsDialog(const SaveReplacement& replaced, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("replaceSettingsDialog"));
  setWindowTitle(QStringLiteral("Replace the saved settings?"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(12);
  auto* title = talvex::textLabel(QStringLiteral("Replace the saved settings?"), TextRole::dialogTitle, this);
  title->setObjectName(QStringLiteral("replaceTitle"));
  setTextColor(title, Ink::ink);
  column->addWidget(title);

  text_ = talvex::textLabel(whatIsReplaced(replaced), TextRole::bodyLarge, this);
  text_->setObjectName(QStringLiteral("replaceText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setMinimumWidth(460);
  setTextColor(text_, Ink::muted);
  column->addWidget(text_);

  // Key by key, as talvexctl diff shows it; a long list scrolls.
  QStringList lines = replaced.differences;
  if (replaced.kind == SaveReplacement::Kind::differs && lines.isEmpty())
    lines << QStringLiteral("(the same values, written in another form)");
  changes_ = talvex::textLabel(lines.join(u'\n'), TextRole::body, this);
  changes_->setObjectName(QStringLiteral("replaceChanges"));
  changes_->setAccessibleName(QStringLiteral("Settings that change"));
  changes_->setTextFormat(Qt::PlainText);
  changes_->setWordWrap(true);
  changes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  changes_->setContentsMargins(12, 10, 12, 10);
  setTextColor(changes_, Ink::ink);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("replaceChangesArea"));
  scroll->setWidget(changes_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  scroll->setMinimumHeight(qMin(changes_->sizeHint().height() + 4, 120));
  scroll->setMaximumHeight(300);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setVisible(!lines.isEmpty());
  column->addWidget(scroll, 1);

  auto* kept = talvex::textLabel(
      QStringLiteral("The replaced file is kept beside it: \"Undo\" in the notice after saving, \"Saved Settings "
                     "History\" in the header or \"talvexctl restore\" puts it back."),
      TextRole::body, this);
  kept->setObjectName(QStringLiteral("replaceKeptText"));
  kept->setTextFormat(Qt::PlainText);
  kept->setWordWrap(true);
  setTextColor(kept, Ink::muted);
  column->addWidget(kept);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("replaceCancelButton"));
  cancel_->setAccessibleName(QStringLiteral("Cancel"));
  cancel_->setCursor(Qt::PointingHandCursor);
  cancel_->setProperty(TalvexStyle::roleProperty, "text");
  cancel_->setAutoDefault(false);
  QFont strong = cancel_->font();
  strong.setWeight(QFont::DemiBold);
  cancel_->setFont(strong);
  replace_ = new ActionButton(ActionButton::Kind::Filled, {}, QStringLiteral("Replace"), this);
  replace_->setObjectName(QStringLiteral("replaceButton"));
  replace_->setAccessibleName(QStringLiteral("Replace"));
  // Enter answers "Replace" wherever the focus is in the dialog; Escape rejects (QDialog's own).
  replace_->setDefault(true);
  actions->addWidget(cancel_);
  actions->addWidget(replace_);
  column->addLayout(actions);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(replace_, &QPushButton::clicked, this, &QDialog::accept);
  replace_->setFocus(Qt::OtherFocusReason);
}

void ReplaceSettingsDialog::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TalvexStyle::theme().surface); }

}  // namespace talvex
