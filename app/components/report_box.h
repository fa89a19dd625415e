#pragma once

#include <QTextEdit>

namespace talvex {

// The report: monospace on a dark panel, selectable with the mouse, no caret, as tall as its text.
class ReportBox : public QTextEdit {
 public:
  explicit ReportBox(QWidget* parent);
  // Shows `text` in the theme in force, keeping what the operator has selected.
  void setReport(const QString& text);
};

}  // namespace talvex
