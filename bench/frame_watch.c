// Watches an X display for the first frame drawn into a new top-level window and prints when it came.
//   frame_watch [--min-size PIXELS] [--timeout SECONDS]
// Prints "ready" once it listens, then "frame <CLOCK_MONOTONIC ns> <width>x<height>" for the first
// drawing (X DAMAGE) into a mapped top-level window at least PIXELS wide and high, and exits 0. Mapping alone
// is not a frame: the program must draw.
// Seen from outside, the same way for every program, so no program needs a hook to be measured.
#include <poll.h>
#include <stdint.h>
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

  // Mapping a window reports its whole area as damaged although nobody drew into it yet (the server exposes
  // it), so that report must not count as a frame. On MapNotify the window's damage is cleared with a Subtract
  // request; reports generated before the server processed that request (their sequence number is older) are
  // the map's own; the first report after it is the program's first drawing.
  struct Watched {
    xcb_window_t window;
    xcb_damage_damage_t damage;
    uint32_t clearedAt;  // sequence of the last Subtract, sent on map and on every move or resize; 0 until mapped
  } watched[kMaxWindows];
  int watchedCount = 0;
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
        if (watchedCount < kMaxWindows) {
          const xcb_damage_damage_t damage = xcb_generate_id(c);
          xcb_damage_create(c, damage, cn->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
          watched[watchedCount++] = (struct Watched){cn->window, damage, 0};
          xcb_flush(c);
        }
      } else if (type == XCB_MAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY) {
        // A move or resize of a mapped window copies or exposes its area too: cleared the same way.
        const xcb_window_t window = type == XCB_MAP_NOTIFY ? ((const xcb_map_notify_event_t*)ev)->window
                                                           : ((const xcb_configure_notify_event_t*)ev)->window;
        for (int i = 0; i < watchedCount; ++i) {
          if (watched[i].window != window || (type == XCB_CONFIGURE_NOTIFY && watched[i].clearedAt == 0)) continue;
          watched[i].clearedAt = xcb_damage_subtract(c, watched[i].damage, XCB_NONE, XCB_NONE).sequence;
          xcb_flush(c);
        }
      } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
        const xcb_damage_notify_event_t* dn = (const xcb_damage_notify_event_t*)ev;
        int drawn = 0;
        for (int i = 0; i < watchedCount; ++i) {
          // Unsigned difference: full sequence numbers wrap around.
          drawn |= watched[i].window == dn->drawable && watched[i].clearedAt != 0 &&
                   (int32_t)(ev->full_sequence - watched[i].clearedAt) >= 0;
        }
        if (drawn && dn->geometry.width >= minSize && dn->geometry.height >= minSize) {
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
