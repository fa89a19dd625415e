#include "components/inline_notice.h"

#include "components/long_text.h"
#include "components/text_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

InlineNotice::InlineNotice(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  // Notices quote a printer name from the bridge and the typed phone number: shown as typed, never markup.
  setTextFormat(Qt::PlainText);
  setFont(inRole(font(), TextRole::notice));
  hide();
}

QColor InlineNotice::colorFor(const QString& text) {
  const auto& t = TalvexTheme::current();
  return text.startsWith(QStringLiteral("✅")) ? t.success : t.failure;
}

void InlineNotice::setNotice(const std::optional<QString>& text) {
  if (!text) {
    clear();
    hide();
    return;
  }
  setText(breakableText(*text));
  setAccessibleName(*text);
  setTextColor(this, text->startsWith(QStringLiteral("✅")) ? Ink::success : Ink::failure);
  show();
}

}  // namespace talvex
