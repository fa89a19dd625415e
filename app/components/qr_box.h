#pragma once

#include <QWidget>

namespace talvex {

// The white 220 x 220 box, rounded, with the outline, that holds a QR code in either theme.
class QrBox : public QWidget {
 public:
  explicit QrBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace talvex
