#include "components/report_box.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QtMath>

#include "theme/platform_fonts.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

ReportBox::ReportBox(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setFrameShape(QFrame::NoFrame);
  // The style paints the dark rounded panel; the text is light on it by day and night.
  setProperty(TalvexStyle::roleProperty, "reportPanel");
  QPalette inks = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    inks.setColor(group, QPalette::Text, TalvexTheme::current().reportInk);
    inks.setColor(group, QPalette::Highlight, TalvexTheme::current().reportSelection);
    inks.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  setPalette(inks);
  // Where none of the named fixed-pitch faces exists, the system picks its own fixed-pitch one.
  QFont fixed = font();
  fixed.setFamilies(monospaceFamilies());
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  fixed.setPixelSize(12);
  setFont(fixed);
  document()->setDocumentMargin(16);
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF& size) { setFixedHeight(qCeil(size.height()) + 2 * frameWidth()); });
}

void ReportBox::setReport(const QString& text) {
  if (text == toPlainText()) return;
  // The report is regenerated on every probe; keep what the operator has selected.
  const QTextCursor old = textCursor();
  const int anchor = old.anchor();
  const int position = old.position();
  setPlainText(text);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat spacing;
  spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  all.mergeBlockFormat(spacing);
  const int end = qMax(0, document()->characterCount() - 1);
  QTextCursor restored(document());
  restored.setPosition(qMin(anchor, end));
  restored.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
  setTextCursor(restored);
}

}  // namespace talvex
