#include "components/inline_notice.h"

#include "components/long_text.h"
#include "components/text_style.h"

namespace talvex {

InlineNotice::InlineNotice(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  // Notices quote a printer name from the bridge and the typed phone number: shown as typed, never markup.
  setTextFormat(Qt::PlainText);
  setFont(inRole(font(), TextRole::notice));
  hide();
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
