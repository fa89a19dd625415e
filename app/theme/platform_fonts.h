#pragma once

#include <QString>
#include <QStringList>

namespace talvex {

// Fixed-pitch faces for the report, in order of preference, as this system names them.
QStringList monospaceFamilies();

// The interface typeface, followed where needed by the faces that draw the notices' emoji, which Plus Jakarta
// Sans has no glyphs for: every widget's font families.
QStringList interfaceFamilies();

}  // namespace talvex
