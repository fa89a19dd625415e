#pragma once

#include <QString>
#include <QStringList>

namespace talvex {

// Fixed-pitch faces for the report, in order of preference, as this system names them.
QStringList monospaceFamilies();
// The same as a style-sheet font-family value.
QString monospaceFamilyCss();
// The interface typeface as a style-sheet font-family value, followed where needed by the faces that draw the
// notices' emoji, which Plus Jakarta Sans has no glyphs for.
QString interfaceFamilyCss();

}  // namespace talvex
