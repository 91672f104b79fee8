#include "vorn5_draw.h"

#include <cstdint>
#include <cstring>

#include "vorn5_app.h"
#include "vorn5_browse_screen.h"
#include "vorn5_display.h"
#include "vorn5_frontend.h"
#include "vorn5_keyconfig.h"
#include "vorn5_machine.h"
#include "vorn5_memory.h"
#include "vorn5_menu.h"
#include "vorn5_message.h"
#include "wexo.h"

int32_t draw_call_count = 0;
int32_t draw_fifth_call_ms = 0;

namespace {

constexpr int side = 128;

vorn5_cart_state &cs() { return pstate.cart_state; }

int32_t since(int32_t start) { return int32_t(uint32_t(wexo_get_time()) - uint32_t(start)); }

cbitmap *resource(int item) {
  return static_cast<cbitmap *>(cpod_get_item(pstate.resource_pod, item, CPOD_BITMAP));
}

// Step 5: what the stopped machine adds to the console screen.
void draw_screen_additions(cbitmap *screen) {
  if (cs().machine_mode != 0 || !screen) return;
  if (pstate.overlay == 1) {
    keyconfig_draw(screen);
  } else if (pstate.overlay == 2) {
    browse_draw();
  } else {
    wexo_rectfill(screen, 0, 121, 127, 127, 6);
    wexo_rectfill(screen, 0, 120, 127, 120, 0);
    wexo_draw_text_ex(screen, " stopped. press button to exit", pstate.font_pod, 1, 122, WEXO_TEXT_ONE_COLOUR, 1);
  }
}

// Step 6: the presented display follows the screen only once its frame is done.
void convert_screen() {
  const vorn5_cart_state &c = cs();
  if (app.download_state != 0 && !c.cart_program && c.machine_mode == 1) {
    if (pstate.display_bitmap[0] && pstate.output_bitmap)
      wexo_blit(pstate.display_bitmap[0], pstate.output_bitmap, 0, 0, 0, 0, side, side);
  } else if (app.menu_item_chosen == 0 && c.disk_wait_frames == 0 && pstate.frame_started == 0) {
    blit_vorn5_back_page_to_vorn5_screen(0);
  }
}

// Step 9: the disk icon while the cart waits or has just reloaded, the
// download icon while a download shows.
void draw_disk_icon(cbitmap *page) {
  const vorn5_cart_state &c = cs();
  if (!((c.disk_wait_frames > 0 || c.reload_timer >= 141) && c.machine_mode == 1 && c.cart_program)) return;
  const bool download = app.download_state > 0 || std::strcmp(app.message, "download failed") == 0;
  if (cbitmap *icon = resource(disk_icon_item(pstate.icon_frame_count, download)))
    wexo_draw_sprite(icon, page, 0, 0, 3, 3, 12, 12);
}

}  // namespace

int disk_icon_item(int32_t n, bool download) {
  const uint32_t half = uint32_t(n < 0 ? 0 : n) / 2u;
  return download ? 229 + int(half % 16u) : 212 + int(half % 12u);
}

void vorn5_draw() {
  // 1-3: the call count, the hover text, the start time; nothing while a
  // command is pending.
  if (draw_call_count == 5) draw_fifth_call_ms = wexo_get_time();
  if (draw_call_count < INT32_MAX) draw_call_count++;
  app.message_hover[0] = '\0';
  const int32_t start = wexo_get_time();
  app.draw_ms = start;
  if (cs().pending_command != 0) {
    app.draw_ms = since(start);
    return;
  }
  cbitmap *page = wexo_back_page;
  if (!page || page->depth != 8 || page->width < side || page->height < side) {
    app.draw_ms = since(start);
    return;
  }
  // 4-7: the screen into the presented display, and that onto the page.
  wexo_clear_bitmap(page);
  draw_screen_additions(pstate.display_bitmap[0]);
  convert_screen();
  if (pstate.output_bitmap) wexo_blit(pstate.output_bitmap, page, 0, 0, 0, 0, side, side);
  // 8-10: the pause menu and the icon, which recordings show too.
  if (app.menu_item_chosen != 0 || app.menu_state != 0) draw_paused_menu(page);
  draw_disk_icon(page);
  if (app.recording_bitmap) wexo_blit(page, app.recording_bitmap, 0, 0, 0, 0, side, side);
  // 11-12: the message bar; the draw's duration.
  draw_message_bar(page);
  app.draw_ms = since(start);
  // 13-18: the later display stages.
  if (extpal_glitch_running(wexo_get_time())) draw_extpal_glitch(page);
  if (app.tv_frame != 0) draw_tv_frame(page);
  draw_extra_displays(page);
  if (app.perf_overlay_visible != 0) draw_resource_data(page);
  if (app.menu_state == 0) draw_cpu_spinner(page);
  if (app.transform_screen >= 128) apply_draw_mode(page, app.transform_screen);
}
