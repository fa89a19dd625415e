// A refresh that brings the same inputs restyles nothing: no widget is repolished or handed a new palette on a
// status refresh. A theme change reaches the widgets through the palette alone (no style sheet is set anew,
// nothing is repolished).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <functional>
#include <memory>

#include "page_controller.h"
#include "pages/diagnostics_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"
#include "shell/chrome/header_bar.h"
#include "theme/talvex_theme.h"
#include "theme/talvex_style.h"

using namespace talvex;

namespace {

// Counts the style changes (a style sheet set anew, a repolish) and the palette changes (a label's ink, a
// theme) sent to `root` and everything inside it.
class StyleChangeCounter : public QObject {
 public:
  explicit StyleChangeCounter(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
  ~StyleChangeCounter() override { qApp->removeEventFilter(this); }
  int styleChanges = 0;
  int paletteChanges = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && (w == root_ || root_->isAncestorOf(w)))
        ++(event->type() == QEvent::StyleChange ? styleChanges : paletteChanges);
    }
    return false;
  }

 private:
  QWidget* root_;
};

// A widget built for the theme in force, and a refresh that hands it the same inputs again. A page's
// controller is declared first, so it goes after the page.
struct Made {
  std::unique_ptr<ShellController> controller;
  std::unique_ptr<QWidget> widget;
  std::function<void()> refresh;
};

struct Subject {
  const char* name;
  std::function<Made()> make;
};

WhatsAppServiceStatus readyDaemon() {
  WhatsAppServiceStatus s;
  s.isOnline = true;
  s.isReady = true;
  s.status = QStringLiteral("READY");
  s.phone = QStringLiteral("+9607000000");
  return s;
}

// A page on a controller of its own, which goes after it. Its refresh is a probe bringing the same statuses
// again, and a whole re-render as a palette change brings.
template <typename Page>
Made pageSubject(const BridgeSettings& settings, const WhatsAppServiceStatus& whatsApp = {},
                 const BridgeServiceStatus& bridge = {}) {
  Made made;
  made.controller = test::controllerHolding(settings, bridge, whatsApp);
  auto page = std::make_unique<Page>(*made.controller);
  made.refresh = [controller = made.controller.get(), shown = page.get(), bridge, whatsApp] {
    controller->_applyProbe(bridge, whatsApp);
    shown->renderAll();
  };
  made.widget = std::move(page);
  return made;
}

const Subject kSubjects[] = {
    {"header",
     [] {
       auto w = std::make_unique<HeaderBar>();
       auto* bar = w.get();
       auto refresh = [bar] {
         bar->setPage(QStringLiteral("Printer Setup & Alignment"), QStringLiteral("Configure"));
         bar->setBridgeOnline(false);
         bar->setServiceBusy(false);
         bar->setSaving(false);
       };
       refresh();
       return Made{nullptr, std::move(w), refresh};
     }},
    {"whatsapp", [] { return pageSubject<WhatsAppPage>({}, readyDaemon()); }},
    {"diagnostics",
     [] {
       auto subject = pageSubject<DiagnosticsPage>(
           {}, readyDaemon(), BridgeServiceStatus::online(QStringLiteral("1.1.8"), QStringLiteral("POS-80C"), 12));
       static_cast<DiagnosticsPage*>(subject.widget.get())->setClock([] {
         return ReportTimePoint(std::chrono::seconds(1770000000));
       });
       return subject;
     }},
    {"security",
     [] {
       BridgeSettings settings;
       settings.extraAllowedOrigins = {QStringLiteral("https://pos.example.com")};
       return pageSubject<SecurityPage>(settings);
     }},
};

class Restyle : public ::testing::TestWithParam<Subject> {
 protected:
  void TearDown() override {
    TalvexStyle::setTheme(false);
    qApp->setStyleSheet({});
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
};

}  // namespace

TEST_P(Restyle, RefreshWithTheSameInputsRestylesNothingAndAThemeChangeDoes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "night" : "day");
    TalvexStyle::setTheme(dark);
    auto [controller, widget, refresh] = GetParam().make();
    widget->resize(1000, 800);
    widget->show();
    StyleChangeCounter counter(widget.get());
    refresh();
    refresh();
    EXPECT_EQ(counter.styleChanges, 0);
    EXPECT_EQ(counter.paletteChanges, 0);

    // The counter sees a theme change: the other theme's palette reaches the widgets, with no repolish.
    TalvexStyle::setTheme(!dark);
    refresh();
    EXPECT_GT(counter.paletteChanges, 0);
    EXPECT_EQ(counter.styleChanges, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Restyle, ::testing::ValuesIn(kSubjects),
                         [](const auto& info) { return std::string(info.param.name); });
