#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

namespace talvex {

class MainShell;

// The root: holds the theme mode (day at every start, never saved) and the main shell as its only screen.
class TalvexManagerApp : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool isDark READ isDark)

 public:
  enum class ThemeMode { light, dark };
  static constexpr int kThemeFadeMs = 200;

  explicit TalvexManagerApp(QWidget* parent = nullptr);
  ~TalvexManagerApp() override;

  ThemeMode themeMode() const { return _themeMode; }
  bool isDark() const { return _themeMode == ThemeMode::dark; }

 public slots:
  // Light becomes dark, anything else light; the whole application is redrawn in the new look.
  void toggleTheme();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyTheme();
  void crossFadeFrom(const QPixmap& oldLook);

  ThemeMode _themeMode = ThemeMode::light;
  MainShell* shell_ = nullptr;
  // The old look laid over the new one while it fades out.
  QPointer<QLabel> fadeOverlay_;
  QPropertyAnimation* fade_ = nullptr;
};

}  // namespace talvex
