#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace talvex {

// A one-line label drawn with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  ElidedLabel(QString text, QFont font, QColor color, QWidget* parent = nullptr);
  [[nodiscard]] QString fullText() const { return text_; }
  [[nodiscard]] QString shownText() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

}  // namespace talvex
