// Watches an X display for the first frame drawn into a new top-level window and prints when it came.
//   frame_watch [--min-size PIXELS] [--timeout SECONDS]
// Prints "ready" once it listens, then "frame <CLOCK_MONOTONIC ns> <width>x<height>" for the first
// drawing (X DAMAGE) into a mapped top-level window at least PIXELS wide and high, and exits 0.
// Seen from outside, the same way for every program, so no program needs a hook to be measured.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

enum { kMaxWindows = 256 };

static long long nowNs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
  int minSize = 200;
  double timeoutS = 60;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--min-size") && i + 1 < argc) {
      minSize = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) {
      timeoutS = atof(argv[++i]);
    } else {
      fprintf(stderr, "usage: frame_watch [--min-size PIXELS] [--timeout SECONDS]\n");
      return 2;
    }
  }

  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "frame_watch: cannot open the display\n");
    return 1;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!ext || !ext->present) {
    fprintf(stderr, "frame_watch: the X server has no DAMAGE extension\n");
    return 1;
  }
  free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_generic_error_t* err = xcb_request_check(c, ck);
  if (err) {
    fprintf(stderr, "frame_watch: cannot watch the root window\n");
    return 1;
  }

  xcb_window_t mapped[kMaxWindows];
  int mappedCount = 0;
  printf("ready\n");
  fflush(stdout);

  const long long deadline = nowNs() + (long long)(timeoutS * 1e9);
  struct pollfd pfd = {.fd = xcb_get_file_descriptor(c), .events = POLLIN};
  for (;;) {
    xcb_generic_event_t* ev;
    while ((ev = xcb_poll_for_event(c)) != NULL) {
      const long long at = nowNs();
      const uint8_t type = ev->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        const xcb_create_notify_event_t* cn = (const xcb_create_notify_event_t*)ev;
        // Watch every new top-level window for drawing from the start.
        xcb_damage_create(c, xcb_generate_id(c), cn->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(c);
      } else if (type == XCB_MAP_NOTIFY) {
        const xcb_map_notify_event_t* mn = (const xcb_map_notify_event_t*)ev;
        if (mappedCount < kMaxWindows) mapped[mappedCount++] = mn->window;
      } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
        const xcb_damage_notify_event_t* dn = (const xcb_damage_notify_event_t*)ev;
        int isMapped = 0;
        for (int i = 0; i < mappedCount; ++i) isMapped |= mapped[i] == dn->drawable;
        if (isMapped && dn->geometry.width >= minSize && dn->geometry.height >= minSize) {
          printf("frame %lld %dx%d\n", at, dn->geometry.width, dn->geometry.height);
          fflush(stdout);
          xcb_disconnect(c);
          return 0;
        }
      }
      free(ev);
    }
    if (xcb_connection_has_error(c)) {
      fprintf(stderr, "frame_watch: lost the display\n");
      return 1;
    }
    const long long left = deadline - nowNs();
    if (left <= 0) {
      fprintf(stderr, "frame_watch: no frame within %.0f s\n", timeoutS);
      return 1;
    }
    poll(&pfd, 1, (int)(left / 1000000 + 1));
  }
}
