#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

namespace talvex {

class MainShell;

// The root: the main shell as its only screen, started in the day theme (the choice is never saved). The theme
// itself is the style's (TalvexStyle::setTheme); the root asks it and cross-fades a toggle.
class TalvexManagerApp : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool isDark READ isDark)

 public:
  enum class ThemeMode { light, dark };
  static constexpr int kThemeFadeMs = 200;

  explicit TalvexManagerApp(QWidget* parent = nullptr);
  ~TalvexManagerApp() override;

  ThemeMode themeMode() const { return isDark() ? ThemeMode::dark : ThemeMode::light; }
  bool isDark() const;

 public slots:
  // Light becomes dark, anything else light; the whole application is redrawn in the new look.
  void toggleTheme();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void crossFadeFrom(const QPixmap& oldLook);

  MainShell* shell_ = nullptr;
  // The old look laid over the new one while it fades out.
  QPointer<QLabel> fadeOverlay_;
  QPropertyAnimation* fade_ = nullptr;
};

}  // namespace talvex
