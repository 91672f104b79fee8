// build/carttool [--accept-future] [--data POD] COMMAND ARGS...   (tests only)
//
// The cart formats' test driver. It runs the engine headless under the
// title "carttool" (application-data folder and log.txt in
// $XDG_DATA_HOME/carttool): no window, no audio device, the generator
// seeded with 0, both volumes 256, and the console machine in exec mode so
// the cart functions' messages go to standard output.
//
//   decode FILE        the code decoder (limit 65,537) over FILE (- is
//                      standard input, at most 65,536 bytes); writes the text
//                      up to its first zero
//   compress FILE      the encoder's output for FILE's text (at most 65,535
//                      bytes, no zero byte)
//   hash CART          the identity hash and a line end
//   convert CART OUT   by OUT's ending: .vn.png the PNG cart, .vn.rom the
//                      ROM file (the 32 KiB image), .vn the text cart
//   render-sfx CART N OUT
//                      renders sfx N (0-63) as the sound export does, into
//                      the WAV file OUT; N "all" renders 0-63 in order in one
//                      run, OUT holding "%d" for the number (render_sfx.h)
//   save IN OUT        load_working_cart(IN), then save_working_cart(OUT),
//                      with their messages; then "load H" and "save H", the
//                      working cart's hashes at load and at save (the
//                      sandboxed cstore files are in the application-data
//                      folder's cstore/)
//   url CART           the address save_cart_to_url puts on the clipboard
//                      (an empty line when it puts none), then its lines
//   url-load CODE GFX OUT
//                      load_data_from_url(CODE, GFX) into a new working
//                      cart ("-" for an empty text), written to OUT
//   boot POD           boot_embedded_cart on the data container POD: "NAME
//                      HASH" for each table entry, then "read HASH" for each
//                      cart read back from the virtual disk, then "head NAME
//                      HASH" (the working cart's file name and hash at save)
//   download ID [--service URL] [--timeout S]
//                      sets the service address and the engine's download
//                      timeout (seconds), starts the download of the cart of
//                      listing id ID and polls it every 10 ms until the
//                      download state is 0; prints the console text, each
//                      overlay message as "msg: TEXT", then "result N" with
//                      the last download result; status 0 for results 5
//                      and 6, else 1
//
// CART is "new" (a new record) or a cart file of any kind (the any-format
// loader). A cart that does not load prints "carttool: cannot load NAME: png
// error P, text error T" (the two readers' load errors). --accept-future sets
// both copies of the accept-future flag (carts of later versions load).
// --data names the data container whose card picture, palette and font the
// PNG carts use (default: data.pod beside the program; none when it is
// missing). After each command "message: TEXT" tells an overlay message
// that was shown.
// Exit status: 0 done; 1 failed, with one line "carttool: ..." on standard
// error; 2 usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "machine_setup.h"
#include "render_sfx.h"
#include "vorn5_cart_files.h"
#include "vorn5_cart_image.h"
#include "vorn5_cart_text.h"
#include "vorn5_code_codec.h"
#include "vorn5_cart_url.h"
#include "vorn5_embedded_carts.h"
#include "vorn5_report.h"
#include "vorn5_working_cart.h"
#include "vorn5_download.h"
#include "vorn5_frontend.h"
#include "wexo.h"

