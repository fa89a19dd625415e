#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace talvex {

class Card;

// Fills `page` with a vertically scrolling column and returns the column's layout (padded, 20 apart).
QVBoxLayout* makeScrollingColumn(QWidget* page);

// A card with a vertical layout of the usual padding, `spacing` apart; returns the card, layout via `out`.
Card* makeCard(QVBoxLayout** out, QWidget* parent = nullptr, int spacing = 18);

}  // namespace talvex
