#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

#include "components/action_button.h"

class QLabel;

namespace talvex {

// The day/night switch: an icon button in the outlined frame; its tooltip names the theme it switches to.
class ThemeSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  struct Inputs {
    bool isDark = false;
    std::function<void()> onToggle;
  };

  explicit ThemeSwitch(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] QString iconName() const;
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
};

// The bar above the active page: its title and subtitle, the service commands, Save and the theme switch.
// Stateless: it only decides which commands are enabled and how they look.
class HeaderBar : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString title;
    QString subtitle;
    bool isBridgeOnline = false;
    bool isSaving = false;
    bool isBusy = false;
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<void()> onRestart;
    std::function<void()> onSave;
    std::function<void()> onToggleTheme;
    bool isDark = false;
  };

  explicit HeaderBar(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] ActionButton* startButton() const { return start_; }
  [[nodiscard]] ActionButton* stopButton() const { return stop_; }
  [[nodiscard]] ActionButton* restartButton() const { return restart_; }
  [[nodiscard]] ActionButton* saveButton() const { return save_; }
  [[nodiscard]] ThemeSwitch* themeSwitch() const { return theme_; }
  [[nodiscard]] QLabel* titleLabel() const { return title_; }
  [[nodiscard]] QLabel* subtitleLabel() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
  QLabel* title_;
  QLabel* subtitle_;
  ActionButton* start_;
  ActionButton* stop_;
  ActionButton* restart_;
  ActionButton* save_;
  ThemeSwitch* theme_;
};

}  // namespace talvex
