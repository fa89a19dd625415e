#include "shell/page_table.h"

#include <QWidget>

#include "core/shell_controller.h"
#include "pages/diagnostics_page.h"
#include "pages/layout_page.h"
#include "pages/printer_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"

namespace talvex {

// The order of calls sets the page index. Appending can move the stored rows, so no reference from
// at() may be kept across this call.
void PageTable::addPage(NavEntry nav, QString title, QString subtitle, Builder build) {
  pages_.append(Page{std::move(nav), std::move(title), std::move(subtitle), std::move(build)});
}

// Any index out of range gives the last page: with five pages, both -1 and 7 give page 4. The
// table must hold at least one page.
const PageTable::Page& PageTable::at(int index) const {
  return pages_.at(index >= 0 && index < size() ? index : size() - 1);
}

// Copies in table order, so a position in the sidebar is also a valid index for at().
QList<NavEntry> PageTable::navEntries() const {
  QList<NavEntry> out;
  for (const Page& p : pages_) out.append(p.nav);
  return out;
}

namespace {

// Each page connects itself to what it shows, and edits through the controller's actions.
template <typename Page>
QWidget* build(ShellController& c, QWidget* parent) {
  return new Page(c, parent);
}

PageTable makeShellPages() {
  PageTable t;
  t.addPage({QStringLiteral("Printer Setup"), QStringLiteral("print"), QStringLiteral("navPrinter")},
            QStringLiteral("Printer Setup & Alignment"),
            QStringLiteral("Configure ESC/POS, Dot Matrix, or Windows Spooler output hardware"), build<PrinterPage>);
  t.addPage({QStringLiteral("Receipt Layout"), QStringLiteral("receipt_long"), QStringLiteral("navLayout")},
            QStringLiteral("Customer Receipt Layout"),
            QStringLiteral("Customize business identity, discounts, line numbering, and branding"), build<LayoutPage>);
  t.addPage({QStringLiteral("WhatsApp Service"), QStringLiteral("chat"), QStringLiteral("navWhatsApp"), true},
            QStringLiteral("WhatsApp Service Automation"),
            QStringLiteral("Automate digital receipt delivery via headless WhatsApp automation"), build<WhatsAppPage>);
  t.addPage({QStringLiteral("Security & Origins"), QStringLiteral("shield"), QStringLiteral("navSecurity")},
            QStringLiteral("Origin Guard & Terminal Security"),
            QStringLiteral("Whitelist authorized POS browser domains and manage pairing credentials"),
            build<SecurityPage>);
  t.addPage({QStringLiteral("Diagnostics & Logs"), QStringLiteral("monitor_heart"), QStringLiteral("navDiagnostics")},
            QStringLiteral("System Diagnostics & Port Telemetry"),
            QStringLiteral("Live socket probes, hardware discovery, and system telemetry reports"),
            build<DiagnosticsPage>);
  return t;
}

}  // namespace

// Built on the first call and constant until the program ends, so MainShell can keep a row's
// address and compare it to tell whether the page changed.
const PageTable& shellPages() {
  static const PageTable table = makeShellPages();
  return table;
}

}  // namespace talvex