namespace {

int status = 0;
bool accept_future = false;
std::string data_path;
cpod *resource_pod = nullptr, *font_pod = nullptr, *data_pod = nullptr;
std::vector<std::string> args;

int usage(const char *why) {
  if (why) std::fprintf(stderr, "carttool: %s\n", why);
  std::fprintf(stderr,
               "usage: carttool [--accept-future] [--data POD] decode FILE | compress FILE | hash CART |\n"
               "         convert CART OUT | render-sfx CART N OUT | save IN OUT | url CART |\n"
               "         url-load CODE GFX OUT | boot POD | download ID [--service URL] [--timeout S]\n"
               "  FILE may be - (standard input); CART is \"new\" or a cart file;\n"
               "  OUT ends in .vn, .vn.png or .vn.rom\n");
  return 2;
}

// Marks the run failed with one message line; returns 1.
int fail(const std::string &why) {
  std::fprintf(stderr, "carttool: %s\n", why.c_str());
  status = 1;
  return 1;
}

bool ends_with(const std::string &s, const char *tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The whole input ("-": standard input), at most limit bytes; false (with
// the failure reported) when it cannot be read or is longer.
bool read_input(const std::string &name, size_t limit, std::string *out) {
  FILE *f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!f) {
    fail("cannot read " + name);
    return false;
  }
  char buf[65536];
  size_t n;
  while (out->size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  if (!ok) {
    fail("cannot read " + name);
    return false;
  }
  if (out->size() > limit) {
    fail(name + ": more than " + std::to_string(limit) + " bytes");
    return false;
  }
  return true;
}

bool write_output(const std::string &name, const void *data, size_t len) {
  FILE *f = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
  if (!f) {
    fail("cannot write " + name);
    return false;
  }
  bool ok = std::fwrite(data, 1, len, f) == len;
  ok = (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok) fail("cannot write " + name);
  return ok;
}

// The cart named on the command line as a new record, or null after the
// failure is reported.
vorn5_cart *read_cart(const std::string &name) {
  vorn5_cart *cart = wexo_create_vorn5_cart();
  if (!cart) {
    fail("out of memory");
    return nullptr;
  }
  if (name == "new") return cart;
  wexo_destroy_vorn5_cart(cart);
  cart = load_vorn5_cart_any_format(name.c_str());
  if (!cart)
    fail("cannot load " + name + ": png error " + std::to_string(app.png_load_error) + ", text error " +
         std::to_string(pstate.cart_state.text_cart_error));
  return cart;
}

int cmd_decode() {
  std::string src;
  if (!read_input(args[1], 65536, &src)) return 1;
  std::vector<char> text(65538, 0);
  decompress_mini(reinterpret_cast<const uint8_t *>(src.data()), int(src.size()), text.data(), 65537);
  write_output("-", text.data(), strnlen(text.data(), text.size()));
  return status;
}

int cmd_compress() {
  std::string src;
  if (!read_input(args[1], VORN5_CODE_MAX_INPUT, &src)) return 1;
  if (src.find('\0') != std::string::npos) return fail(args[1] + ": the text holds a zero byte");
  std::vector<uint8_t> out(VORN5_CODE_WORK_BYTES, 0);
  const int n = compress_mini(src.data(), out.data(), int(src.size()));
  if (n < 0) return fail(args[1] + ": too long to compress");
  write_output("-", out.data(), size_t(n));
  return status;
}

int cmd_hash() {
  vorn5_cart *cart = read_cart(args[1]);
  if (!cart) return 1;
  char hash[41];
  hash_cart(cart, hash);
  std::printf("%s\n", hash);
  wexo_destroy_vorn5_cart(cart);
  return status;
}

int cmd_convert() {
  const std::string &out = args[2];
  int (*writer)(vorn5_cart *, const char *) = nullptr;
  if (ends_with(out, ".vn")) writer = wexo_save_vorn5_cart;
  else if (ends_with(out, ".vn.png")) writer = save_vorn5_cart_png;
  else if (ends_with(out, ".vn.rom")) writer = save_vorn5_cart_rom;
  else return fail(out + ": unknown cart file ending");
  vorn5_cart *cart = read_cart(args[1]);
  if (!cart) return 1;
  const int r = writer(cart, out.c_str());
  wexo_destroy_vorn5_cart(cart);
  return r == 0 ? status : fail("cannot write " + out);
}

// The data container's items as start-up installs them: the resource pod
// (card picture, palette) and the font pod.
bool load_container() {
  const std::string path = data_path.empty() ? std::string(wexo_program_folder()) + "data.pod" : data_path;
  data_pod = wexo_load_pod(path.c_str());
  if (!data_pod) {
    if (data_path.empty()) return true;
    fail("cannot read data container " + path);
    return false;
  }
  for (int n : {1, 2}) {
    cfile *f = static_cast<cfile *>(cpod_get_item(data_pod, n, CPOD_FILE));
    if (!f) continue;
    f->pos = 0;
    (n == 1 ? resource_pod : font_pod) = wexo_load_pod_file(f);
  }
  pstate.data_pod = data_pod;
  pstate.resource_pod = resource_pod;
  pstate.font_pod = font_pod;
  if (resource_pod)
    if (const uint8_t *palette = static_cast<const uint8_t *>(cpod_get_item(resource_pod, 1, CPOD_PALETTE)))
      wexo_set_palette(palette);
  return true;
}

int cmd_render_sfx() {
  vorn5_cart *cart = read_cart(args[1]);
  if (!cart) return 1;
  if (render_sfx_command(cart, args[2], args[3]) != 0) status = 1;
  wexo_destroy_vorn5_cart(cart);
  return status;
}

int cmd_save() {
  if (load_working_cart(args[1].c_str()) != 0)
    return fail("cannot load " + args[1] + ": png error " + std::to_string(app.png_load_error) + ", text error " +
                std::to_string(pstate.cart_state.text_cart_error));
  const int saved = save_working_cart(args[2].c_str());
  std::printf("load %s\nsave %s\n", pstate.cart_state.hash_at_load, pstate.cart_state.hash_at_save);
  return saved == 0 ? status : fail("cannot save " + args[2]);
}

std::vector<std::string> printed;

int cmd_url() {
  vorn5_cart *cart = read_cart(args[1]);
  if (!cart) return 1;
  wexo_set_clipboard_text("");
  // The lines are kept and told after the address.
  vorn5_print_watch = [](const char *text, int) { printed.push_back(text); };
  pstate.exec_mode = 0;
  save_cart_to_url(cart);
  pstate.exec_mode = 1;
  vorn5_print_watch = nullptr;
  char *clip = wexo_get_clipboard_text();
  std::printf("%s\n", clip ? clip : "");
  wexo_free(clip);
  for (const std::string &line : printed) std::printf("%s\n", line.c_str());
  wexo_destroy_vorn5_cart(cart);
  return status;
}

int cmd_url_load() {
  const char *code = args[1] == "-" ? "" : args[1].c_str();
  const char *gfx = args[2] == "-" ? "" : args[2].c_str();
  load_data_from_url(code, gfx);
  return wexo_save_vorn5_cart(pitem->cart, args[3].c_str()) == 0 ? status : fail("cannot write " + args[3]);
}

int cmd_boot() {
  cpod *pod = wexo_load_pod(args[1].c_str());
  if (!pod) return fail("cannot read data container " + args[1]);
  cpod *kept = pstate.data_pod;
  pstate.data_pod = pod;
  boot_embedded_cart();
  for (int i = 0; i < embedded_carts; i++) std::printf("%s %s\n", hash_to_filename[i].name, hash_to_filename[i].hash);
  for (int i = 0; i < embedded_carts; i++) {
    cfile *f = wexo_fopen_vdisk(hash_to_filename[i].name, "r");
    vorn5_cart *c = f ? wexo_load_vorn5_cart_from_file(f, 0) : nullptr;
    char hash[41] = "none";
    if (c) hash_cart(c, hash);
    std::printf("read %s\n", hash);
    wexo_destroy_vorn5_cart(c);
  }
  std::printf("head %s %s\n", pstate.cart_state.cart_file, pstate.cart_state.hash_at_save);
  pstate.data_pod = kept;
  wexo_destroy_pod(pod);
  return status;
}

void print_message(const char *text) { std::printf("msg: %s\n", text); }

int cmd_download() {
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return fail("download: " + args[i] + " needs a value");
    if (args[i] == "--service") {
      std::snprintf(app.service_address, sizeof app.service_address, "%s", args[i + 1].c_str());
    } else if (args[i] == "--timeout") {
      const int s = std::atoi(args[i + 1].c_str());
      if (s < 1 || s > 240) return fail("download: the timeout is 1 to 240 seconds");
      cconfig.timeout = s;
    } else {
      return fail("download: unknown option " + args[i]);
    }
  }
  app.play_source = 2;
  vorn5_message_watch = print_message;
  download_forum_cart(args[1].c_str());
  while (app.download_state != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (app.download_state > 0) update_load_download();
  }
  vorn5_message_watch = nullptr;
  app.message[0] = '\0';
  std::fflush(stdout);
  std::printf("result %d\n", app.load_status);
  if (app.load_status != 5 && app.load_status != 6) status = 1;
  return status;
}

// operands: the count, or -1 for a command that reads its own options.
struct command {
  const char *name;
  int operands;
  int (*run)();
};

const command kCommands[] = {
    {"decode", 1, cmd_decode},
    {"compress", 1, cmd_compress},
    {"hash", 1, cmd_hash},
    {"convert", 2, cmd_convert},
    {"render-sfx", 3, cmd_render_sfx},
    {"save", 2, cmd_save},
    {"url", 1, cmd_url},
    {"url-load", 3, cmd_url_load},
    {"boot", 1, cmd_boot},
    {"download", -1, cmd_download},
};

const command *find_command() {
  for (const command &c : kCommands)
    if (args[0] == c.name && (c.operands < 0 ? args.size() >= 2 : args.size() == size_t(c.operands) + 1)) return &c;
  return nullptr;
}

}  // namespace

int wexo_main_init(int, char **) {
  wexo_set_application_title("carttool");
  wexo_init();
  wexo_srand(0);
  cconfig.sound_volume = 256;
  cconfig.music_volume = 256;
  cconfig.accept_future = accept_future ? 1 : 0;
  machine_test_setup();
  app.accept_future = accept_future ? 1 : 0;
  pstate.exec_mode = 1;
  pstate.cart_state.machine_mode = 0;
  if (load_container()) {
    app.message[0] = '\0';
    find_command()->run();
    if (app.message[0]) std::printf("message: %s\n", app.message);
  }
  wexo_quit = 1;
  return 0;
}

int wexo_main_update() {
  wexo_quit = 1;
  return 0;
}

int wexo_main_draw() { return 0; }

int wexo_main_exit() {
  std::fflush(stdout);
  pstate.data_pod = pstate.resource_pod = pstate.font_pod = nullptr;
  machine_test_teardown();
  wexo_destroy_pod(font_pod);
  wexo_destroy_pod(resource_pod);
  wexo_destroy_pod(data_pod);
  return 0;
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (args.empty() && std::strcmp(argv[i], "--accept-future") == 0) accept_future = true;
    else if (args.empty() && std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) data_path = argv[++i];
    else args.push_back(argv[i]);
  }
  if (args.empty()) return usage(nullptr);
  if (!find_command()) return usage(("bad command: " + args[0]).c_str());
  // The engine reads only these options: headless, and no sleep per pass.
  char *engine_argv[] = {argv[0], const_cast<char *>("-x"), const_cast<char *>("-foreground_sleep_ms"),
                         const_cast<char *>("0"), const_cast<char *>("-background_sleep_ms"), const_cast<char *>("0"),
                         nullptr};
  wexo_main(6, engine_argv);
  return status;
}
