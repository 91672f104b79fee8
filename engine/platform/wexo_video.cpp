// The SDL half of the window, video and presentation (see wexo_video.h).
//
// Invariants:
// - sdl_texture, when it exists, has the size sdl_texture_w x sdl_texture_h
//   and belongs to sdl_renderer; textures are destroyed before their
//   renderer, and the renderer before its window.
// - The page texture is drawn opaque (blend mode none): a 32-bit page may
//   carry alpha 0 and would vanish under blending. Only the fps overlay
//   blends.
// - texture_linear records the scale mode last given to sdl_texture, so a
//   change between nearest and linear while running reaches the texture
//   itself (the hint only reaches textures made later).
// - A GL renderer that rasterises on the host CPU (Mesa's llvmpipe or
//   softpipe, as under a virtual X server) is replaced by SDL's software
//   renderer on the window's own framebuffer, unless the user named a render
//   driver: the picture is the same, at a fraction of the host time.
// - On Linux with no GPU device node (see wexo_gpu_node_exists), a GL could
//   only rasterise on the CPU, so the software renderer is chosen before the
//   window is made, and no GL is loaded at all. Machines with a device node
//   keep the GL probe above.
// - A presentation that would show exactly what the window already shows
//   (same page and palette, destination rectangle and scale mode, no fps
//   counter, the same window and renderer) is skipped, unless the window may
//   have lost or changed its contents since (wexo_video_contents_lost, and
//   every window or renderer rebuilt here). Renderers whose present waits
//   for the display's refresh never skip: that wait paces the loop.
// - xlib_display_known is cleared whenever a window, renderer or second
//   window is made or destroyed here, so wexo_video_xlib_display never
//   answers from a window set-up that is gone (the X11 watch is reset with
//   it).
// - Every bitmap made here (bmp32, fps_bmp, and the pre-scaled page of the
//   blit module) is destroyed by wexo_video_exit, so the live-object count
//   returns to its start.
#include "platform/wexo_video.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "platform/wexo_events.h"
#include "platform/wexo_x11_watch.h"
#include "wexo_bitmap_util.h"
#include "wexo_config.h"
#include "wexo_core.h"
#include "wexo_text.h"

int wexo_screen_mode = 1;
int wexo_video_inited = 0;

namespace {

int32_t smoothed_fps = 0;  // 16.16
int32_t frame_start_t = 0;
int desktop_w = 0, desktop_h = 0;

SDL_Window *sdl_window = nullptr;
SDL_Renderer *sdl_renderer = nullptr;
SDL_Texture *sdl_texture = nullptr;
int sdl_texture_w = 0, sdl_texture_h = 0;
int texture_linear = -1;  // scale mode given to sdl_texture: 0 nearest, 1 linear, -1 none yet
SDL_Texture *fps_texture = nullptr;
cbitmap *fps_bmp = nullptr;
cbitmap *bmp32 = nullptr;  // the 32-bit expansion of an 8-bit frame, kept between frames
const char *scale_hint = nullptr;
// The page texture's format: ARGB words, or the window's own XRGB words under
// the software renderer, whose scaled copy is a plain stretch only between
// equal formats (the page is drawn opaque, so its alpha byte is not read).
Uint32 page_format = SDL_PIXELFORMAT_ARGB8888;

// The window icon, copied from the caller's bitmap.
std::vector<uint32_t> icon_pixels;
int icon_w = 0, icon_h = 0;

SDL_Window *sdl_window_display = nullptr;
// What wexo_video_xlib_display answers, once known for the current windows.
bool xlib_display_known = false;
void *xlib_display = nullptr;
SDL_GLContext display_gl = nullptr;

// What the window shows: a copy of the last presented page (its rows, and
// for an 8-bit page the palette it was expanded through) and how it was
// drawn. valid is false until a presentation sets it, and is cleared
// whenever the window may have lost or changed its contents.
struct shown_record {
  bool valid = false;
  int width = 0, height = 0, depth = 0;
  wexo_view_rect rect = {};
  int linear = -1;
  std::vector<uint8_t> bytes;  // the rows, then the palette
};
shown_record shown;
// True when sdl_renderer's present waits for the display's refresh. SDL's
// software renderer reports vsync but never waits.
bool present_waits = true;

void forget_shown() { shown.valid = false; }

void forget_xlib_display() {
  xlib_display_known = false;
  xlib_display = nullptr;
  wexo_x11_watch_reset();
}

bool no_window_run() { return cconfig.headless || cconfig.framebuffer; }

void set_scale_hint(bool linear) {
  const char *want = linear ? "linear" : "nearest";
  if (scale_hint != want) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, want);
    scale_hint = want;
  }
}

