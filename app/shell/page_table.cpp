#include "shell/page_table.h"

#include <QEvent>
#include <QWidget>

#include "core/shell_controller.h"
#include "pages/diagnostics_page.h"
#include "pages/layout_page.h"
#include "pages/printer_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"

namespace talvex {

void PageTable::addPage(NavEntry nav, QString title, QString subtitle, Builder build) {
  pages_.append(Page{std::move(nav), std::move(title), std::move(subtitle), std::move(build)});
}

const PageTable::Page& PageTable::at(int index) const {
  return pages_.at(index >= 0 && index < size() ? index : size() - 1);
}

QList<NavEntry> PageTable::navEntries() const {
  QList<NavEntry> out;
  for (const Page& p : pages_) out.append(p.nav);
  return out;
}

namespace {

// Calls `action` when the application's theme changes (Qt's palette is set anew, which every widget hears
// of): the page's icons, drawn in the theme's colours, then follow.
class ThemeChangeWatch : public QObject {
 public:
  ThemeChangeWatch(QWidget* page, std::function<void()> action) : QObject(page), action_(std::move(action)) {
    page->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) action_();
    return false;
  }

 private:
  std::function<void()> action_;
};

// Each page connects to the controller's signals for what it shows, and edits through its actions.
template <typename Page, typename MakeInputs>
Page* connectedPage(ShellController& c, QWidget* parent, MakeInputs inputs,
                    std::initializer_list<void (ShellController::*)()> shows) {
  auto* page = new Page(inputs(c), parent);
  const auto show = [page, &c, inputs] { page->setInputs(inputs(c)); };
  for (auto signal : shows) QObject::connect(&c, signal, page, show);
  new ThemeChangeWatch(page, show);
  return page;
}

std::function<void(BridgeSettings)> changeSettings(ShellController& c) {
  return [&c](BridgeSettings s) { c._changeSettings(std::move(s)); };
}

std::function<void()> refresh(ShellController& c) {
  return [&c] { auto task = c._refreshAllStatus(); };
}

PageTable makeShellPages() {
  using C = ShellController;
  PageTable t;
  t.addPage({QStringLiteral("Printer Setup"), QStringLiteral("print"), QStringLiteral("navPrinter")},
            QStringLiteral("Printer Setup & Alignment"),
            QStringLiteral("Configure ESC/POS, Dot Matrix, or Windows Spooler output hardware"),
            [](C& c, QWidget* parent) {
              return connectedPage<PrinterPage>(
                  c, parent,
                  [](C& c) { return PrinterPage::Inputs{c.settings(), changeSettings(c), c.apiService()}; },
                  {&C::settingsChanged});
            });
  t.addPage({QStringLiteral("Receipt Layout"), QStringLiteral("receipt_long"), QStringLiteral("navLayout")},
            QStringLiteral("Customer Receipt Layout"),
            QStringLiteral("Customize business identity, discounts, line numbering, and branding"),
            [](C& c, QWidget* parent) {
              return connectedPage<LayoutPage>(
                  c, parent, [](C& c) { return LayoutPage::Inputs{c.settings(), changeSettings(c)}; },
                  {&C::settingsChanged});
            });
  t.addPage({QStringLiteral("WhatsApp Service"), QStringLiteral("chat"), QStringLiteral("navWhatsApp"), true},
            QStringLiteral("WhatsApp Service Automation"),
            QStringLiteral("Automate digital receipt delivery via headless WhatsApp automation"),
            [](C& c, QWidget* parent) {
              return connectedPage<WhatsAppPage>(
                  c, parent,
                  [](C& c) { return WhatsAppPage::Inputs{c.apiService(), c.whatsAppStatus(), refresh(c)}; },
                  {&C::whatsAppStatusChanged});
            });
  t.addPage({QStringLiteral("Security & Origins"), QStringLiteral("shield"), QStringLiteral("navSecurity")},
            QStringLiteral("Origin Guard & Terminal Security"),
            QStringLiteral("Whitelist authorized POS browser domains and manage pairing credentials"),
            [](C& c, QWidget* parent) {
              return connectedPage<SecurityPage>(
                  c, parent, [](C& c) { return SecurityPage::Inputs{c.settings(), changeSettings(c)}; },
                  {&C::settingsChanged});
            });
  t.addPage({QStringLiteral("Diagnostics & Logs"), QStringLiteral("monitor_heart"), QStringLiteral("navDiagnostics")},
            QStringLiteral("System Diagnostics & Port Telemetry"),
            QStringLiteral("Live socket probes, hardware discovery, and system telemetry reports"),
            [](C& c, QWidget* parent) {
              return connectedPage<DiagnosticsPage>(
                  c, parent,
                  [](C& c) {
                    return DiagnosticsPage::Inputs{c.settings(), c.bridgeStatus(), c.whatsAppStatus(), refresh(c),
                                                   c.apiService()};
                  },
                  {&C::settingsChanged, &C::bridgeStatusChanged, &C::whatsAppStatusChanged});
            });
  return t;
}

}  // namespace

const PageTable& shellPages() {
  static const PageTable table = makeShellPages();
  return table;
}

}  // namespace talvex
