#include "components/page_column.h"

#include <QScrollArea>

#include "components/card.h"

namespace talvex {

QVBoxLayout* makeScrollingColumn(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(QStringLiteral("pageScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a Tab stop of its own: it shows nothing when focused. Tabbing through the page's controls scrolls
  // each into view, and the wheel still scrolls it.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(28, 24, 28, 28);
  column->setSpacing(20);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return column;
}

Card* makeCard(QVBoxLayout** out, QWidget* parent, int spacing) {
  auto* card = new Card(parent);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 22, 24, 24);
  layout->setSpacing(spacing);
  *out = layout;
  return card;
}

}  // namespace talvex
