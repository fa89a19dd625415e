/*
 * Renders the logo once, at construction, and on each paint draws it over a rounded gradient taken
 * from the current theme. A null logo_ is the only record that loading failed, and it makes
 * paintEvent choose the fallback icon.
 */
#include "shell/chrome/logo_tile.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

#include "components/icon.h"
#include "components/rounded_frame.h"
#include "theme/assets.h"
#include "theme/talvex_theme.h"

namespace talvex {

LogoTile::LogoTile(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("logoTile"));
  setFixedSize(38, 38);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(withOpacity(TalvexTheme::current().primary, 0.30));
  shadow->setOffset(0, 3);
  shadow->setBlurRadius(8);
  // The widget takes ownership of the effect.
  setGraphicsEffect(shadow);

  QSvgRenderer renderer(assetPath(QStringLiteral("images/logo.svg")));
  if (renderer.isValid()) {
    constexpr int px = 22 * 3;  // sharp on high-density screens
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the logo is drawn over it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A drawing that is not square is fitted inside the square instead of being stretched.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&p, QRectF(0, 0, px, px));
    // Painting has to finish before the image is converted.
    p.end();
    logo_ = QPixmap::fromImage(image);
  }
}

void LogoTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The stored logo is 66 pixels wide and shown at 22 logical pixels, so it is usually scaled
  // down.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QLinearGradient g(rect().topLeft(), rect().bottomRight());
  const auto& t = TalvexTheme::current();
  g.setColorAt(0, t.brandGradientStart);
  g.setColorAt(1, t.brandGradientEnd);
  paintRoundedFrame(p, rect(), 10, g);
  if (!logo_.isNull()) {
    p.drawPixmap(QRect((width() - 22) / 2, (height() - 22) / 2, 22, 22), logo_);
  } else {
    p.drawPixmap(QRect((width() - 20) / 2, (height() - 20) / 2, 20, 20),
                 iconPixmap(QStringLiteral("point_of_sale"), Qt::white, 20, devicePixelRatioF()));
  }
}

}  // namespace talvex
