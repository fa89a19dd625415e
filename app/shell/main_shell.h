#pragma once

#include <QPointer>
#include <QWidget>

#include "core/shell_controller.h"
#include "shell/page_table.h"

class QVBoxLayout;

namespace talvex {

class HeaderBar;
class Sidebar;
class ShellNotice;

// The one full screen: the sidebar, the header bar, the active page and the notice, each connected to the
// part of the controller's state it shows. The shell itself only swaps the page when the selection changes.
class MainShell : public QWidget {
  Q_OBJECT
 public:
  using Options = ShellController::Options;

  explicit MainShell(QWidget* parent = nullptr, Options options = {});
  ~MainShell() override;

  [[nodiscard]] ShellController* controller() const { return controller_; }
  [[nodiscard]] Sidebar* sidebar() const { return sidebar_; }
  [[nodiscard]] HeaderBar* headerBar() const { return header_; }
  [[nodiscard]] QWidget* activePage() const { return page_; }
  [[nodiscard]] ShellNotice* notice() const { return notice_; }

 signals:
  // The header's day/night switch was pressed; the root owns the theme.
  void themeToggleRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showPage(int index);
  void showActionResult(const QString& message, bool success);
  void showSettingsHistory();

  ShellController* controller_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  HeaderBar* header_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> page_;
  const PageTable::Page* shown_ = nullptr;
  ShellNotice* notice_ = nullptr;
};

}  // namespace talvex
