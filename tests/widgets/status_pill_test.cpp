#include <gtest/gtest.h>

#include <QEvent>
#include <QPaintEvent>
#include <QElapsedTimer>
#include <QPalette>
#include <QTest>
#include <utility>
#include <functional>

#include "shell/chrome/status_pill.h"
#include "theme/talvex_style.h"
#include "theme/talvex_theme.h"

using talvex::ColorRole;
using talvex::StatusPill;
using talvex::TalvexTheme;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF16A34A);
const QColor kRed = QColor::fromRgba(0xFFDC2626);

struct ThemeScope {
  explicit ThemeScope(bool dark) { talvex::TalvexStyle::setTheme(dark); }
  ~ThemeScope() { talvex::TalvexStyle::setTheme(false); }
};

// Sets a pill up as the sidebar does.
StatusPill* setUp(StatusPill* pill, const QString& label, bool active, ColorRole role) {
  pill->setLabel(label);
  pill->setActive(active);
  pill->setActiveRole(role);
  return pill;
}

// Records the rectangles of the paint events a widget receives.
class PaintRecorder : public QObject {
 public:
  QList<QRect> rects;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(e)->rect());
    // Returning false lets the event go on to the widget, which still paints normally while it is
    // being watched.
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
    StatusPill pill;
    setUp(&pill, QStringLiteral("Bridge: 7ms"), row.active, ColorRole::success);
    SCOPED_TRACE(::testing::Message() << "dark=" << row.dark << " active=" << row.active);
    EXPECT_EQ(pill.effectiveColor().rgb(), row.expectedColour.rgb());
    EXPECT_EQ(pill.frameBackground().rgb(), row.expectedColour.rgb());
    EXPECT_NEAR(pill.frameBackground().alphaF(), row.background, 0.005);
    EXPECT_EQ(pill.frameBorder().rgb(), row.expectedColour.rgb());
    EXPECT_NEAR(pill.frameBorder().alphaF(), row.border, 0.005);
  }
  // A pill made before a theme change takes the new theme when it paints, with nothing set on it again.
  StatusPill made;
  setUp(&made, QStringLiteral("Bridge: 7ms"), true, ColorRole::success);
  for (const auto& row : rows) {
    if (!row.active) continue;
    ThemeScope theme(row.dark);
    EXPECT_NEAR(made.frameBackground().alphaF(), row.background, 0.005) << row.dark;
    EXPECT_NEAR(made.frameBorder().alphaF(), row.border, 0.005) << row.dark;
  }
}

TEST(StatusPill, PulseRisesAndFallsLinearlyOverTwoSecondsEach) {
  StatusPill pill;
  setUp(&pill, QStringLiteral("WhatsApp: Ready"), true, ColorRole::whatsApp);
  auto* anim = pill.pulseAnimation();
  EXPECT_EQ(anim->duration(), 2 * StatusPill::pulseHalfPeriodMs);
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

TEST(StatusPill, InactiveDotIsSteadyRedWithoutGlowAtEveryPhase) {
  StatusPill pill;
  setUp(&pill, QStringLiteral("Bridge: Offline"), false, ColorRole::success);
  auto* anim = pill.pulseAnimation();
  for (int ms : {0, 900, 2000, 3100}) {
    anim->setCurrentTime(ms);
    EXPECT_EQ(pill.dotFill(), kRed) << ms;
    EXPECT_EQ(pill.dotGlow().alpha(), 0) << ms;
  }
}

// The beat's timer runs only while some pill is active and on screen: an offline, hidden or minimised window
// wakes nothing for the pulse.
TEST(StatusPill, PulseTicksOnlyWhileActiveAndOnScreen) {
  QWidget window;
  window.resize(240, 80);
  auto* pill = setUp(new StatusPill(&window), QStringLiteral("Bridge: 7ms"), true, ColorRole::success);
  pill->setGeometry(10, 10, 200, 32);
  EXPECT_FALSE(pill->isPulsing()) << "not shown yet";
  EXPECT_FALSE(StatusPill::isBeatRunning());

  struct Step {
    const char* what;
    std::function<void()> act;
    bool pulsing;
  };
  const Step steps[] = {
      {"shown", [&] { window.show(); }, true},
      {"offline", [&] { setUp(pill, QStringLiteral("Bridge: Offline"), false, ColorRole::success); }, false},
      {"online again", [&] { setUp(pill, QStringLiteral("Bridge: 8ms"), true, ColorRole::success); }, true},
      {"minimised", [&] { window.showMinimized(); }, false},
      {"restored", [&] { window.showNormal(); }, true},
      {"window hidden", [&] { window.hide(); }, false},
      {"window shown", [&] { window.show(); }, true},
      {"pill hidden", [&] { pill->hide(); }, false},
      {"pill shown", [&] { pill->show(); }, true},
      {"new latency", [&] { setUp(pill, QStringLiteral("Bridge: 9ms"), true, ColorRole::success); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    // A window system may confirm a state change later; wait for it rather than for a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pill->isPulsing() == step.pulsing; }, 5000)) << step.what;
    EXPECT_EQ(StatusPill::isBeatRunning(), step.pulsing) << step.what;
  }

  // Pulsing again after a minimise: the dot is repainted on the beat.
  PaintRecorder recorder;
  pill->installEventFilter(&recorder);
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.rects.size() >= 2; }, 5000));
  pill->removeEventFilter(&recorder);
  delete pill;
  EXPECT_FALSE(StatusPill::isBeatRunning()) << "a deleted pill leaves the beat";
}

