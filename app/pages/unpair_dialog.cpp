#include "pages/unpair_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/action_button.h"
#include "components/text_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

UnpairDialog::UnpairDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("unpairDialog"));
  setWindowTitle(QStringLiteral("Unpair WhatsApp?"));
  setModal(true);
  const auto& theme = TalvexTheme::current();
  setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(css(theme.surface)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(14);
  auto* title = textLabel(QStringLiteral("Unpair WhatsApp?"), TextRole::dialogTitle, this);
  title->setObjectName(QStringLiteral("unpairTitle"));
  setTextColor(title, theme.ink);
  auto* body = textLabel(QStringLiteral("This will log out the active WhatsApp session. You will need to scan the "
                                        "QR code again to reconnect."),
                         TextRole::bodyLarge, this);
  body->setObjectName(QStringLiteral("unpairText"));
  body->setWordWrap(true);
  body->setMinimumWidth(360);
  setTextColor(body, theme.muted);
  column->addWidget(title);
  column->addWidget(body);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("unpairCancelButton"));
  cancel->setAccessibleName(QStringLiteral("Cancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                       " padding: 8px 14px; font-weight: 600; border-radius: 10px; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(css(theme.primary), css(withOpacity(theme.primary, 0.1))));
  auto* logout = new ActionButton(ActionButton::Kind::Filled, {.text = QStringLiteral("Logout")}, this);
  logout->setObjectName(QStringLiteral("unpairLogoutButton"));
  actions->addWidget(cancel);
  actions->addWidget(logout);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(logout, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace talvex
