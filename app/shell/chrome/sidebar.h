#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <functional>

#include "components/elided_label.h"
#include "components/logo_tile.h"
#include "components/nav_item.h"
#include "components/status_pill.h"
#include "models/service_status.h"

class QLabel;
class QToolButton;

namespace talvex {

// The dark left column: brand, navigation, the daemon status box and the version footer.
class Sidebar : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    int selectedIndex = 0;
    std::function<void(int)> onSelect;
    BridgeServiceStatus bridgeStatus;
    WhatsAppServiceStatus whatsAppStatus;
    std::function<void()> onRefresh;
  };

  static constexpr int fixedWidth = 250;
  static constexpr int itemCount = 5;

  explicit Sidebar(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  // The status rules, evaluated from the two records.
  static QColor whatsAppDotColor(const WhatsAppServiceStatus& status);
  static StatusPill::Inputs bridgePillInputs(const BridgeServiceStatus& status);
  static StatusPill::Inputs whatsAppPillInputs(const WhatsAppServiceStatus& status);

  [[nodiscard]] NavItem* navItem(int index) const { return items_.at(static_cast<size_t>(index)); }
  [[nodiscard]] StatusPill* bridgePill() const { return bridgePill_; }
  [[nodiscard]] StatusPill* whatsAppPill() const { return whatsAppPill_; }
  [[nodiscard]] LogoTile* logoTile() const { return logo_; }
  [[nodiscard]] QColor backgroundColor() const;
  [[nodiscard]] QColor edgeColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
  LogoTile* logo_;
  std::array<NavItem*, itemCount> items_{};
  StatusPill* bridgePill_;
  StatusPill* whatsAppPill_;
  QToolButton* refresh_;
};

}  // namespace talvex
