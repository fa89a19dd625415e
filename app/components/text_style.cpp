#include "components/text_style.h"

namespace talvex {

QLabel* textLabel(const QString& text, TextRole role, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Texts come from the bridge, the daemon or the operator too: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(inRole(label->font(), role));
  return label;
}

QLabel* textLabel(const QString& text, TextRole role, Ink ink, QWidget* parent) {
  QLabel* label = textLabel(text, role, parent);
  setTextColor(label, ink);
  return label;
}

void setTextColor(QWidget* label, Ink ink) { TalvexStyle::setInk(label, ink); }

void setTextColor(QWidget* label, const QColor& color) { TalvexStyle::setTextColor(label, color); }

}  // namespace talvex