void apply_texture_scale_mode(bool linear) {
  if (!sdl_texture || texture_linear == int(linear)) return;
  SDL_SetTextureScaleMode(sdl_texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  texture_linear = int(linear);
}

void destroy_textures() {
  if (sdl_texture) SDL_DestroyTexture(sdl_texture);
  if (fps_texture) SDL_DestroyTexture(fps_texture);
  sdl_texture = fps_texture = nullptr;
  sdl_texture_w = sdl_texture_h = 0;
  texture_linear = -1;
}

void destroy_window() {
  forget_shown();
  forget_xlib_display();
  destroy_textures();
  if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
  sdl_renderer = nullptr;
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  sdl_window = nullptr;
}

void apply_icon() {
  if (!sdl_window || icon_pixels.empty()) return;
  SDL_Surface *s = SDL_CreateRGBSurfaceFrom(icon_pixels.data(), icon_w, icon_h, 32, icon_w * 4, 0xff0000, 0xff00,
                                            0xff, 0xff000000u);
  if (!s) return;
  SDL_SetWindowIcon(sdl_window, s);
  SDL_FreeSurface(s);
}

// ---- logging ----

// The name of a pixel format for the log: SDL's name without its prefix for
// the common formats, "Unknwon" for 0, the value in hexadecimal otherwise.
std::string pixel_format_label(Uint32 format) {
  static const Uint32 named[] = {
      SDL_PIXELFORMAT_INDEX1LSB, SDL_PIXELFORMAT_INDEX1MSB, SDL_PIXELFORMAT_INDEX4LSB, SDL_PIXELFORMAT_INDEX4MSB,
      SDL_PIXELFORMAT_INDEX8,    SDL_PIXELFORMAT_RGB332,    SDL_PIXELFORMAT_RGB444,    SDL_PIXELFORMAT_RGB555,
      SDL_PIXELFORMAT_RGB565,    SDL_PIXELFORMAT_ARGB4444,  SDL_PIXELFORMAT_ARGB1555,  SDL_PIXELFORMAT_BGR555,
      SDL_PIXELFORMAT_BGR565,    SDL_PIXELFORMAT_ABGR4444,  SDL_PIXELFORMAT_ABGR1555,  SDL_PIXELFORMAT_RGB888,
      SDL_PIXELFORMAT_ARGB8888,  SDL_PIXELFORMAT_ARGB2101010, SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_BGR888,
      SDL_PIXELFORMAT_ABGR8888,  SDL_PIXELFORMAT_BGRA8888,  SDL_PIXELFORMAT_RGB24,     SDL_PIXELFORMAT_BGR24,
      SDL_PIXELFORMAT_YV12,      SDL_PIXELFORMAT_YUY2,      SDL_PIXELFORMAT_YVYU,      SDL_PIXELFORMAT_IYUV,
      SDL_PIXELFORMAT_UYVY};
  if (format == 0) return "Unknwon";
  for (Uint32 f : named)
    if (f == format) {
      const char *n = SDL_GetPixelFormatName(format);
      static const char prefix[] = "SDL_PIXELFORMAT_";
      if (n && std::strncmp(n, prefix, sizeof prefix - 1) == 0) return n + sizeof prefix - 1;
      break;
    }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%8.8x", unsigned(format));
  return hex;
}

void log_renderer_report(const SDL_RendererInfo &info) {
  wexo_debugf("  renderer %s:\n", info.name ? info.name : "");
  std::string names;
  for (int bit = 0; bit < 32; bit++) {
    const Uint32 f = Uint32(1) << bit;
    if (!(info.flags & f)) continue;
    if (!names.empty()) names += " | ";
    if (f == SDL_RENDERER_ACCELERATED) {
      names += "Accelerated";
    } else if (f == SDL_RENDERER_PRESENTVSYNC) {
      names += "PresentVSync";
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%8.8x", unsigned(f));
      names += hex;
    }
  }
  wexo_debugf("   flags: 0x%8.8X (%s)\n", unsigned(info.flags), names.c_str());
  std::string formats;
  for (Uint32 i = 0; i < info.num_texture_formats && i < 16; i++) {
    if (i) formats += ", ";
    formats += pixel_format_label(info.texture_formats[i]);
  }
  wexo_debugf("   texture formats (%d): %s\n", int(info.num_texture_formats), formats.c_str());
  if (info.max_texture_width || info.max_texture_height)
    wexo_debugf("   max texture size: %dx%d\n", info.max_texture_width, info.max_texture_height);
}

// ---- building the window ----

bool display_exists(int d) { return d >= 0 && d < SDL_GetNumVideoDisplays(); }

// Position and size of the window to make (get_window_xy).
void get_window_xy(int *x, int *y, int *w, int *h) {
  *x = *y = int(SDL_WINDOWPOS_UNDEFINED);
  if (cconfig.window_x != -1) *x = cconfig.window_x;
  if (cconfig.window_y != -1) *y = cconfig.window_y;
  const bool full = wexo_screen_mode == 1;
  if (full) *x = *y = 0;
  const int d = cconfig.display;
  if (display_exists(d)) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(d, &b) == 0) {
      if (*x == int(SDL_WINDOWPOS_UNDEFINED)) *x = 0;
      if (*y == int(SDL_WINDOWPOS_UNDEFINED)) *y = 0;
      *x += b.x;
      *y += b.y;
      wexo_debugf("adding display boundary offset: %d %d (%d %d)\n", *x, *y, b.w, b.h);
    }
  }
  if (full) {
    SDL_DisplayMode m;
    if (display_exists(d) && SDL_GetCurrentDisplayMode(d, &m) == 0) {
      desktop_w = m.w;
      desktop_h = m.h;
      wexo_debugf("fullscreen; updated desktop of display %d to %d %d\n", d, m.w, m.h);
    }
    wexo_debugf("setting fullscreen window size to %d %d\n", desktop_w, desktop_h);
    *w = desktop_w;
    *h = desktop_h;
  }
}

