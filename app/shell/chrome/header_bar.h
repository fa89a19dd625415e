#pragma once

#include <QWidget>

class QLabel;

namespace talvex {

class HeaderButton;
class HeaderIconButton;
class ThemeSwitch;

// The bar above the active page: its title and subtitle, the service commands, Save, the history and the
// theme switch. It decides which commands are enabled and how they look, and asks for them by its signals.
class HeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderBar(QWidget* parent = nullptr);

  void setPage(const QString& title, const QString& subtitle);
  void setBridgeOnline(bool online);
  void setServiceBusy(bool busy);
  void setSaving(bool saving);

  [[nodiscard]] QLabel* titleLabel() const { return title_; }
  [[nodiscard]] QLabel* subtitleLabel() const { return subtitle_; }

 signals:
  void startRequested();
  void stopRequested();
  void restartRequested();
  void saveRequested();
  void historyRequested();
  void themeToggleRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showServiceCommands();
  void styleTexts();

  bool online_ = false;
  bool busy_ = false;
  QLabel* title_;
  QLabel* subtitle_;
  HeaderButton* start_;
  HeaderButton* stop_;
  HeaderButton* restart_;
  HeaderButton* save_;
  HeaderIconButton* history_;
  ThemeSwitch* theme_;
};

}  // namespace talvex
