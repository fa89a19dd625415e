#pragma once

#include <QLabel>
#include <optional>

namespace talvex {

// A page's result line: green when the text begins with "✅", red otherwise; hidden when empty.
class InlineNotice : public QLabel {
  Q_OBJECT
 public:
  explicit InlineNotice(QWidget* parent = nullptr);
  void setNotice(const std::optional<QString>& text);
};

}  // namespace talvex