Uint32 window_flags() {
  if (wexo_screen_mode == 1) return cconfig.fullscreen_method == 2 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  Uint32 f = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
  if (cconfig.frameless) f |= SDL_WINDOW_BORDERLESS;
  return f;
}

void create_window(int w, int h) {
  int x, y;
  get_window_xy(&x, &y, &w, &h);
  destroy_window();
  const char *title = wexo_state.window_title_ptr ? wexo_state.window_title_ptr : "";
  sdl_window = SDL_CreateWindow(title, x, y, w > 0 ? w : 1, h > 0 ? h : 1, window_flags());
  if (!sdl_window) wexo_fatal_error("Unable to create window");
}

// The path without a renderer: the frame is copied into the window surface.
void wexo_set_screen_software(int w, int h) {
  if (wexo_state.window_size_set) {
    wexo_view_window_size(1, cconfig.window_w, cconfig.window_h, w, h, 640, 480, &w, &h);
    wexo_debugf(" wexo_set_screen_software() window size: %d %d\n", w, h);
  } else {
    cconfig.window_w = w;
    cconfig.window_h = h;
  }
  create_window(w, h);
  apply_icon();
  forget_xlib_display();
}

// True when sdl_renderer draws through a GL whose rasteriser is software.
// Such a GL spends several cores on thread hand-offs to scale one small
// picture, where the software renderer's nearest-pixel copy costs a little
// of one.
bool renderer_is_software_gl() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdl_renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  if (!SDL_GL_GetCurrentContext()) return false;
  using get_string_fn = const unsigned char *(*)(unsigned);
  const auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const unsigned char *name = get_string(0x1F01);  // GL_RENDERER
  if (!name) return false;
  const char *text = reinterpret_cast<const char *>(name);
  wexo_debugf("  GL renderer: %s\n", text);
  for (const char *soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (std::strstr(text, soft)) return true;
  return false;
}

bool user_named_render_driver() {
  const char *named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return named && named[0];
}

// The index of SDL's software renderer, or -1.
int software_render_driver() {
  const int n = SDL_GetNumRenderDrivers();
  for (int i = 0; i < n; i++) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0) return i;
  }
  return -1;
}

// SDL's software renderer on the window's native framebuffer (no GL behind
// the window surface either, unless the user set that hint); why names the
// choice in the log. Falls back to SDL's own choice when it cannot be made.
void create_software_renderer(int index, const char *why) {
  if (!SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer *soft = SDL_CreateRenderer(sdl_window, index, 0);
  if (!soft) soft = SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_PRESENTVSYNC);
  sdl_renderer = soft;
  if (soft && SDL_GetWindowPixelFormat(sdl_window) == SDL_PIXELFORMAT_RGB888) page_format = SDL_PIXELFORMAT_RGB888;
  wexo_debugf(soft ? " %s: using the software renderer\n" : " %s: no renderer could be made\n", why);
}

// The software renderer in place of a software GL one (see the invariants).
void prefer_software_renderer() {
  if (user_named_render_driver() || !renderer_is_software_gl()) return;
  const int index = software_render_driver();
  if (index < 0) return;
  SDL_DestroyRenderer(sdl_renderer);
  sdl_renderer = nullptr;
  create_software_renderer(index, "software GL");
}

// The renderer for a new window: the software one at once where no GPU can
// exist, else SDL's choice with the software-GL check.
void create_renderer() {
  page_format = SDL_PIXELFORMAT_ARGB8888;
#ifdef __linux__
  if (!user_named_render_driver() && !wexo_gpu_node_exists("")) {
    const int index = software_render_driver();
    if (index >= 0) {
      create_software_renderer(index, "no GPU device");
      return;
    }
  }
#endif
  sdl_renderer = SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (sdl_renderer) prefer_software_renderer();
}

