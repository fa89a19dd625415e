#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "components/status_pill.h"
#include "models/service_status.h"

class QLabel;
class QToolButton;

namespace talvex {

// One navigation entry: icon, label and an optional status dot. Its selected look fades in and out over
// 200 ms with an ease-out curve; a tap calls onTap also when it is already selected.
class NavItem : public QAbstractButton {
  Q_OBJECT
 public:
  struct Inputs {
    QString icon;  // Material icon name
    QString label;
    std::optional<QColor> dotColor;
    bool selected = false;
    std::function<void()> onTap;
  };

  explicit NavItem(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] const Inputs& inputs() const { return inputs_; }
  [[nodiscard]] double selection() const { return selection_; }  // 0 = plain look, 1 = selected look
  [[nodiscard]] bool isAnimating() const { return anim_.state() == QAbstractAnimation::Running; }
  [[nodiscard]] const QVariantAnimation& animation() const { return anim_; }
  [[nodiscard]] QColor labelColor() const;
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QColor background() const;
  [[nodiscard]] QColor border() const;
  [[nodiscard]] QSize sizeHint() const override;

  static constexpr int animationMs = 200;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
  double selection_ = 0.0;
  QVariantAnimation anim_;
};

// The gradient brand tile with the logo, or the terminal icon when the logo cannot be loaded.
class LogoTile : public QWidget {
  Q_OBJECT
 public:
  explicit LogoTile(QWidget* parent = nullptr);
  [[nodiscard]] bool showsLogoImage() const { return !logo_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap logo_;
};

// A one-line label drawn with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  ElidedLabel(QString text, QFont font, QColor color, QWidget* parent = nullptr);
  [[nodiscard]] QString fullText() const { return text_; }
  [[nodiscard]] QString shownText() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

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
