#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;

namespace talvex {

class Spinner;
class HeaderBar;

// The header's outlined command button (Start, Stop, Restart): surface fill, outline border, icon before
// label. Disabled, both icon and label take the theme's disabled colour and a press does nothing.
class HeaderActionButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Inputs {
    QString label;
    QString icon;  // Material icon name
    QColor color;  // icon accent while enabled
    bool enabled = true;
    std::function<void()> onPressed;
    bool isDark = false;
  };

  explicit HeaderActionButton(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QColor labelColor() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
};

// The filled brand-orange "Save Settings" button; while saving it shows a spinning ring and "Saving...".
class SaveButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Inputs {
    bool isSaving = false;
    std::function<void()> onPressed;
  };

  explicit SaveButton(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);

  [[nodiscard]] QString label() const;
  [[nodiscard]] Spinner* spinner() const { return spinner_; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Inputs inputs_;
  Spinner* spinner_;
};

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

  [[nodiscard]] HeaderActionButton* startButton() const { return start_; }
  [[nodiscard]] HeaderActionButton* stopButton() const { return stop_; }
  [[nodiscard]] HeaderActionButton* restartButton() const { return restart_; }
  [[nodiscard]] SaveButton* saveButton() const { return save_; }
  [[nodiscard]] ThemeSwitch* themeSwitch() const { return theme_; }
  [[nodiscard]] QLabel* titleLabel() const { return title_; }
  [[nodiscard]] QLabel* subtitleLabel() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
  QLabel* title_;
  QLabel* subtitle_;
  HeaderActionButton* start_;
  HeaderActionButton* stop_;
  HeaderActionButton* restart_;
  SaveButton* save_;
  ThemeSwitch* theme_;
};

}  // namespace talvex