int wexo_set_screen_plat(int w, int h, int page_w, int /*page_h*/, int /*depth*/, int /*flags*/) {
  wexo_system_active = 1;
  if (cconfig.software_blit) {
    wexo_set_screen_software(w, h);
    return 0;
  }
  create_window(w, h);
  create_renderer();
  if (!sdl_renderer) {
    wexo_debug(" could not create sdl_renderer! dropping down to software_blit\n");
    cconfig.software_blit = 1;
    wexo_set_screen_software(w, h);
    return 0;
  }
  const int pp = wexo_get_pixel_perfect();
  wexo_debugf(pp ? "  setting filter to nearest (screen_mode %d  back page width: %d)\n"
                 : "  setting filter to linear (screen_mode %d  back page width: %d)\n",
              wexo_screen_mode, page_w);
  set_scale_hint(!pp);
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  SDL_RenderPresent(sdl_renderer);

  destroy_textures();
  fps_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 128, 8);
  if (fps_texture) SDL_SetTextureBlendMode(fps_texture, SDL_BLENDMODE_BLEND);
  if (!fps_bmp) fps_bmp = wexo_create_bitmap(128, 8, 32);

  apply_icon();
  SDL_RendererInfo info;
  present_waits = true;
  if (SDL_GetRendererInfo(sdl_renderer, &info) == 0) {
    log_renderer_report(info);
    present_waits = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.name && std::strcmp(info.name, "software") == 0);
  }
  if (sdl_window_display && wexo_screen_mode == 1) SDL_SetWindowGrab(sdl_window, SDL_TRUE);
  forget_xlib_display();
  return 0;
}

// ---- presentation ----

// The frame as 32-bit words: a 32-bit bitmap as it is, an 8-bit one
// expanded into bmp32 through wexo_palette as it is now.
cbitmap *frame_of(cbitmap *src) {
  if (src->depth == 32) return src;
  if (bmp32 && (bmp32->width != src->width || bmp32->height != src->height)) {
    wexo_destroy_bitmap(bmp32);
    bmp32 = nullptr;
  }
  if (!bmp32) bmp32 = wexo_create_bitmap(src->width, src->height, 32);
  if (!bmp32) return nullptr;
  uint32_t words[256];
  wexo_bm::palette_words(words, wexo_palette, false);
  for (int y = 0; y < src->height; y++) {
    const uint8_t *s = src->rows[y];
    uint32_t *d = wexo_row32(bmp32, y);
    for (int x = 0; x < src->width; x++) d[x] = words[s[x]];
  }
  return bmp32;
}

// The destination rectangle of this presentation; sets the scale hint and
// the page texture's scale mode to match the decision.
wexo_view_rect present_rect() {
  const wexo_view_sizes v = wexo_current_view_sizes();
  const int pp = wexo_view_pixel_perfect(v, cconfig);
  if (!(cconfig.draw_rect[2] > 0 && cconfig.draw_rect[3] > 0) && v.window_w > 0 && v.window_h > 0) {
    set_scale_hint(!pp);
    apply_texture_scale_mode(!pp);
  }
  return wexo_view_dest_rect(v, cconfig, pp);
}

bool present_with_renderer(cbitmap *frame) {
  if (!sdl_texture || sdl_texture_w != frame->width || sdl_texture_h != frame->height) {
    if (sdl_texture) SDL_DestroyTexture(sdl_texture);
    sdl_texture = SDL_CreateTexture(sdl_renderer, page_format, SDL_TEXTUREACCESS_STREAMING, frame->width,
                                    frame->height);
    texture_linear = -1;
    sdl_texture_w = sdl_texture ? frame->width : 0;
    sdl_texture_h = sdl_texture ? frame->height : 0;
    if (sdl_texture) SDL_SetTextureBlendMode(sdl_texture, SDL_BLENDMODE_NONE);
  }
  if (sdl_texture) SDL_UpdateTexture(sdl_texture, nullptr, frame->pixels, frame->width * 4);
  SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer);
  const wexo_view_rect r = present_rect();
  if (sdl_texture && r.w > 0 && r.h > 0) {
    const SDL_Rect dst = {r.x, r.y, r.w, r.h};
    SDL_RenderCopy(sdl_renderer, sdl_texture, nullptr, &dst);
  }
  if (r.w >= 128 && r.h >= 8 && cconfig.show_fps && fps_bmp && fps_texture) {
    wexo_clear_bitmap(fps_bmp);
    char text[32];
    std::snprintf(text, sizeof text, "%03d fps", wexo_get_fps());
    // One-colour drawing writes the colour word whole, alpha included; the
    // bold font's own 32-bit glyphs would be blended onto the transparent
    // bitmap, which keeps its alpha of 0, and the counter would not show.
    wexo_draw_text_ex(fps_bmp, text, wexo_font2, 1, 1, WEXO_TEXT_ONE_COLOUR, 0xffffffffu);
    SDL_UpdateTexture(fps_texture, nullptr, fps_bmp->pixels, 128 * 4);
    const SDL_Rect corner = {0, 0, 128, 8};
    SDL_RenderCopy(sdl_renderer, fps_texture, nullptr, &corner);
  }
  SDL_RenderPresent(sdl_renderer);
  return sdl_texture != nullptr;
}

// One pixel into a surface of a format other than 32-bit words.
void put_surface_pixel(SDL_Surface *s, uint8_t *row, int x, uint32_t argb) {
  const Uint32 v = SDL_MapRGB(s->format, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb));
  uint8_t *p = row + size_t(x) * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: *p = Uint8(v); break;
    case 2: std::memcpy(p, &v, 2); break;  // little-endian: the low bytes
    case 3: p[0] = Uint8(v), p[1] = Uint8(v >> 8), p[2] = Uint8(v >> 16); break;
    default: std::memcpy(p, &v, 4); break;
  }
}

