#pragma once

#include <QString>
#include <QStringList>

namespace talvex {

// Fixed-pitch faces for the report, in order of preference, as this system names them.
QStringList monospaceFamilies();
// The same as a style-sheet font-family value.
QString monospaceFamilyCss();
// Faces that draw the notices' emoji where Plus Jakarta Sans has no glyph for them.
void registerSymbolFallbacks();

}  // namespace talvex
