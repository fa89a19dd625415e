#include "components/icon.h"

#include <QCache>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

#include "theme/assets.h"
#include "theme/talvex_theme.h"

namespace talvex {

namespace {
// Bounded: a colour animated through many values must not grow it for ever; the least recently used go first.
QCache<QString, QPixmap>& renders() {
  static QCache<QString, QPixmap> cache(iconCacheLimit);
  return cache;
}

// Each file is read and parsed once (one per icon name, a fixed set); the sidebar alone draws every item's
// icon in two colours.
QSvgRenderer& rendererFor(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  auto& renderer = renderers[name];
  if (!renderer) renderer = std::make_shared<QSvgRenderer>(assetPath(QStringLiteral("icons/%1.svg").arg(name)));
  return *renderer;
}

}  // namespace

int iconCacheCount() { return static_cast<int>(renders().count()); }

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal dpr) {
  auto& cache = renders();
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(dpr);
  if (const QPixmap* hit = cache.object(key)) return *hit;

  QSvgRenderer& renderer = rendererFor(name);
  QPixmap pixmap;
  if (renderer.isValid()) {
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p);
    // Keep the glyph's alpha, replace its colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
  }
  cache.insert(key, new QPixmap(pixmap));
  return pixmap;
}

QColor iconColor(const QColor& color, bool enabled, const TalvexTheme& theme) {
  return enabled ? color : theme.disabled;
}

QColor iconColor(const QColor& color, bool enabled) { return iconColor(color, enabled, TalvexTheme::current()); }

QColor IconTint::in(const TalvexTheme& theme) const {
  if (member_) return theme.*member_;
  if (hasRole_) return theme.color(role_);
  return fixed_;
}

namespace {

// Renders the SVG when the icon is painted, in its tint (the theme's disabled colour in QIcon::Disabled) looked
// up then, through the render cache. At its own size it gives the pixmaps that addPixmap() at 1x and 2x gave.
class TintedIconEngine : public QIconEngine {
 public:
  TintedIconEngine(QString name, IconTint tint, int size)
      : name_(std::move(name)), tint_(std::move(tint)), size_(size) {}

  QIconEngine* clone() const override { return new TintedIconEngine(name_, tint_, size_); }
  QString key() const override { return QStringLiteral("talvexTinted"); }
  bool isNull() override { return !rendererFor(name_).isValid(); }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    QSize actual(size_, size_);
    // As a pixmap icon: never larger than asked, never scaled up.
    if (actual.width() > size.width() || actual.height() > size.height()) actual.scale(size, Qt::KeepAspectRatio);
    return actual;
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // `size` in device pixels.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    const QSize logical = actualSize(QSizeF(size / scale).toSize(), mode, state);
    const TalvexTheme& theme = TalvexTheme::current();
    const QColor colour = mode == QIcon::Disabled ? theme.disabled : tint_.in(theme);
    return iconPixmap(name_, colour, logical.width(), scale);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device()->devicePixelRatio();
    painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
  }

  void virtual_hook(int id, void* data) override {
    if (id == QIconEngine::ScaledPixmapHook) {
      auto* arg = static_cast<QIconEngine::ScaledPixmapArgument*>(data);
      arg->pixmap = scaledPixmap(arg->size, arg->mode, arg->state, arg->scale);
      return;
    }
    QIconEngine::virtual_hook(id, data);
  }

 private:
  QString name_;
  IconTint tint_;
  int size_;
};

}  // namespace

QIcon themedIcon(const QString& name, const IconTint& tint, int size) {
  return QIcon(new TintedIconEngine(name, tint, size));
}

void IconLabel::setIcon(const QString& name, const IconTint& tint, int size) {
  if (name == name_ && tint == tint_ && size == size_) return;
  const bool resized = size != size_ || name.isEmpty() != name_.isEmpty();
  name_ = name;
  tint_ = tint;
  size_ = size;
  if (resized) updateGeometry();
  update();
}

QPixmap IconLabel::shownPixmap() const {
  if (name_.isEmpty()) return {};
  return iconPixmap(name_, tint_.now(), size_, devicePixelRatioF());
}

QSize IconLabel::sizeHint() const {
  if (name_.isEmpty()) return QLabel::sizeHint();
  // As QLabel sizes a pixmap: the pixmap, the label's margin on each side and its contents margins.
  const QMargins m = contentsMargins();
  const int extra = 2 * margin();
  return QSize(size_ + extra + m.left() + m.right(), size_ + extra + m.top() + m.bottom()).expandedTo(minimumSize());
}

void IconLabel::paintEvent(QPaintEvent* event) {
  if (name_.isEmpty()) {
    QLabel::paintEvent(event);
    return;
  }
  // As QLabel paints a pixmap.
  QPainter painter(this);
  drawFrame(&painter);
  QRect cr = contentsRect();
  cr.adjust(margin(), margin(), -margin(), -margin());
  const int align = QStyle::visualAlignment(layoutDirection(), alignment());
  QPixmap pix = shownPixmap();
  if (pix.isNull()) return;
  if (!isEnabled()) {
    QStyleOption opt;
    opt.initFrom(this);
    pix = style()->generatedIconPixmap(QIcon::Disabled, pix, &opt);
  }
  style()->drawItemPixmap(&painter, cr, align, pix);
}

}  // namespace talvex
