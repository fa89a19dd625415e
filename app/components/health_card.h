#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

#include "components/card.h"
#include "theme/talvex_theme.h"

class QLabel;

namespace talvex {

class Badge;
class IconTile;

// One service's health: in its accent colour online and the failure colour offline, with a port or state
// badge and, online, the ping.
class HealthCard : public Card {
 public:
  explicit HealthCard(QWidget* parent);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setPort(const QString& port);
  void setOnline(bool online);
  void setLatency(std::optional<int64_t> latencyMs);  // shown while online
  // The badge's text while online, instead of the port.
  void setStateLabel(const std::optional<QString>& label);
  void setAccent(ColorRole role);  // brand when unset

  [[nodiscard]] QColor color() const { return color_; }

 protected:
  // Its colours are the theme's: a new theme shows them anew.
  void changeEvent(QEvent* event) override;

 private:
  void render();

  IconTile* tile_;
  QLabel* title_;
  QLabel* subtitle_;
  Badge* badge_;
  QLabel* ping_;
  QColor color_;
  QString port_;
  bool online_ = false;
  std::optional<int64_t> latencyMs_;
  std::optional<QString> stateLabel_;
  ColorRole accent_ = ColorRole::brand;
};

}  // namespace talvex