bool present_in_software(cbitmap *src, cbitmap *frame) {
  if (cconfig.show_fps) {
    if (frame == src) {  // the application's own 32-bit page: draw on a copy
      if (bmp32 && (bmp32->width != src->width || bmp32->height != src->height)) {
        wexo_destroy_bitmap(bmp32);
        bmp32 = nullptr;
      }
      if (!bmp32) bmp32 = wexo_create_bitmap(src->width, src->height, 32);
      if (!bmp32) return false;
      std::memcpy(bmp32->pixels, src->pixels, size_t(src->width) * size_t(src->height) * 4);
      frame = bmp32;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%03d", wexo_get_fps());
    wexo_draw_text_phat(frame, text, wexo_font1, 1, 1, 0, 0, 0xffffff);
  }
  SDL_Surface *s = sdl_window ? SDL_GetWindowSurface(sdl_window) : nullptr;
  if (!s) return false;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  const wexo_view_rect r = present_rect();
  auto *base = static_cast<uint8_t *>(s->pixels);
  const size_t row_bytes = size_t(s->w) * s->format->BytesPerPixel;
  for (int y = 0; y < s->h; y++) std::memset(base + size_t(y) * size_t(s->pitch), 0, row_bytes);
  // The rectangle clipped to the surface.
  const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.w, s->w), y1 = std::min<int64_t>(int64_t(r.y) + r.h, s->h);
  if (r.w > 0 && r.h > 0 && x1 > x0 && y1 > y0) {
    const int64_t n = y1 - y0, m = x1 - x0;
    const int64_t step = (int64_t(frame->width) << 16) / m;
    const Uint32 f = s->format->format;
    const bool words = f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
    int64_t last_sy = -1;
    for (int64_t i = 0; i < n; i++) {
      const int64_t sy = i * frame->height / n;
      uint8_t *drow = base + size_t(y0 + i) * size_t(s->pitch);
      if (sy == last_sy && words) {  // the same source row again: copy the row just made
        std::memcpy(drow + x0 * 4, drow - s->pitch + x0 * 4, size_t(m) * 4);
        continue;
      }
      last_sy = sy;
      const uint32_t *srow = wexo_row32(frame, int(sy));
      if (words) {
        uint32_t *d = reinterpret_cast<uint32_t *>(drow) + x0;
        int64_t pos = 0;
        for (int64_t j = 0; j < m; j++, pos += step) d[j] = srow[pos >> 16];
      } else {
        int64_t pos = 0;
        for (int64_t j = 0; j < m; j++, pos += step) put_surface_pixel(s, drow, int(x0 + j), srow[pos >> 16]);
      }
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return SDL_UpdateWindowSurface(sdl_window) == 0;
}

// True when presenting page src would show what the window already shows
// (see the invariants); otherwise records src as what will be shown.
bool already_shown(const cbitmap *src) {
  if (cconfig.show_fps || (sdl_renderer && present_waits)) {
    forget_shown();
    return false;
  }
  const wexo_view_rect r = present_rect();
  const size_t row = size_t(src->width) * (src->depth == 32 ? 4 : 1), rows = size_t(src->height);
  const uint8_t *palette = src->depth == 32 ? nullptr : wexo_palette;
  const size_t n = row * rows + (palette ? WEXO_PALETTE_BYTES : 0);
  bool same = shown.valid && shown.width == src->width && shown.height == src->height && shown.depth == src->depth &&
              shown.rect.x == r.x && shown.rect.y == r.y && shown.rect.w == r.w && shown.rect.h == r.h &&
              shown.linear == texture_linear && shown.bytes.size() == n;
  for (size_t y = 0; same && y < rows; y++) same = std::memcmp(&shown.bytes[y * row], src->rows[y], row) == 0;
  if (same && palette) same = std::memcmp(&shown.bytes[rows * row], palette, WEXO_PALETTE_BYTES) == 0;
  if (same) return true;
  shown.width = src->width;
  shown.height = src->height;
  shown.depth = src->depth;
  shown.rect = r;
  shown.bytes.resize(n);
  for (size_t y = 0; y < rows; y++) std::memcpy(&shown.bytes[y * row], src->rows[y], row);
  if (palette) std::memcpy(&shown.bytes[rows * row], palette, WEXO_PALETTE_BYTES);
  shown.valid = true;
  return false;
}

}  // namespace

// The window layer's half of a blit or sprite draw aimed at wexo_screen.
void wexo_blit_to_video_plat(cbitmap *src, int sx, int sy, int dx, int dy, int, int) {
  if (sx || sy || dx || dy) return;  // only a whole bitmap at the origin is shown
  if (!src || no_window_run() || !sdl_window) return;
  if (wexo_state.present_hook) {
    wexo_state.present_hook();
    return;
  }
  if (already_shown(src)) return;
  cbitmap *frame = frame_of(src);
  if (!frame) {
    forget_shown();
    return;
  }
  const bool shown_now = sdl_renderer ? present_with_renderer(frame) : present_in_software(src, frame);
  if (!shown_now)
    forget_shown();
  else  // the texture made by the first presentation takes its scale mode there
    shown.linear = texture_linear;
}

void wexo_video_contents_lost() { forget_shown(); }

bool wexo_gpu_node_exists(const char *root) {
  const std::string base = root ? root : "";
  for (const char *node : {"/dev/nvidiactl", "/dev/nvidia0", "/dev/kgsl-3d0", "/dev/mali0"})
    if (access((base + node).c_str(), F_OK) == 0) return true;
  DIR *dri = opendir((base + "/dev/dri").c_str());
  if (!dri) return false;
  bool found = false;
  while (const dirent *e = readdir(dri))
    if (std::strncmp(e->d_name, "card", 4) == 0 || std::strncmp(e->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  closedir(dri);
  return found;
}

int wexo_get_preblit_scale() {
  const wexo_view_sizes v = wexo_current_view_sizes();
  return wexo_view_preblit_scale(v, cconfig, wexo_view_pixel_perfect(v, cconfig));
}

int wexo_get_pixel_perfect() { return wexo_view_pixel_perfect(wexo_current_view_sizes(), cconfig); }

wexo_view_sizes wexo_current_view_sizes() {
  wexo_view_sizes v = {};
  wexo_get_platform_window_size(&v.window_w, &v.window_h);
  v.screen_w = wexo_screen->width;
  v.screen_h = wexo_screen->height;
  if (wexo_back_page) {
    v.page_w = wexo_back_page->width;
    v.page_h = wexo_back_page->height;
  }
  v.windowed = wexo_screen_mode == 0;
  return v;
}

wexo_view_rect wexo_get_dest_rect() {
  const wexo_view_sizes v = wexo_current_view_sizes();
  return wexo_view_dest_rect(v, cconfig, wexo_view_pixel_perfect(v, cconfig));
}

void wexo_get_platform_window_size(int *width, int *height) {
  int w = 0, h = 0;
  if (sdl_window) SDL_GetWindowSize(sdl_window, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

int wexo_video_init() {
  if (wexo_video_inited) return 0;
  wexo_video_inited = 1;
  if (!wexo_palette) wexo_palette = wexo_create_palette();
  if (wexo_palette)
    for (int i = 0; i < 256; i++) wexo_palette[3 * i] = wexo_palette[3 * i + 1] = wexo_palette[3 * i + 2] = uint8_t(i);
  if (!wexo_black_palette) wexo_black_palette = wexo_create_palette();
  desktop_w = desktop_h = 0;
  if (!cconfig.headless && SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
      desktop_w = m.w;
      desktop_h = m.h;
    }
  }
  return 0;
}

int wexo_video_exit() {
  if (!wexo_video_inited) return 0;
  wexo_video_inited = 0;
  wexo_destroy_bitmap(wexo_back_page);
  wexo_back_page = nullptr;
  wexo_destroy_bitmap(fattened_back_page);
  fattened_back_page = nullptr;
  wexo_destroy_bitmap(bmp32);
  bmp32 = nullptr;
  wexo_destroy_bitmap(fps_bmp);
  fps_bmp = nullptr;
  wexo_destroy_mouse_bmp();
  wexo_destroy_palette(wexo_palette);
  wexo_destroy_palette(wexo_black_palette);
  wexo_palette = wexo_black_palette = nullptr;
  if (!cconfig.headless) {
    destroy_window();
    if (display_gl) SDL_GL_DeleteContext(display_gl);
    if (sdl_window_display) SDL_DestroyWindow(sdl_window_display);
    display_gl = nullptr;
    sdl_window_display = nullptr;
    forget_xlib_display();
  }
  wexo_screen_actual = cbitmap{};
  return 0;
}

int wexo_set_screen(int width, int height, int depth, int flags) {
  wexo_debugf("wexo_set_screen %d %d %d %x\n", width, height, depth, unsigned(flags));
  if (width == 0 || height == 0) {
    width = desktop_w;
    height = desktop_h;
    wexo_debugf("retrieving desktop resolution: %d %d\n", width, height);
  }
  int32_t ww, wh;
  if (wexo_state.window_size_set) {
    wexo_view_window_size(1, cconfig.window_w, cconfig.window_h, width, height, 640, 540, &ww, &wh);
    cconfig.window_w = ww;
    cconfig.window_h = wh;
    wexo_debugf(" window size: %d %d\n", ww, wh);
  } else {
    ww = width;
    wh = height;
    cconfig.window_w = ww;
    cconfig.window_h = wh;
  }
  if (flags & 0x100) {
    if (cconfig.windowed) wexo_screen_mode = 0;
  } else if (flags & 0xc) {
    wexo_screen_mode = (flags & 0x8) ? 1 : 0;
  }
  if ((ww == 0 || wh == 0) && (width == 0 || height == 0)) {
    width = ww = 384;
    height = wh = 216;
  }
  if (!wexo_back_page || wexo_back_page->width != width || wexo_back_page->height != height ||
      wexo_back_page->depth != depth) {
    wexo_destroy_bitmap(wexo_back_page);
    wexo_back_page = wexo_create_bitmap(width, height, depth);
    if (!wexo_back_page) {
      wexo_debugf("wexo_set_screen: no back page of %d by %d at depth %d\n", width, height, depth);
      return -1;
    }
  }
  if (!no_window_run()) {
    const int r = wexo_set_screen_plat(ww, wh, width, height, depth, flags);
    if (r) return r;
  }
  wexo_screen_actual = cbitmap{};
  wexo_screen->width = ww;
  wexo_screen->height = wh;
  wexo_screen->depth = depth;
  wexo_screen->clip_left = wexo_screen->clip_top = 0;
  wexo_screen->clip_right = ww;
  wexo_screen->clip_bottom = wh;
  wexo_debugf(" desktop size: %d %d\n", desktop_w, desktop_h);
  wexo_debug("ok\n");
  return 0;
}

void wexo_set_window_size(int width, int height) {
  cconfig.window_w = width;
  cconfig.window_h = height;
  wexo_state.window_size_set = 1;
}

void wexo_set_windowed(int windowed) {
  if (no_window_run()) return;
  wexo_screen_mode = windowed ? 0 : 1;
  if (wexo_back_page)
    wexo_set_screen_plat(wexo_screen->width, wexo_screen->height, wexo_back_page->width, wexo_back_page->height,
                         wexo_screen->depth, 0);
}

int wexo_get_windowed() { return wexo_screen_mode == 0 ? 1 : 0; }

void wexo_toggle_fullscreen() {
  if (no_window_run()) return;
  wexo_screen_mode = wexo_screen_mode ? 0 : 1;
  if (wexo_back_page)
    wexo_set_screen_plat(wexo_screen->width, wexo_screen->height, wexo_back_page->width, wexo_back_page->height,
                         wexo_screen->depth, 0);
}

int wexo_get_desktop_width() { return desktop_w; }
int wexo_get_desktop_height() { return desktop_h; }
int wexo_get_window_width() { return wexo_screen_mode == 1 ? desktop_w : wexo_screen->width; }
int wexo_get_window_height() { return wexo_screen_mode == 1 ? desktop_h : wexo_screen->height; }

void wexo_register_frame_start_for_fps() { frame_start_t = wexo_get_time(); }

void wexo_register_frame_end_for_fps() {
  const int32_t now = wexo_get_time();
  smoothed_fps = wexo_view_fps(int32_t(uint32_t(now) - uint32_t(frame_start_t)));
  frame_start_t = now;
}

int wexo_get_fps() { return smoothed_fps >> 16; }

void wexo_blit_back_page() {
  if (!wexo_back_page) return;
  wexo_blit(wexo_back_page, wexo_screen, 0, 0, 0, 0, wexo_screen->width, wexo_screen->height);
}

void wexo_flip_screen() {}

void wexo_set_window_icon(cbitmap *icon) {
  if (!icon || icon->depth != 32 || !icon->pixels) return;
  icon_w = icon->width;
  icon_h = icon->height;
  icon_pixels.assign(size_t(icon_w) * size_t(icon_h), 0);
  for (int y = 0; y < icon_h; y++) std::memcpy(&icon_pixels[size_t(y) * size_t(icon_w)], icon->rows[y], size_t(icon_w) * 4);
  apply_icon();
}

void update_sdl_window_title(const char *title) {
  if (sdl_window && title) SDL_SetWindowTitle(sdl_window, title);
}

int wexo_num_video_displays() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  const int n = SDL_GetNumVideoDisplays();
  return n < 0 ? 0 : n;
}

int wexo_choose_display(const char *pattern, int width, int height) {
  const int n = wexo_num_video_displays();
  if (n < 2) return -1;
  if (cconfig.ext_display > 0) return cconfig.ext_display;
  auto offers_mode = [&](int d) {
    const int modes = SDL_GetNumDisplayModes(d);
    for (int i = 0; i < modes; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(d, i, &m) == 0 && m.w == width && m.h == height) return true;
    }
    return false;
  };
  if (pattern && pattern[0]) {
    for (int d = n - 1; d >= 0; d--) {
      const char *name = SDL_GetDisplayName(d);
      std::string letters;
      for (const char *p = name ? name : ""; *p; p++)
        if (std::isalpha(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 128)
          letters += char(std::tolower(static_cast<unsigned char>(*p)));
      if (letters.find(pattern) != std::string::npos && offers_mode(d)) return d;
    }
  }
  for (int d = n - 1; d >= 0; d--)
    if (offers_mode(d)) return d;
  return -1;
}

int wexo_open_display(int display, int width, int height) {
  if (!display_exists(display)) return -1;
  SDL_Rect b;
  if (SDL_GetDisplayBounds(display, &b) != 0) return -1;
  if (width <= 0) width = b.w;
  if (height <= 0) height = b.h;
  wexo_debugf("wexo_open_display: %d %d (%d %d)\n", b.x, b.y, width, height);
  if (display_gl) SDL_GL_DeleteContext(display_gl);
  if (sdl_window_display) SDL_DestroyWindow(sdl_window_display);
  display_gl = nullptr;
  forget_xlib_display();
  sdl_window_display = SDL_CreateWindow("", b.x, b.y, width, height,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
  if (!sdl_window_display) return -1;
  display_gl = SDL_GL_CreateContext(sdl_window_display);
  return 0;
}

void log_system_info() {
  const int drivers = SDL_GetNumVideoDrivers();
  if (drivers > 0) {
    std::string line = "Built-in video drivers:";
    for (int i = 0; i < drivers; i++) {
      char item[80];
      const char *name = SDL_GetVideoDriver(i);
      std::snprintf(item, sizeof item, " %d %s", i, name ? name : "");
      line += item;
    }
    wexo_debug((line + "\n").c_str());
  } else {
    wexo_debug("No built-in video drivers\n");
  }
  const char *current = SDL_GetCurrentVideoDriver();
  wexo_debugf("Current video driver: %s\n", current ? current : "none");

  const int renderers = SDL_GetNumRenderDrivers();
  if (renderers > 0) {
    wexo_debug("Built-in render drivers:\n");
    for (int i = 0; i < renderers; i++) {
      SDL_RendererInfo info;
      if (SDL_GetRenderDriverInfo(i, &info) == 0) log_renderer_report(info);
    }
  } else {
    wexo_debug("No built-in render drivers\n");
  }
  SDL_RendererInfo info;
  if (sdl_renderer && SDL_GetRendererInfo(sdl_renderer, &info) == 0) log_renderer_report(info);

  const int displays = wexo_num_video_displays();
  if (displays <= 0) {
    wexo_debug("No displays found\n");
    return;
  }
  wexo_debug("Displays:\n");
  for (int d = 0; d < displays; d++) {
    const char *name = SDL_GetDisplayName(d);
    wexo_debugf("[%s]\n ", name ? name : "");
    const int modes = SDL_GetNumDisplayModes(d);
    for (int i = 0; i < modes; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(d, i, &m) != 0) continue;
      wexo_debugf("  display_mode %d: %d x %d (%d) %s\n", i, m.w, m.h, m.refresh_rate, pixel_format_label(m.format).c_str());
    }
  }
}

void calculate_emucol(uint32_t table[256], int divisor) {
  if (!table) return;
  if (divisor < 1) divisor = 1;
  const uint8_t *p = wexo_bm::palette_or_default(wexo_palette);
  for (int i = 0; i < 256; i++)
    table[i] = 0xff000000u | uint32_t(p[3 * i] / divisor) << 16 | uint32_t(p[3 * i + 1] / divisor) << 8 |
               uint32_t(p[3 * i + 2] / divisor);
}

void blit_from_8_to_32(const cbitmap *src, int sx, int sy, int w, int h, uint32_t *out, int pitch) {
  if (!src || src->depth != 8 || !src->rows || !out) return;
  const int64_t x0 = std::max(sx, 0), y0 = std::max(sy, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(sx) + w, src->width), y1 = std::min<int64_t>(int64_t(sy) + h, src->height);
  uint32_t words[256];
  wexo_bm::palette_words(words, wexo_palette, false);
  for (int64_t y = y0; y < y1; y++) {
    uint32_t *d = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + (y - sy) * int64_t(pitch));
    for (int64_t x = x0; x < x1; x++) d[x - sx] = words[src->rows[y][x]];
  }
}

int wexo_main_window_has_focus() { return sdl_window && SDL_GetKeyboardFocus() == sdl_window ? 1 : 0; }
int wexo_display_window_has_focus() {
  return sdl_window_display && SDL_GetKeyboardFocus() == sdl_window_display ? 1 : 0;
}
void *wexo_video_xlib_display() {
  if (xlib_display_known) return xlib_display;
  xlib_display_known = true;
  xlib_display = nullptr;
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!sdl_window || sdl_window_display || !driver || std::strcmp(driver, "x11") != 0) return nullptr;
  // The window surface must be the window's own X image, not a texture of
  // some GL behind SDL's back.
  const char *hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  if (!hint || SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_TRUE)) return nullptr;
  if (sdl_renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdl_renderer, &info) != 0 || !info.name || std::strcmp(info.name, "software") != 0)
      return nullptr;
  }
  xlib_display = wexo_x11_display_of(sdl_window);
  return xlib_display;
}

uint32_t wexo_main_window_id() { return sdl_window ? SDL_GetWindowID(sdl_window) : 0; }
uint32_t wexo_display_window_id() { return sdl_window_display ? SDL_GetWindowID(sdl_window_display) : 0; }
void wexo_raise_main_window() {
  if (sdl_window) SDL_RaiseWindow(sdl_window);
}
void wexo_warp_mouse(int x, int y) {
  if (sdl_window) SDL_WarpMouseInWindow(sdl_window, x, y);
}
