#include "theme/platform_fonts.h"

#include <QFont>

#include "theme/talvex_theme.h"

namespace talvex {

QStringList monospaceFamilies() {
#ifdef Q_OS_WIN
  // Installed with every Windows since Vista and XP respectively.
  return {QStringLiteral("Consolas"), QStringLiteral("Courier New")};
#else
  return {QStringLiteral("DejaVu Sans Mono")};
#endif
}

QString monospaceFamilyCss() {
  QString css;
  for (const QString& family : monospaceFamilies()) css += QLatin1Char('\'') + family + QStringLiteral("', ");
  return css + QStringLiteral("monospace");
}

void registerSymbolFallbacks() {
#ifdef Q_OS_WIN
  // Windows' own emoji and symbol faces (Windows 10 and later); Qt consults substitutes for missing glyphs.
  QFont::insertSubstitutions(QString::fromLatin1(fontFamily),
                             {QStringLiteral("Segoe UI Emoji"), QStringLiteral("Segoe UI Symbol")});
#endif
  // Elsewhere fontconfig already falls back to the installed colour emoji face.
}

}  // namespace talvex
