/* Test helper for the keyboard focus of a top-level X11 window found by its title (no window manager runs).
 *   x11_focus blur TITLE TIMEOUT_MS   waits until the window has the focus, then gives the focus to the root
 *   x11_focus wait TITLE TIMEOUT_MS   waits until the window has the focus again
 *   x11_focus count TITLE             prints how many viewable top-level windows carry the title
 * Exit 0 done, 2 not within the time, 3 no display. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* The viewable top-level windows titled `title`; the first one in *found. */
static int titled(Display* d, const char* title, Window* found) {
  Window root = DefaultRootWindow(d), parent, *children = NULL;
  unsigned int count = 0;
  int matches = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = NULL;
    XWindowAttributes attrs;
    if (XFetchName(d, children[i], &name) && name) {
      if (strcmp(name, title) == 0 && XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable) {
        if (matches++ == 0 && found) *found = children[i];
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return matches;
}

/* Whether the focus lies on `window` or inside it. */
static int focused(Display* d, Window window) {
  Window focus = 0, root, parent, *children = NULL;
  int revert = 0;
  unsigned int count = 0;
  XGetInputFocus(d, &focus, &revert);
  while (focus != 0 && focus != PointerRoot && focus != window) {
    if (!XQueryTree(d, focus, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return 0;
    focus = parent;
  }
  return focus == window;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: x11_focus blur|wait TITLE TIMEOUT_MS | count TITLE\n");
    return 64;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  const char* mode = argv[1];
  const char* title = argv[2];
  if (strcmp(mode, "count") == 0) {
    printf("%d\n", titled(d, title, NULL));
    XCloseDisplay(d);
    return 0;
  }
  const long timeoutMs = argc > 3 ? atol(argv[3]) : 10000;
  const long start = nowMs();
  Window w = 0;
  while (!(titled(d, title, &w) && focused(d, w))) {
    if (nowMs() - start > timeoutMs) {
      XCloseDisplay(d);
      return 2;
    }
    struct timespec pause = {0, 50 * 1000000L};
    nanosleep(&pause, NULL);
  }
  if (strcmp(mode, "blur") == 0) {
    XSetInputFocus(d, DefaultRootWindow(d), RevertToPointerRoot, CurrentTime);
    /* X ignores a focus request stamped before the last focus change, and a client stamps its requests with
     * the time of the last event it saw. A window manager keeps that time moving on a desktop; here a property
     * change on the window (a PropertyNotify with the server's time) does. */
    const unsigned long tick = 1;
    XChangeProperty(d, w, XInternAtom(d, "_TALVEX_TEST_TICK", False), XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char*)&tick, 1);
    XSync(d, False);
    if (focused(d, w)) {
      XCloseDisplay(d);
      return 2;
    }
  }
  XCloseDisplay(d);
  return 0;
}
