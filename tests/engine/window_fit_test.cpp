// The window-management plug-ins' geometry: the manager's 1180 x 760 window on a till's screen stays inside the
// work area (the screen less the taskbar), never below its 980 x 650 minimum, its title bar on screen.
#include <gtest/gtest.h>

#include <ostream>

#include "window_fit.h"

namespace talvex::window_fit {
void PrintTo(const Box& b, std::ostream* out) { *out << b.left << "," << b.top << " " << b.width << "x" << b.height; }
}  // namespace talvex::window_fit

namespace {

using talvex::window_fit::Box;

struct FitCase {
  const char* name;
  Box work;      // the monitor's work area
  double scale;  // the window's DPI / 96
  Box centred;   // after setSize(1180, 760) and center, physical pixels
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

int physical(double logical, double scale) { return static_cast<int>(logical * scale + 0.5); }

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, TheManagersWindowOnATillsScreen) {
  const FitCase& c = GetParam();
  const int minW = physical(980, c.scale), minH = physical(650, c.scale);
  // Where the system first put the window, then the manager's two calls.
  const Box sized = talvex::window_fit::FitSize({c.work.left + 40, c.work.top + 30, 500, 400}, physical(1180, c.scale),
                                                physical(760, c.scale), c.work, minW, minH);
  const Box centred = talvex::window_fit::Center(sized, c.work, minW, minH);
  EXPECT_EQ(centred, c.centred);
  for (const Box& box : {sized, centred}) {
    EXPECT_GE(box.top, c.work.top) << "title bar above the work area";
    EXPECT_GE(box.left, c.work.left);
    EXPECT_GE(box.width, minW);
    EXPECT_GE(box.height, minH);
    if (minW <= c.work.width) {
      EXPECT_LE(box.left + box.width, c.work.left + c.work.width);
    }
    if (minH <= c.work.height) {
      EXPECT_LE(box.top + box.height, c.work.top + c.work.height);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFit,
    ::testing::Values(
        // 1366 x 768 with a 40-pixel taskbar at the bottom: 728 high, so 760 does not fit.
        FitCase{"Till1366x768", {0, 0, 1366, 728}, 1.0, {93, 0, 1180, 728}},
        // 1024 x 768: neither side fits.
        FitCase{"Till1024x768", {0, 0, 1024, 728}, 1.0, {0, 0, 1024, 728}},
        // A second monitor of 1024 x 768 with the taskbar on its left: 962 wide, less than the minimum's 980.
        FitCase{"TaskbarLeftSecondMonitor", {1366 + 62, 0, 1024 - 62, 768}, 1.0, {1366 + 62, 4, 980, 760}},
        // Large enough: 1180 x 760 centred, as before.
        FitCase{"FullHd", {0, 0, 1920, 1040}, 1.0, {370, 140, 1180, 760}},
        // 125 % on 1366 x 768: the minimum's height (813) is more than the work area's; the title bar stays on it.
        FitCase{"Till1366x768At125Percent", {0, 0, 1366, 728}, 1.25, {0, 0, 1366, 813}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowFitMoves, AWindowHalfOffTheWorkAreaIsMovedBackWithoutResizing) {
  const Box work{0, 0, 1366, 728};
  EXPECT_EQ(talvex::window_fit::KeepInside({900, 500, 1000, 600}, work), (Box{366, 128, 1000, 600}));
  EXPECT_EQ(talvex::window_fit::KeepInside({-300, -50, 1000, 600}, work), (Box{0, 0, 1000, 600}));
  // Larger than the work area: the top-left corner wins.
  EXPECT_EQ(talvex::window_fit::KeepInside({100, 100, 1500, 800}, work), (Box{0, 0, 1500, 800}));
}

}  // namespace
