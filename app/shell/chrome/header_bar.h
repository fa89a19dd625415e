#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "components/action_button.h"

class QLabel;

namespace talvex {

// The day/night switch: an icon button in the outlined frame; its tooltip names the theme it switches to.
// It shows the theme in force and follows a theme change by itself.
class ThemeSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ThemeSwitch(QWidget* parent = nullptr);

  [[nodiscard]] QString iconName() const;
  [[nodiscard]] QColor iconColor() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void nameTheThemeToCome();
};

// An icon command in the outlined frame, named by its tooltip ("Saved Settings History").
class HeaderIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  HeaderIconButton(const QString& icon, const QString& name, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
};

// The bar above the active page: its title and subtitle, the service commands, Save and the theme switch.
// It decides which commands are enabled and how they look; the shell connects their clicks.
class HeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderBar(QWidget* parent = nullptr);

  void setPage(const QString& title, const QString& subtitle);
  void setBridgeOnline(bool online);
  void setServiceBusy(bool busy);
  void setSaving(bool saving);

  [[nodiscard]] ActionButton* startButton() const { return start_; }
  [[nodiscard]] ActionButton* stopButton() const { return stop_; }
  [[nodiscard]] ActionButton* restartButton() const { return restart_; }
  [[nodiscard]] ActionButton* saveButton() const { return save_; }
  [[nodiscard]] ThemeSwitch* themeSwitch() const { return theme_; }
  [[nodiscard]] HeaderIconButton* historyButton() const { return history_; }
  [[nodiscard]] QLabel* titleLabel() const { return title_; }
  [[nodiscard]] QLabel* subtitleLabel() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showServiceCommands();
  void styleTexts();

  bool online_ = false;
  bool busy_ = false;
  QLabel* title_;
  QLabel* subtitle_;
  ActionButton* start_;
  ActionButton* stop_;
  ActionButton* restart_;
  ActionButton* save_;
  HeaderIconButton* history_;
  ThemeSwitch* theme_;
};

}  // namespace talvex
