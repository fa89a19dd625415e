#include "components/icon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

#include "theme/assets.h"

namespace talvex {

namespace {

// Each file is read and parsed once; the sidebar alone draws every item's icon in two colours.
QSvgRenderer& rendererFor(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  auto& renderer = renderers[name];
  if (!renderer) renderer = std::make_shared<QSvgRenderer>(assetPath(QStringLiteral("icons/%1.svg").arg(name)));
  return *renderer;
}

}  // namespace

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal dpr) {
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(dpr);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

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
  cache.insert(key, pixmap);
  return pixmap;
}

QIcon themedIcon(const QString& name, const QColor& color, int size) {
  QIcon icon;
  icon.addPixmap(iconPixmap(name, color, size, 1.0));
  icon.addPixmap(iconPixmap(name, color, size, 2.0));
  return icon;
}

}  // namespace talvex
