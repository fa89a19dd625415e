#include "components/text_style.h"


namespace talvex {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QFont inRole(QFont font, TextRole role) {
  const TextStyle style = textStyle(role);
  font.setPixelSize(style.pixelSize);
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  return font;
}

QLabel* textLabel(const QString& text, TextRole role, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Texts come from the bridge, the daemon or the operator too: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(inRole(label->font(), role));
  return label;
}

QLabel* textLabel(const QString& text, TextRole role, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, role, parent);
  setTextColor(label, color);
  return label;
}

QString labelSheet(const QColor& color, TextRole role) {
  const TextStyle s = textStyle(role);
  return QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
      .arg(css(color))
      .arg(s.pixelSize)
      .arg(s.weight);
}

void setTextColor(QLabel* label, const QColor& color) {
  setStyleSheetIfChanged(label, QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace talvex
