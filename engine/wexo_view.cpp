/*
 * Works out how a page is shown in a window: whether it scales by whole multiples, how far it is
 * enlarged beforehand and which rectangle it fills. The pixel-perfect result is an input to the
 * scale and rectangle functions, so it has to be known first. No state is kept between calls.
 */
#include "wexo_view.h"

namespace {

int32_t sat32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// The platform's automatic rule.
int automatic_pixel_perfect(const wexo_view_sizes &v, const wexo_config_record &c) {
  if (v.page_w <= 0 || v.page_h <= 0) return 0;  // no page
  if (c.pixel_perfect >= 0) return c.pixel_perfect;
  if (v.page_w >= 720) return 0;
  if (v.window_w <= 0 || v.window_h <= 0) return 0;
  const int64_t ww = v.window_w, wh = v.window_h, pw = v.page_w, ph = v.page_h;
  if (v.windowed && ww >= pw && wh >= ph) return 1;
  // The tighter axis decides: 1 when the largest whole multiple of the page covers at least nine
  // tenths of it. A 320-wide page covers 960 of 1000 (1), but only 640 of 800 (0).
  const int64_t window_aspect = (ww << 8) / wh, page_aspect = (pw << 8) / ph;
  if (window_aspect < page_aspect) return ww - ww % pw >= ww * 9 / 10 ? 1 : 0;
  return wh - wh % ph >= wh * 9 / 10 ? 1 : 0;
}

}  // namespace

int wexo_view_pixel_perfect(const wexo_view_sizes &v, const wexo_config_record &c) {
  if (c.software_blit) return 1;
  return automatic_pixel_perfect(v, c);
}

int wexo_view_preblit_scale(const wexo_view_sizes &v, const wexo_config_record &c, int pixel_perfect) {
  if (c.software_blit || c.framebuffer || pixel_perfect) return 1;
  int scale = 1;
  if (c.preblit_scale > 0) {
    scale = c.preblit_scale > 8 ? 8 : c.preblit_scale;
  } else {
    const int64_t pw = v.page_w, ph = v.page_h, sw = v.screen_w, sh = v.screen_h;
    // Takes the largest factor that leaves the page below screen / k on either axis: 480 x 270 on
    // 1920 x 1080 fails at 4 (480 is not below 480) and gives 3.
    for (int k = 4; k >= 2; k--)
      if (pw < sw / k || ph < sh / k) {
        scale = k;
        break;
      }
  }
  while (scale > 1 && (int64_t(v.page_w) * scale > WEXO_VIEW_MAX_SCALED || int64_t(v.page_h) * scale > WEXO_VIEW_MAX_SCALED))
    scale--;
  return scale;
}

wexo_view_rect wexo_view_dest_rect(const wexo_view_sizes &v, const wexo_config_record &c, int pixel_perfect) {
  if (c.draw_rect[2] > 0 && c.draw_rect[3] > 0) return {c.draw_rect[0], c.draw_rect[1], c.draw_rect[2], c.draw_rect[3]};
  if (v.window_w <= 0 || v.window_h <= 0 || v.page_w <= 0 || v.page_h <= 0) return {0, 0, 0, 0};
  const int64_t ww = v.window_w, wh = v.window_h, pw = v.page_w, ph = v.page_h;
  int64_t w, h;
  if (pixel_perfect) {
    int64_t k = ww / pw < wh / ph ? ww / pw : wh / ph;
    // A page larger than the window keeps its full size, so the centred offset turns negative.
    if (k < 1) k = 1;
    w = k * pw;
    h = k * ph;
  } else if (double(pw) / double(ph) > double(ww) / double(wh)) {
    w = ww;
    h = int64_t(double(ph) * double(ww) / double(pw));
  } else {
    h = wh;
    w = int64_t(double(pw) * double(wh) / double(ph));
  }
  return {sat32((ww - w) / 2), sat32((wh - h) / 2), sat32(w), sat32(h)};
}

void wexo_view_window_size(int size_set, int32_t config_w, int32_t config_h, int32_t width, int32_t height,
                           int32_t fallback_w, int32_t fallback_h, int32_t *out_w, int32_t *out_h) {
  int32_t w = width, h = height;
  if (size_set) {
    w = config_w;
    h = config_h;
    // One side below 32 discards both configured values.
    if (w < 32 || h < 32) {
      w = fallback_w;
      h = fallback_h;
    }
  }
  if (out_w) *out_w = w;
  if (out_h) *out_h = h;
}

int32_t wexo_view_fps(int64_t dt_ms) {
  if (dt_ms > 1000) dt_ms = 1000;
  // Zero and negative intervals become 1 ms, which keeps the division valid; 16 ms gives 62 in
  // 16.16.
  if (dt_ms < 2) dt_ms = 1;
  return int32_t((1000 / dt_ms) << 16);
}
