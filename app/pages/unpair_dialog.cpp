/*
 * Builds a modal question with a title, an explanation and a right-aligned row of two buttons. The
 * buttons are wired straight to QDialog's reject and accept, so the answer travels only as the
 * result of exec(); the logout itself is left to the caller. The dialog paints its own background
 * from the theme.
 */
#include "pages/unpair_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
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
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(14);
  auto* title = textLabel(QStringLiteral("Unpair WhatsApp?"), TextRole::dialogTitle, this);
  title->setObjectName(QStringLiteral("unpairTitle"));
  setTextColor(title, Ink::ink);
  auto* body = textLabel(QStringLiteral("This will log out the active WhatsApp session. You will need to scan the "
                                        "QR code again to reconnect."),
                         TextRole::bodyLarge, this);
  body->setObjectName(QStringLiteral("unpairText"));
  body->setWordWrap(true);
  // A wrapped label can shrink to a narrow, tall block; the minimum width keeps the lines readable
  // and sets the least width of the dialog.
  body->setMinimumWidth(360);
  setTextColor(body, Ink::muted);
  column->addWidget(title);
  column->addWidget(body);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("unpairCancelButton"));
  cancel->setAccessibleName(QStringLiteral("Cancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  // A flat button: the style draws its brand-coloured text and its tint under the mouse.
  cancel->setProperty(TalvexStyle::roleProperty, "text");
  // font() gives a read-only reference, so the weight is changed on a copy that is then set back.
  QFont strong = cancel->font();
  strong.setWeight(QFont::DemiBold);
  cancel->setFont(strong);
  auto* logout = new ActionButton(ActionButton::Kind::Filled, {}, QStringLiteral("Logout"), this);
  logout->setObjectName(QStringLiteral("unpairLogoutButton"));
  actions->addWidget(cancel);
  actions->addWidget(logout);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(logout, &QPushButton::clicked, this, &QDialog::accept);
}

// The theme is read at each paint, so a repaint after a theme change picks up the new surface
// colour.
void UnpairDialog::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TalvexStyle::theme().surface); }

}  // namespace talvex
