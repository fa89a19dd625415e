#pragma once

#include <QLabel>
#include <QTextDocument>

namespace talvex::test {

// Whether the label draws its text character for character: QLabel reads an automatic-format text as markup
// whenever Qt::mightBeRichText says so, and a rich-text label always does.
inline bool rendersLiterally(const QLabel* label) {
  switch (label->textFormat()) {
    case Qt::PlainText: return true;
    case Qt::AutoText: return !Qt::mightBeRichText(label->text());
    default: return false;
  }
}

}  // namespace talvex::test
