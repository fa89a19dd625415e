// A refresh that brings the same inputs restyles nothing: no widget is repolished or handed a new palette on a
// status refresh. A theme change reaches the widgets through the palette alone (no style sheet is set anew,
// nothing is repolished).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <functional>
#include <memory>

#include "shell/chrome/header_bar.h"
#include "pages/diagnostics_page.h"
#include "pages/security_page.h"
#include "pages/whatsapp_page.h"
#include "theme/talvex_style.h"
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
    {"whatsapp",
     [] {
       auto inputs = [] { return WhatsAppPage::Inputs{nullptr, readyDaemon(), {}}; };
       auto w = std::make_unique<WhatsAppPage>(inputs());
       auto* page = w.get();
       return std::pair{std::unique_ptr<QWidget>(std::move(w)), std::function<void()>([page, inputs] { page->setInputs(inputs()); })};
     }},
    {"diagnostics",
     [] {
       auto inputs = [] {
         DiagnosticsPage::Inputs in;
         in.bridgeStatus = BridgeServiceStatus::online(QStringLiteral("1.1.8"), QStringLiteral("POS-80C"), 12);
         in.whatsAppStatus = readyDaemon();
         return in;
       };
       auto w = std::make_unique<DiagnosticsPage>(inputs());
       w->setClock([] { return ReportTimePoint(std::chrono::seconds(1770000000)); });
       auto* page = w.get();
       return std::pair{std::unique_ptr<QWidget>(std::move(w)), std::function<void()>([page, inputs] { page->setInputs(inputs()); })};
     }},
    {"security",
     [] {
       auto inputs = [] {
         SecurityPage::Inputs in;
         in.settings.extraAllowedOrigins = {QStringLiteral("https://pos.example.com")};
         return in;
       };
       auto w = std::make_unique<SecurityPage>(inputs());
       auto* page = w.get();
       return std::pair{std::unique_ptr<QWidget>(std::move(w)), std::function<void()>([page, inputs] { page->setInputs(inputs()); })};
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
    auto [widget, refresh] = GetParam().make();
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
