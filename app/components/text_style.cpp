#include "components/text_style.h"


namespace talvex {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* textLabel(const QString& text, int px, int weight, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Texts come from the bridge, the daemon or the operator too: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(f);
  return label;
}

QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, px, weight, parent);
  setTextColor(label, color);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  setStyleSheetIfChanged(label, QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace talvex
