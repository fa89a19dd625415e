#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace talvex {

class ShellController;

// A navigation entry: what the sidebar shows for a page.
struct NavEntry {
  QString label;
  QString icon;        // Material icon name
  QString objectName;  // the navigation item's
  bool showsWhatsAppDot = false;
};

// The shell's pages: each navigation entry with its header texts and the page it opens, registered in one
// call. A page is built when selected and deleted when left; its builder connects it to what it shows.
class PageTable {
 public:
  using Builder = std::function<QWidget*(ShellController& controller, QWidget* parent)>;
  struct Page {
    NavEntry nav;
    QString title;
    QString subtitle;
    Builder build;
  };

  void addPage(NavEntry nav, QString title, QString subtitle, Builder build);

  [[nodiscard]] int size() const { return static_cast<int>(pages_.size()); }
  // Any index outside the table gives the last page.
  [[nodiscard]] const Page& at(int index) const;
  [[nodiscard]] QList<NavEntry> navEntries() const;

 private:
  QList<Page> pages_;
};

// The manager's five pages, in navigation order.
const PageTable& shellPages();

}  // namespace talvex
