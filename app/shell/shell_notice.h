#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTimer>
#include <functional>

class QPushButton;

namespace talvex {

// The shell's floating notice: a semi-bold line on a coloured band at the bottom of the window, shown for
// 4 seconds. A new notice replaces the one on screen and starts its own 4 seconds.
class ShellNotice : public QLabel {
  Q_OBJECT
 public:
  static constexpr int durationMs = 4000;

  explicit ShellNotice(QWidget* parent);
  void showNotice(const QString& text, const QColor& background);
  // A button at the band's right end for the notice on screen ("Undo"); the next notice drops it.
  void offerAction(const QString& label, std::function<void()> action);

  [[nodiscard]] QPushButton* actionButton() const { return action_; }

  [[nodiscard]] QColor background() const { return background_; }
  [[nodiscard]] bool isShowing() const { return isVisible(); }
  [[nodiscard]] int remainingMs() const { return isVisible() ? static_cast<int>(deadline_.remainingTime()) : -1; }
  // Keeps the band at the bottom of the parent; called when the parent resizes.
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void dropAction();

  QColor background_;
  QPushButton* action_ = nullptr;
  std::function<void()> onAction_;
  QTimer timer_;
  QDeadlineTimer deadline_;
};

}  // namespace talvex
