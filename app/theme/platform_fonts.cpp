#include "theme/platform_fonts.h"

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

QString interfaceFamilyCss() {
  const QString family = QLatin1Char('\'') + QString::fromLatin1(fontFamily) + QLatin1Char('\'');
#ifdef Q_OS_WIN
  // Windows' own emoji and symbol faces (Windows 10 and later), tried in order for missing glyphs, then the
  // few symbols the engine's assets bring (Symbola) for systems without them.
  return family + QStringLiteral(", 'Segoe UI Emoji', 'Segoe UI Symbol', 'Symbola'");
#else
  // fontconfig already falls back to the installed emoji face.
  return family;
#endif
}

}  // namespace talvex
