#include <gtest/gtest.h>

#include <QEvent>
#include <QPaintEvent>
#include <QElapsedTimer>
#include <QTest>

#include "shell/chrome/status_pill.h"
#include "theme/talvex_theme.h"

using talvex::StatusPill;
using talvex::TalvexTheme;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF16A34A);
const QColor kRed = QColor::fromRgba(0xFFDC2626);

struct ThemeScope {
  explicit ThemeScope(bool dark) { TalvexTheme::setCurrent(dark); }
  ~ThemeScope() { TalvexTheme::setCurrent(false); }
};

// Records the rectangles of the paint events a widget receives.
class PaintRecorder : public QObject {
 public:
  QList<QRect> rects;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

}  // namespace

TEST(StatusPill, FrameColoursFollowTheThemeAndTheActiveFlag) {
  struct Row {
    bool dark;
    bool active;
    QColor expectedColour;
    double background;
    double border;
  };
  const Row rows[] = {
      {true, true, kGreen, 0.15, 0.35},
      {false, true, kGreen, 0.08, 0.25},
      {true, false, kRed, 0.15, 0.35},
      {false, false, kRed, 0.08, 0.25},
  };
  for (const auto& row : rows) {
    ThemeScope theme(row.dark);
    StatusPill pill({QStringLiteral("Bridge: 7ms"), row.active, kGreen});
    SCOPED_TRACE(::testing::Message() << "dark=" << row.dark << " active=" << row.active);
    EXPECT_EQ(pill.effectiveColor().rgb(), row.expectedColour.rgb());
    EXPECT_EQ(pill.frameBackground().rgb(), row.expectedColour.rgb());
    EXPECT_NEAR(pill.frameBackground().alphaF(), row.background, 0.005);
    EXPECT_EQ(pill.frameBorder().rgb(), row.expectedColour.rgb());
    EXPECT_NEAR(pill.frameBorder().alphaF(), row.border, 0.005);
  }
}

TEST(StatusPill, PulseRisesAndFallsLinearlyOverTwoSecondsEach) {
  StatusPill pill({QStringLiteral("WhatsApp: Ready"), true, QColor::fromRgba(0xFF25D366)});
  auto* anim = pill.pulseAnimation();
  ASSERT_EQ(anim->state(), QAbstractAnimation::Running) << "the pulse starts with the pill";
  EXPECT_EQ(anim->loopCount(), -1);
  anim->pause();
  struct Sample {
    int ms;
    double t;
  };
  for (const auto& s : {Sample{0, 0.0}, Sample{500, 0.25}, Sample{1000, 0.5}, Sample{2000, 1.0}, Sample{3000, 0.5},
                        Sample{3500, 0.25}}) {
    anim->setCurrentTime(s.ms);
    EXPECT_NEAR(pill.pulse(), s.t, 0.01) << s.ms << " ms";
    // Active dot: effective colour at 0.4 + 0.6 t, glow at 0.5 t.
    EXPECT_NEAR(pill.dotFill().alphaF(), 0.4 + 0.6 * s.t, 0.01);
    EXPECT_EQ(pill.dotFill().rgb(), QColor::fromRgba(0xFF25D366).rgb());
    EXPECT_NEAR(pill.dotGlow().alphaF(), 0.5 * s.t, 0.01);
  }
}

TEST(StatusPill, InactiveDotIsSteadyRedWithoutGlowWhileTheControllerKeepsRunning) {
  StatusPill pill({QStringLiteral("Bridge: Offline"), false, kGreen});
  auto* anim = pill.pulseAnimation();
  EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
  anim->pause();
  for (int ms : {0, 900, 2000, 3100}) {
    anim->setCurrentTime(ms);
    EXPECT_EQ(pill.dotFill(), kRed) << ms;
    EXPECT_EQ(pill.dotGlow().alpha(), 0) << ms;
  }
}

TEST(StatusPill, NewInputsKeepThePulsePhase) {
  StatusPill pill({QStringLiteral("Bridge: 7ms"), true, kGreen});
  auto* anim = pill.pulseAnimation();
  anim->pause();
  anim->setCurrentTime(1300);
  anim->resume();
  // A refresh with another latency, then one that goes offline and back online.
  pill.setInputs({QStringLiteral("Bridge: 9ms"), true, kGreen});
  pill.setInputs({QStringLiteral("Bridge: Offline"), false, kGreen});
  pill.setInputs({QStringLiteral("Bridge: 8ms"), true, kGreen});
  EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
  EXPECT_GE(anim->currentTime(), 1300);
  EXPECT_EQ(pill.shownLabel(), QStringLiteral("Bridge: 8ms"));
}

TEST(StatusPill, AnimationFramesRepaintOnlyTheDot) {
  StatusPill pill({QStringLiteral("WhatsApp: Ready"), true, QColor::fromRgba(0xFF25D366)});
  pill.resize(200, 32);
  pill.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill));
  QTest::qWait(50);  // let the first full paint settle before recording
  PaintRecorder recorder;
  pill.installEventFilter(&recorder);
  QTRY_VERIFY_WITH_TIMEOUT(recorder.rects.size() >= 3, 5000);
  const QRect dot = pill.dotArea();
  for (const QRect& r : recorder.rects) EXPECT_TRUE(dot.contains(r)) << r.x() << "," << r.y() << " " << r.width();
  EXPECT_LT(dot.width(), pill.width() / 3);

  // The animation ticks at the display rate; the dot is redrawn only on the pulse's slower beat.
  recorder.rects.clear();
  QElapsedTimer window;
  window.start();
  QTest::qWait(1000);
  const double perSecond = recorder.rects.size() * 1000.0 / window.elapsed();
  EXPECT_LE(perSecond, 20.0);
  EXPECT_GE(recorder.rects.size(), 2) << "the dot still pulses";
  pill.removeEventFilter(&recorder);
}

TEST(StatusPill, LongLabelIsCutWithAnEllipsis) {
  StatusPill pill({QStringLiteral("WhatsApp: a label far too long to fit into this narrow pill"), false, kGreen});
  pill.resize(120, 32);
  const QString shown = pill.shownLabel();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LT(shown.size(), pill.inputs().label.size());
}
