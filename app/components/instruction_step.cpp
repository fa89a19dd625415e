/*
 * Lays out a wrapping text beside a reserved strip, in which paintEvent draws the numbered circle.
 */
#include "components/instruction_step.h"

#include <QHBoxLayout>
#include <QPainter>

#include "components/text_style.h"
#include "theme/talvex_theme.h"

namespace talvex {

InstructionStep::InstructionStep(QString number, const QString& text, QColor color, QWidget* parent)
    : QWidget(parent), number_(std::move(number)), color_(std::move(color)) {
  setObjectName(QStringLiteral("instructionStep"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  row->addSpacing(30);  // the numbered circle is painted here, then a 10-pixel gap
  text_ = textLabel(text, TextRole::body, this);
  text_->setObjectName(QStringLiteral("stepText"));
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
}

void InstructionStep::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // No layout item stands for the circle, so its 20 pixels must fit the 30 reserved in the
  // constructor. It follows the middle of the text: at a height of 60 it starts at y = 20.
  const QRect circle(0, (height() - 20) / 2, 20, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(color_, 0.15));
  p.drawEllipse(circle);
  p.setFont(inRole(font(), TextRole::badge));
  // The pen was switched off for the circle, and text is drawn with the pen, so it has to be set
  // again.
  p.setPen(color_);
  p.drawText(circle, Qt::AlignCenter, number_);
}

}  // namespace talvex
