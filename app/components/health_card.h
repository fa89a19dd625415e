#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

#include "components/card.h"

class QLabel;

namespace talvex {

class Badge;
class IconTile;

// One service's health: coloured by its state, with a port or state badge and, online, the ping.
class HealthCard : public Card {
 public:
  struct Inputs {
    QString title;
    QString subtitle;
    QString port;
    bool isOnline = false;
    std::optional<int64_t> latencyMs;
    std::optional<QString> stateLabel;
    QColor accentColor;
  };

  explicit HealthCard(QWidget* parent);
  void setInputs(const Inputs& in);

  [[nodiscard]] QColor color() const { return color_; }

 private:
  IconTile* tile_;
  QLabel* title_;
  QLabel* subtitle_;
  Badge* badge_;
  QLabel* ping_;
  QColor color_;
};

}  // namespace talvex
