/* Preloaded into the application by scripts/frame-timing: notes, on the monotonic clock, every
 * image that reaches the X server and its rectangle, one line each in the file named by
 * FRAME_TIMING_LOG ("call seconds x y width height"). Qt's xcb backend flushes a raster window
 * with xcb_shm_put_image when the server has shared memory and with xcb_put_image or a copy from
 * a server pixmap otherwise; all three are noted so that the script can tell which one is used. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct xcb_connection_t xcb_connection_t;
typedef struct {
  unsigned int sequence;
} xcb_void_cookie_t;

static FILE* out;

static void note(const char* call, int x, int y, int width, int height) {
  if (!out) {
    const char* path = getenv("FRAME_TIMING_LOG");
    out = fopen(path ? path : "/dev/null", "w");
    if (!out) return;
    setvbuf(out, NULL, _IOLBF, 0);
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(out, "%s %.6f %d %d %d %d\n", call, (double)now.tv_sec + (double)now.tv_nsec / 1e9, x, y, width, height);
}

#define NEXT(name) \
  static __typeof__(&name) next; \
  if (!next) next = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, uint32_t drawable, uint32_t gc, uint16_t total_width,
                                    uint16_t total_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
                                    uint16_t src_height, int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset) {
  NEXT(xcb_shm_put_image);
  note("shm_put_image", dst_x, dst_y, src_width, src_height);
  return next(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth,
              format, send_event, shmseg, offset);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width,
                                uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth,
                                uint32_t data_len, const uint8_t* data) {
  NEXT(xcb_put_image);
  note("put_image", dst_x, dst_y, width, height);
  return next(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}

xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, uint32_t src, uint32_t dst, uint32_t gc, int16_t src_x,
                                int16_t src_y, int16_t dst_x, int16_t dst_y, uint16_t width, uint16_t height) {
  NEXT(xcb_copy_area);
  note("copy_area", dst_x, dst_y, width, height);
  return next(c, src, dst, gc, src_x, src_y, dst_x, dst_y, width, height);
}
