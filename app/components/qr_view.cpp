/*
 * Encodes a text into a grid of QR modules once, in setText(), and draws that stored grid on each
 * repaint. size_ and modules_ change together: size_ is 0 when there is nothing to draw, otherwise
 * modules_ holds size_ * size_ entries, row by row.
 */
#include "components/qr_view.h"

#include <QPainter>
#include <qrcodegen.hpp>

namespace talvex {

QrView::QrView(QWidget* parent) : QWidget(parent) {
  setFixedSize(areaSize, areaSize);
  setAccessibleName(QStringLiteral("qr code"));
  setAttribute(Qt::WA_TranslucentBackground);
}

void QrView::setText(const QString& text) {
  // An unchanged text is skipped if it gave a code; a non-empty one that did not fit is encoded
  // again.
  if (text == text_ && (size_ > 0 || text.isEmpty())) return;
  text_ = text;
  size_ = 0;
  modules_.clear();
  const QByteArray utf8 = text.toUtf8();
  const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
  try {
    const auto code = qrcodegen::QrCode::encodeSegments({qrcodegen::QrSegment::makeBytes(bytes)},
                                                        qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false);
    size_ = code.getSize();
    modules_.resize(static_cast<size_t>(size_ * size_));
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) modules_[static_cast<size_t>(y * size_ + x)] = code.getModule(x, y);
  } catch (const qrcodegen::data_too_long&) {
    // Beyond version 40: the area stays empty.
  }
  update();
}

void QrView::paintEvent(QPaintEvent*) {
  if (size_ == 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  // With 21 modules, extent is 180 and the first edges fall at 10, 19 and 27, so modules are 9 or
  // 8 pixels wide.
  const double extent = areaSize - 2.0 * padding;
  // Module edges are rounded once and shared by neighbours, so modules meet without gaps or overlaps.
  const auto edge = [&](int i) { return padding + qRound(i * extent / size_); };
  for (int y = 0; y < size_; ++y) {
    const int top = edge(y), bottom = edge(y + 1);
    for (int x = 0; x < size_; ++x) {
      if (!isDark(x, y)) continue;
      const int left = edge(x), right = edge(x + 1);
      p.fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
    }
  }
}

}  // namespace talvex
