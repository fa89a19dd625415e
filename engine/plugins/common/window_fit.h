// Where a top-level window may go on its monitor: inside the work area (the screen less the taskbar and other
// docked bars), so its title bar can always be grabbed. Plain integers in one unit (physical pixels on Windows,
// device-independent ones under Qt); both window-management back ends use it.
#ifndef TALVEX_WINDOW_FIT_H
#define TALVEX_WINDOW_FIT_H

#include <algorithm>

namespace talvex::window_fit {

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// A length that fits `room` but is never below `minimum` (the minimum wins where the room is smaller).
inline int FitLength(int length, int room, int minimum) { return std::max(std::min(length, room), minimum); }

// Moved, not resized, so that as much of it as possible lies in `work`: the top-left corner first, so a window
// larger than the work area keeps its title bar on screen.
inline Box KeepInside(Box frame, const Box& work) {
  frame.left = std::max(std::min(frame.left, work.left + work.width - frame.width), work.left);
  frame.top = std::max(std::min(frame.top, work.top + work.height - frame.height), work.top);
  return frame;
}

// The frame at `width` x `height`, made no larger than the work area (never below the minimum), and kept inside it.
inline Box FitSize(const Box& frame, int width, int height, const Box& work, int minimumWidth, int minimumHeight) {
  const Box sized{frame.left, frame.top, FitLength(width, work.width, minimumWidth),
                  FitLength(height, work.height, minimumHeight)};
  return KeepInside(sized, work);
}

// The frame fitted to the work area and centred in it.
inline Box Center(const Box& frame, const Box& work, int minimumWidth, int minimumHeight) {
  Box fitted{0, 0, FitLength(frame.width, work.width, minimumWidth),
             FitLength(frame.height, work.height, minimumHeight)};
  fitted.left = work.left + (work.width - fitted.width) / 2;
  fitted.top = work.top + (work.height - fitted.height) / 2;
  return KeepInside(fitted, work);
}

}  // namespace talvex::window_fit

#endif  // TALVEX_WINDOW_FIT_H
