#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

#include "theme/talvex_theme.h"

namespace talvex {

// A Material "round" icon rendered from its SVG and tinted. The latest renders (name, colour, size, scale) are
// kept, up to iconCacheLimit; an unknown name gives a null pixmap.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// The colour a glyph takes on a widget: its own while the widget is enabled, the theme's disabled colour
// otherwise. Every widget tints by state through here.
QColor iconColor(const QColor& color, bool enabled, const TalvexTheme& theme);
QColor iconColor(const QColor& color, bool enabled);  // in the theme in force

// Where a glyph's colour comes from: a fixed colour (one that is the same by day and night), a colour of the
// theme (`&TalvexTheme::muted`) or a status role, the last two looked up in the theme in force when it paints.
class IconTint {
 public:
  IconTint(QColor fixed) : fixed_(std::move(fixed)) {}        // NOLINT: a colour is a tint
  IconTint(Qt::GlobalColor fixed) : fixed_(fixed) {}          // NOLINT
  IconTint(QColor TalvexTheme::*member) : member_(member) {}  // NOLINT
  IconTint(ColorRole role) : role_(role), hasRole_(true) {}   // NOLINT
  [[nodiscard]] QColor in(const TalvexTheme& theme) const;
  [[nodiscard]] QColor now() const { return in(TalvexTheme::current()); }
  [[nodiscard]] bool operator==(const IconTint& other) const {
    return fixed_ == other.fixed_ && member_ == other.member_ && hasRole_ == other.hasRole_ &&
           (!hasRole_ || role_ == other.role_);
  }

 private:
  QColor fixed_;
  QColor TalvexTheme::*member_ = nullptr;
  ColorRole role_ = ColorRole::brand;
  bool hasRole_ = false;
};

// An icon for Qt's own buttons and for IconLabel, drawn by an engine that renders the SVG when it is painted:
// in `tint` while enabled, in the theme's disabled colour when not, both in the theme in force then. A theme
// change needs no one to build it again. `size` is the size it is drawn at.
QIcon themedIcon(const QString& name, const IconTint& tint, int size);

// A label that shows an icon rendered when it paints, in its tint looked up in the theme in force then, instead
// of a baked pixmap: laid out and drawn exactly as a QLabel lays out and draws a pixmap of the icon's size
// (greyed by the style while disabled). Its owner picks the tint by state, as it picked the colour before.
class IconLabel : public QLabel {
  Q_OBJECT
 public:
  explicit IconLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  // Shows `name` in `tint` at `size` pixels; an empty name shows nothing.
  void setIcon(const QString& name, const IconTint& tint, int size);
  [[nodiscard]] const QString& iconName() const { return name_; }
  // The icon as it is drawn now, before a disabled label's greying: null without an icon.
  [[nodiscard]] QPixmap shownPixmap() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  IconTint tint_{QColor()};
  int size_ = 0;
};

inline constexpr int iconCacheLimit = 256;
// How many renders the cache holds now (for tests).
int iconCacheCount();

}  // namespace talvex
