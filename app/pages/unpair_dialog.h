#pragma once

#include <QDialog>

namespace talvex {

// Asks before the WhatsApp session is logged out: only "Logout" accepts; "Cancel", Escape and closing reject.
class UnpairDialog : public QDialog {
 public:
  explicit UnpairDialog(QWidget* parent);

 protected:
  // The surface of the theme in force.
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace talvex
