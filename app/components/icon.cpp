#include "components/icon.h"

#include <QCache>
#include <QHash>
#include <QPainter>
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

QIcon themedIcon(const QString& name, const QColor& color, int size) {
  QIcon icon;
  const QColor disabled = iconColor(color, false);
  for (const qreal scale : {1.0, 2.0}) {
    icon.addPixmap(iconPixmap(name, color, size, scale), QIcon::Normal);
    icon.addPixmap(iconPixmap(name, disabled, size, scale), QIcon::Disabled);
  }
  return icon;
}

}  // namespace talvex
