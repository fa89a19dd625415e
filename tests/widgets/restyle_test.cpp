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
      if (w && (w == root_ || root_->isAncestorOf(w))) ++(event->type() == QEvent::StyleChange ? styleChanges : paletteChanges);
    }
    return false;
  }

 private:
  QWidget* root_;
};

struct Subject {
  const char* name;
  // Builds the widget with its inputs for the theme in force, and a refresh that hands the same inputs again.
  std::function<std::pair<std::unique_ptr<QWidget>, std::function<void()>>()> make;
};

WhatsAppServiceStatus readyDaemon() {
  WhatsAppServiceStatus s;
  s.isOnline = true;
  s.isReady = true;
  s.status = QStringLiteral("READY");
  s.phone = QStringLiteral("+9607000000");
  return s;
}

// A page on a controller of its own, which goes with it. Its refresh is a probe bringing the same statuses
// again, and a whole re-render as a palette change brings.
template <typename Page>
std::pair<std::unique_ptr<QWidget>, std::function<void()>> pageSubject(const BridgeSettings& settings,
                                                                       const WhatsAppServiceStatus& whatsApp = {},
                                                                       const BridgeServiceStatus& bridge = {}) {
  auto owned = test::controllerHolding(settings, bridge, whatsApp);
  ShellController* controller = owned.get();
  std::unique_ptr<QWidget> page(test::pageOwning<Page>(std::move(owned)));
  auto* shown = static_cast<Page*>(page.get());
  return {std::move(page), [controller, shown, bridge, whatsApp] {
            controller->_applyProbe(bridge, whatsApp);
            shown->renderAll();
          }};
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
       return std::pair{std::unique_ptr<QWidget>(std::move(w)), std::function<void()>(refresh)};
     }},
    {"whatsapp", [] { return pageSubject<WhatsAppPage>({}, readyDaemon()); }},
    {"diagnostics",
     [] {
       auto subject = pageSubject<DiagnosticsPage>(
           {}, readyDaemon(), BridgeServiceStatus::online(QStringLiteral("1.1.8"), QStringLiteral("POS-80C"), 12));
       static_cast<DiagnosticsPage*>(subject.first.get())->setClock([] {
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
    TalvexTheme::setCurrent(false);
    qApp->setStyleSheet({});
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
};

}  // namespace

TEST_P(Restyle, RefreshWithTheSameInputsRestylesNothingAndAThemeChangeDoes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "night" : "day");
    applyTheme(dark);
    auto [widget, refresh] = GetParam().make();
    widget->resize(1000, 800);
    widget->show();
    StyleChangeCounter counter(widget.get());
    refresh();
    refresh();
    EXPECT_EQ(counter.styleChanges, 0);
    EXPECT_EQ(counter.paletteChanges, 0);

    // The counter sees a theme change: the other theme's palette reaches the widgets, with no repolish.
    applyTheme(!dark);
    refresh();
    EXPECT_GT(counter.paletteChanges, 0);
    EXPECT_EQ(counter.styleChanges, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Restyle, ::testing::ValuesIn(kSubjects),
                         [](const auto& info) { return std::string(info.param.name); });
