/* Test helper: waits for a top-level X11 window with the given title whose size hints carry at least the
 * given minimum size, then asks it to close the way a window manager's close button does
 * (WM_DELETE_WINDOW). Exit 0 when the request was sent, 2 when no such window showed up in time. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

static Window findWindow(Display* d, const char* title, int minW, int minH) {
  Window root = DefaultRootWindow(d), parent, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = NULL;
    if (XFetchName(d, children[i], &name) && name) {
      if (strcmp(name, title) == 0) {
        XWindowAttributes attrs;
        XSizeHints hints;
        long supplied = 0;
        int viewable = XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable;
        int minOk = minW <= 0 || (XGetWMNormalHints(d, children[i], &hints, &supplied) && (hints.flags & PMinSize) &&
                                  hints.min_width >= minW && hints.min_height >= minH);
        if (viewable && minOk) found = children[i];
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: x11_close_window TITLE TIMEOUT_MS [MIN_W MIN_H]\n");
    return 64;
  }
  const char* title = argv[1];
  const long timeoutMs = atol(argv[2]);
  const int minW = argc > 4 ? atoi(argv[3]) : 0;
  const int minH = argc > 4 ? atoi(argv[4]) : 0;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x11_close_window: no display\n");
    return 3;
  }
  const long start = nowMs();
  Window w = 0;
  while (!(w = findWindow(d, title, minW, minH))) {
    if (nowMs() - start > timeoutMs) {
      XCloseDisplay(d);
      return 2;
    }
    struct timespec pause = {0, 50 * 1000000L};
    nanosleep(&pause, NULL);
  }
  XEvent e;
  memset(&e, 0, sizeof(e));
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
