/*
 * Checks the QR widget against the qrcodegen library itself: the same UTF-8 bytes are encoded
 * directly, and the widget's painted pixels are compared module by module with that result.
 * Painting goes into a transparent image, so a light module or the margin shows as alpha 0 and a
 * dark one as opaque black. The remaining tests pin the version chosen at the capacity limits and
 * the empty result past the last one.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <qrcodegen.hpp>

#include "components/qr_view.h"

using qrcodegen::QrCode;
using qrcodegen::QrSegment;
using talvex::QrView;

namespace {

QrCode reference(const QByteArray& utf8) {
  // The final false stops qrcodegen from raising the error correction level when there is room,
  // which would change the modules; -1 leaves the mask choice to it.
  return QrCode::encodeSegments({QrSegment::makeBytes(std::vector<std::uint8_t>(utf8.begin(), utf8.end()))},
                                QrCode::Ecc::LOW, 1, 40, -1, false);
}

QImage render(QrView& view) {
  QImage image(view.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Without DrawWindowBackground in the flags, Qt paints no background, so untouched pixels keep
  // alpha 0.
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

bool isBlack(QRgb px) { return qAlpha(px) == 255 && qRed(px) == 0 && qGreen(px) == 0 && qBlue(px) == 0; }

}  // namespace

TEST(QrView, DrawsExactlyQrcodegensModulesInByteModeAtLevelL) {
  const QString texts[] = {
      QStringLiteral("2@abcDEF/xyz,q=="),
      QStringLiteral("12345678901234567890"),  // byte mode, not numeric
      QStringLiteral("HELLO WORLD"),           // byte mode, not alphanumeric
      QString::fromUtf8("ދިވެހި ރާއްޖެ ✅"),
      QString(QStringLiteral("https://example.mv/pair?ref=")).append(QString(400, QLatin1Char('x'))),
  };
  for (const QString& text : texts) {
    QrView view;
    view.setText(text);
    const QrCode expected = reference(text.toUtf8());
    ASSERT_EQ(view.moduleCount(), expected.getSize()) << text.toStdString();
    const QImage image = render(view);
    const double module = (QrView::areaSize - 2.0 * QrView::padding) / expected.getSize();
    for (int y = 0; y < expected.getSize(); ++y) {
      for (int x = 0; x < expected.getSize(); ++x) {
        // Sampling at the module's middle keeps clear of its edges, where a fractional module size
        // may blend neighbours.
        const QPoint centre(int(QrView::padding + (x + 0.5) * module), int(QrView::padding + (y + 0.5) * module));
        const QRgb px = image.pixel(centre);
        if (expected.getModule(x, y)) {
          ASSERT_TRUE(isBlack(px)) << text.toStdString() << " module " << x << "," << y;
        } else {
          ASSERT_EQ(qAlpha(px), 0) << text.toStdString() << " module " << x << "," << y;
        }
      }
    }
    // The padding stays transparent on every side.
    for (int i = 0; i < QrView::areaSize; ++i) {
      for (const QPoint p : {QPoint(i, 9), QPoint(9, i), QPoint(i, 190), QPoint(190, i)}) {
        ASSERT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
      }
    }
  }
  EXPECT_EQ(QrView().accessibleName(), "qr code");
  EXPECT_EQ(QrView().size(), QSize(200, 200));
}

TEST(QrView, ChoosesTheSmallestVersion) {
  // Version 1 at level L holds 17 bytes; one more needs version 2.
  QrView view;
  view.setText(QString(17, QLatin1Char('a')));
  EXPECT_EQ(view.moduleCount(), 21);
  view.setText(QString(18, QLatin1Char('a')));
  // A version's side is 17 + 4 * version: 21, then 25, and 177 for version 40.
  EXPECT_EQ(view.moduleCount(), 25);
}

TEST(QrView, TextBeyondVersion40DrawsNothing) {
  QrView view;
  view.setText(QString(2953, QLatin1Char('a')));  // the byte-mode maximum at level L
  EXPECT_EQ(view.moduleCount(), 177);
  // The same view is reused, so the code drawn for 2953 bytes has to disappear as well.
  view.setText(QString(2954, QLatin1Char('a')));
  EXPECT_EQ(view.moduleCount(), 0);
  const QImage image = render(view);
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}