// Pills created at different times, or gone offline and back, pulse in one phase; a new label keeps it.
TEST(StatusPill, PillsOfAWindowPulseInOnePhase) {
  QWidget window;
  window.resize(240, 120);
  auto* first = setUp(new StatusPill(&window), QStringLiteral("Bridge: 7ms"), true, ColorRole::success);
  first->setGeometry(10, 10, 200, 32);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PaintRecorder firstPaints;
  first->installEventFilter(&firstPaints);
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstPaints.rects.size() >= 3; }, 5000));  // some beats later

  auto* second = setUp(new StatusPill(&window), QStringLiteral("WhatsApp: Offline"), false, ColorRole::success);
  second->setGeometry(10, 60, 200, 32);
  second->show();
  setUp(second, QStringLiteral("WhatsApp: Ready"), true, ColorRole::success);
  setUp(first, QStringLiteral("Bridge: Offline"), false, ColorRole::success);
  setUp(first, QStringLiteral("Bridge: 9ms"), true, ColorRole::success);
  EXPECT_EQ(first->pulseAnimation()->currentTime(), second->pulseAnimation()->currentTime());

  PaintRecorder secondPaints;
  second->installEventFilter(&secondPaints);
  firstPaints.rects.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstPaints.rects.size() >= 2 && secondPaints.rects.size() >= 2; }, 5000));
  EXPECT_EQ(first->pulseAnimation()->currentTime(), second->pulseAnimation()->currentTime());
  EXPECT_EQ(first->pulse(), second->pulse());
  EXPECT_EQ(first->shownLabel(), QStringLiteral("Bridge: 9ms"));
  first->removeEventFilter(&firstPaints);
  second->removeEventFilter(&secondPaints);
}

TEST(StatusPill, AnimationFramesRepaintOnlyTheDot) {
  StatusPill pill;
  setUp(&pill, QStringLiteral("WhatsApp: Ready"), true, ColorRole::whatsApp);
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

  // The dot is redrawn on the pulse's beat, not at the display rate.
  recorder.rects.clear();
  QElapsedTimer window;
  window.start();
  QTest::qWait(1000);
  const double perSecond = recorder.rects.size() * 1000.0 / window.elapsed();
  EXPECT_LE(perSecond, 20.0);
  EXPECT_GE(recorder.rects.size(), 2) << "the dot still pulses";
  pill.removeEventFilter(&recorder);
}

// Each frame of the pulse costs a round trip to the display server, so it draws at most 7 frames a second:
// counted over the beats of two seconds, first frame to last, so a late beat cannot make the rate look lower.
TEST(StatusPill, ThePulseDrawsAtMostSevenFramesASecond) {
  StatusPill pill;
  setUp(&pill, QStringLiteral("Bridge: 7ms"), true, ColorRole::success);
  pill.resize(200, 32);
  pill.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill));
  QElapsedTimer clock;
  clock.start();
  QList<qint64> frames;  // when each paint of the dot alone arrived
  struct FrameClock : QObject {
    StatusPill* pill;
    const QElapsedTimer* clock;
    QList<qint64>* frames;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint && pill->dotArea().contains(static_cast<QPaintEvent*>(e)->rect()))
        frames->append(clock->elapsed());
      return false;
    }
  } recorder;
  recorder.pill = &pill;
  recorder.clock = &clock;
  recorder.frames = &frames;
  pill.installEventFilter(&recorder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty() && frames.last() - frames.first() >= 2000; }, 20000));
  pill.removeEventFilter(&recorder);
  const double perSecond = (frames.size() - 1) * 1000.0 / double(frames.last() - frames.first());
  EXPECT_LE(perSecond, 7.0) << frames.size() << " frames in " << frames.last() - frames.first() << " ms";
  EXPECT_GE(frames.size(), 3) << "it still pulses";
}

// A pulse frame repaints only the dot's area; over the last frame it must give the pixels a full repaint gives,
// the label's included, at every phase.
TEST(StatusPill, ADotFrameGivesThePixelsOfAFullRepaint) {
  QWidget host;
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(0x0F172A));
  host.setPalette(palette);
  host.resize(220, 40);
  auto* pill = setUp(new StatusPill(&host), QStringLiteral("WhatsApp: Ready"), true, ColorRole::whatsApp);
  pill->setGeometry(10, 4, 200, 32);
  auto* anim = pill->pulseAnimation();
  const auto fullRepaint = [&](int ms) {
    anim->setCurrentTime(ms);
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    host.render(&image);
    return image;
  };
  const QRect dot = pill->dotArea().translated(pill->pos());
  for (const auto& [from, to] : {std::pair{0, 80}, std::pair{0, 2000}, std::pair{1900, 2000}, std::pair{3000, 500}}) {
    QImage frame = fullRepaint(from);
    const QImage expected = fullRepaint(to);
    EXPECT_TRUE(frame != expected) << from << " -> " << to << ": the pulse changes the dot";
    anim->setCurrentTime(to);
    host.render(&frame, dot.topLeft(), QRegion(dot));
    EXPECT_TRUE(frame == expected) << from << " -> " << to;
  }
}

TEST(StatusPill, LongLabelIsCutWithAnEllipsis) {
  StatusPill pill;
  setUp(&pill, QStringLiteral("WhatsApp: a label far too long to fit into this narrow pill"), false,
        ColorRole::success);
  pill.resize(120, 32);
  const QString shown = pill.shownLabel();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LT(shown.size(), pill.label().size());
}
