#pragma once

#include <QString>
#include <optional>

namespace talvex::ctl {

// Quiet zone around the code, in modules.
constexpr int kQrQuietZone = 2;

// The QR code of `text` (byte mode, level L, smallest version 1..40, as the WhatsApp page draws it)
// as terminal lines: each character cell holds two module rows drawn with half blocks, light
// modules as ink, so it reads right on a dark terminal; `ansi` adds colours that make it read right
// on any terminal. Empty with `error` set when the text does not fit version 40.
std::optional<QString> renderQrText(const QString& text, bool ansi, QString* error);

}  // namespace talvex::ctl
