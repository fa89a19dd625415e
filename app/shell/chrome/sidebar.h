#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "components/elided_label.h"
#include "shell/chrome/logo_tile.h"
#include "shell/chrome/nav_item.h"
#include "shell/chrome/status_pill.h"
#include "models/service_status.h"
#include "shell/page_table.h"

class QLabel;
class QToolButton;

namespace talvex {

// The dark left column: brand, navigation, the daemon status box and the version footer.
class Sidebar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int fixedWidth = 250;

  explicit Sidebar(const QList<NavEntry>& entries, QWidget* parent = nullptr);

  void setSelectedIndex(int index);
  void setBridgeStatus(const BridgeServiceStatus& status);
  void setWhatsAppStatus(const WhatsAppServiceStatus& status);

  // The status rules, evaluated from the two records.
  static QColor whatsAppDotColor(const WhatsAppServiceStatus& status);

  [[nodiscard]] int itemCount() const { return static_cast<int>(items_.size()); }
  [[nodiscard]] NavItem* navItem(int index) const { return items_.at(index); }
  [[nodiscard]] StatusPill* bridgePill() const { return bridgePill_; }
  [[nodiscard]] StatusPill* whatsAppPill() const { return whatsAppPill_; }
  [[nodiscard]] LogoTile* logoTile() const { return logo_; }
  [[nodiscard]] QColor backgroundColor() const;
  [[nodiscard]] QColor edgeColor() const;

 signals:
  // A navigation item was pressed, also when it is the selected one.
  void selected(int index);
  void refreshRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LogoTile* logo_;
  QList<NavItem*> items_;
  int whatsAppItem_ = -1;
  StatusPill* bridgePill_;
  StatusPill* whatsAppPill_;
  QToolButton* refresh_;
};

}  // namespace talvex
