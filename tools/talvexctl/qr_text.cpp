/*
 * Encodes text as a QR code and draws it as lines of half-block characters, reading the module
 * grid two rows at a time through one lookup that also supplies the margin. Text that is too long
 * becomes an error line instead of an exception.
 */
#include "qr_text.h"

#include <qrcodegen.hpp>

namespace talvex::ctl {

std::optional<QString> renderQrText(const QString& text, bool ansi, QString* error) {
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  const QByteArray utf8 = text.toUtf8();
  const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
  std::optional<QrCode> code;
  try {
    // The final false keeps level LOW even where a higher level would fit the same version; -1
    // lets the library choose the mask.
    code.emplace(QrCode::encodeSegments({QrSegment::makeBytes(bytes)}, QrCode::Ecc::LOW, 1, 40, -1, false));
  } catch (const qrcodegen::data_too_long&) {
    if (error) *error = QStringLiteral("the QR text is too long for a QR code (%1 bytes)").arg(utf8.size());
    return std::nullopt;
  }
  const int size = code->getSize();
  const int span = size + 2 * kQrQuietZone;
  // Light modules (the quiet zone included) are the ink; beyond the last row is background.
  const auto light = [&](int x, int y) {
    if (y >= span) return false;
    const int mx = x - kQrQuietZone, my = y - kQrQuietZone;
    if (mx < 0 || my < 0 || mx >= size || my >= size) return true;
    return !code->getModule(mx, my);
  };
  QString out;
  // A version 1 code is 21 modules wide, so span is 25 and y takes 0 to 24: 13 lines, the last
  // with no lower row.
  for (int y = 0; y < span; y += 2) {
    if (ansi) out += QStringLiteral("\x1b[97;40m");
    for (int x = 0; x < span; ++x) {
      const bool top = light(x, y), bottom = light(x, y + 1);
      out += top && bottom ? QChar(0x2588) : top ? QChar(0x2580) : bottom ? QChar(0x2584) : QChar(u' ');
    }
    if (ansi) out += QStringLiteral("\x1b[0m");
    out += QLatin1Char('\n');
  }
  return out;
}

}  // namespace talvex::ctl
