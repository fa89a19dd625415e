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

QStringList interfaceFamilies() {
  const QString family = QString::fromLatin1(fontFamily);
#ifdef Q_OS_WIN
  // Windows' own emoji and symbol faces (Windows 10 and later), tried in order for missing glyphs, then the
  // few symbols the engine's assets bring (Symbola) for systems without them.
  return {family, QStringLiteral("Segoe UI Emoji"), QStringLiteral("Segoe UI Symbol"), QStringLiteral("Symbola")};
#else
  // fontconfig already falls back to the installed emoji face.
  return {family};
#endif
}

}  // namespace talvex
