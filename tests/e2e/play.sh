#!/bin/bash
# End-to-end check of the player in a real X window: boot to the demo game's
# title, start a game, move the basket, open the pause menu, take a
# screenshot, quit through the menu; then the files the run left (config.txt,
# the demo's save data, the sound written by SDL's disk audio driver), a run
# under strace that may write only below the test's home folder, and the
# demo's source in exec mode.
#
#   play.sh VORN5 SOURCE_DIR
#
# VORN5 is the player (data.pod beside it), SOURCE_DIR the repository (the
# palette and font sheet under assets/, the carts of this folder). The test
# runs itself under xvfb-run (a fresh X server, SDL's X11 driver) with a hard
# limit of 60 s; it exits 77 (skipped, with a message) when a tool it needs is
# missing, 1 on the first failed check, 0 when all hold.
set -u

VORN5=${1:?usage: play.sh VORN5 SOURCE_DIR}
SRC=${2:?usage: play.sh VORN5 SOURCE_DIR}
HERE="$SRC/tests/e2e"
SKIP=77

for tool in xvfb-run Xvfb xdotool xwininfo import convert compare pngcheck sox strace timeout python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "play.sh: skipped: $tool is not installed (make setup installs it)"
    exit $SKIP
  fi
done

if [ -z "${VORN5_E2E_INNER:-}" ]; then
  # The X server lives as long as this run; timeout ends everything that is
  # left after 60 s (the inner steps have their own, shorter limits).
  export VORN5_E2E_INNER=1
  exec timeout -k 3 60 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

# Times in milliseconds since the start (bash's clock, no process per look).
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
START=$(now_ms)
T=$(mktemp -d /tmp/vorn5_e2e.XXXXXX)
PID=
finish() {
  if [ -n "$PID" ]; then
    kill "$PID" 2>/dev/null
    wait "$PID" 2>/dev/null
  fi
  rm -rf "$T"
}
trap finish EXIT

elapsed() { local ms=$(($(now_ms) - START)); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }
fail() {
  echo "play.sh: FAIL at $(elapsed) s: $*"
  # The last capture stays for a look (VORN5_E2E_KEEP=FOLDER).
  [ -n "${VORN5_E2E_KEEP:-}" ] && cp "$T"/*.png "$VORN5_E2E_KEEP"/ 2>/dev/null
  [ -f "$T/player.txt" ] && { echo "--- player output"; tail -20 "$T/player.txt"; }
  exit 1
}
ok() { echo "play.sh: ok at $(elapsed) s: $*"; }

PALETTE="$SRC/assets/palette.txt"
FONT="$SRC/assets/font.png"
screen() { python3 "$HERE/screen.py" "$PALETTE" "$@"; }

export HOME="$T"
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$T/audio.raw"
cd "$T" || exit 1

# ------------------------------------------------------------ the window
"$VORN5" -windowed 1 -width 512 -height 512 -pixel_perfect 1 -desktop "$T/shots" >"$T/player.txt" 2>&1 &
PID=$!

WID=$(timeout 5 xdotool search --sync --name '^vorn-5$' 2>/dev/null | head -1)
[ -n "$WID" ] || fail "no window named vorn-5 within 5 s"
ok "window $WID"
GEOMETRY=$(xwininfo -id "$WID" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
[ "$GEOMETRY" = 512x512 ] || fail "the window is $GEOMETRY, not 512x512"

capture() { timeout 5 import -window "$WID" "$1" 2>/dev/null; }
# poll SECONDS CHECK...: captures until the check holds, at most SECONDS.
poll() {
  local until=$(($(now_ms) + $1 * 1000))
  shift
  echo "no capture" >"$T/why.txt"
  while :; do
    capture "$T/cap.png" && screen "$@" "$T/cap.png" 2>"$T/why.txt" && return 0
    [ "$(now_ms)" -lt "$until" ] || break
    sleep 0.05
  done
  cat "$T/why.txt"
  return 1
}
focus() { timeout 5 xdotool windowfocus --sync "$WID" 2>/dev/null || timeout 2 xdotool windowactivate --sync "$WID" 2>/dev/null; }
# A button held for a few frames: the console samples held keys each frame.
press() { focus; xdotool keydown "$1"; sleep 0.12; xdotool keyup "$1"; sleep 0.1; }

# The boot hands over to the demo at about 3.1 s.
WAIT=$((4000 - ($(now_ms) - START)))
[ $WAIT -gt 0 ] && sleep "$((WAIT / 1000)).$(printf %03d $((WAIT % 1000)))"
poll 6 title || fail "no title screen (colour 7 on rows 40-45) after 4 s"
ok "title screen"

press z
poll 3 play || fail "no play screen with the basket at x = 56-71 after z"
ok "play screen, basket at 56-71"

capture "$T/cap.png"
BEFORE=$(screen basket "$T/cap.png")
focus
xdotool keydown Left
sleep 0.5
xdotool keyup Left
sleep 0.1
capture "$T/cap.png"
AFTER=$(screen basket "$T/cap.png")
[ "$AFTER" -ge 0 ] && [ $((BEFORE - AFTER)) -ge 30 ] || fail "Left held 0.5 s moved the basket from $BEFORE to $AFTER"
ok "Left moved the basket from $BEFORE to $AFTER"

press Return
poll 3 menu "$FONT" || fail "no pause menu (outline at (24, 40)-(103, 87), \"reset best\" second)"
ok "pause menu"

# ------------------------------------------------------------ screenshot
SHOT="$T/shots/vorn-5_0.png"
press F6
for _ in $(seq 30); do [ -s "$SHOT" ] && break; sleep 0.1; done
if [ ! -s "$SHOT" ]; then
  fail "F6 wrote no $SHOT (on the desktop: $(ls "$T/shots" 2>&1 | tr '\n' ' '))"
else
  pngcheck -q "$SHOT" >/dev/null || fail "pngcheck refuses $SHOT"
  SHOT_INFO=$(identify -format '%w %h' "$SHOT")
  [ "$SHOT_INFO" = "384 384" ] || fail "the screenshot is $SHOT_INFO, not 384 384"
  # Colour type: byte 25 of the PNG (6: RGB with alpha).
  COLOUR_TYPE=$(od -An -tu1 -j25 -N1 "$SHOT" | tr -d ' ')
  [ "$COLOUR_TYPE" = 6 ] || fail "the screenshot has colour type $COLOUR_TYPE, not 6"
  capture "$T/window.png"
  # Both at 128 x 128 without alpha, the menu box and the message bar blanked.
  convert "$SHOT" -alpha off -sample '128x128!' -fill black \
    -draw 'rectangle 0,39 127,88' -draw 'rectangle 0,121 127,127' "$T/shot.cmp.png"
  convert "$T/window.png" -alpha off -sample '128x128!' -fill black \
    -draw 'rectangle 0,39 127,88' -draw 'rectangle 0,121 127,127' "$T/window.cmp.png"
  AE=$(compare -metric AE "$T/shot.cmp.png" "$T/window.cmp.png" null: 2>&1)
  [ "$AE" = 0 ] || fail "the screenshot differs from the window in $AE pixels"
  ok "screenshot $SHOT"
fi

# ------------------------------------------------------------ quit
# Down four times reaches "quit"; a press the player did not see is made again.
for n in 1 2 3 4; do
  for _ in 1 2 3; do
    press Down
    poll 1 selected "$FONT" $n "$(echo "continue|reset best|options|reset cart|quit" | cut -d'|' -f$((n + 1)))" \
      >/dev/null && continue 2
  done
  fail "Down did not move the menu's selection to item $n"
done
ok "\"quit\" selected"
press z
QUIT_AT=$(now_ms)
while kill -0 "$PID" 2>/dev/null && [ $(($(now_ms) - QUIT_AT)) -lt 2000 ]; do sleep 0.05; done
kill -0 "$PID" 2>/dev/null && fail "the player still runs 2 s after quit"
wait "$PID"
STATUS=$?
PID=
[ "$STATUS" = 0 ] || fail "the player exited with status $STATUS"
ok "quit, status 0"

DATA="$T/.local/share/vorn-5"
[ -f "$DATA/config.txt" ] || fail "no config.txt in $DATA"
CDATA="$DATA/cdata/vorn5_demo.vnd.txt"
[ -f "$CDATA" ] || fail "no $CDATA"
python3 - "$CDATA" <<'PY' || fail "bad save data in $CDATA"
import re, sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\n")
assert len(data) == 520, "%d bytes" % len(data)
assert lines[8:] == [b""] and all(re.fullmatch(rb"[0-9a-f]{64}", l) for l in lines[:8]), "not 8 lines of 64 hex digits"
assert int(lines[0][:8], 16) > 0, "word 0 is 0"
PY
ok "save data"

RMS=$(sox -t raw -r 22050 -e signed -b 16 -c 1 "$T/audio.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
python3 -c "import sys; sys.exit(0 if float('${RMS:-0}') > 0 else 1)" || fail "the audio is silent (RMS ${RMS:-none})"
ok "audio RMS $RMS"

# ------------------------------------------------------------ files written
rm -rf "$T/shots"
timeout 20 strace -f -qq -e trace=%file -o "$T/strace.txt" \
  "$VORN5" -x "$HERE/saver.lua" -step_ms 34 -frames 120 -desktop "$T/shots" >"$T/saver.txt" 2>&1 ||
  fail "the saving cart failed: $(tail -3 "$T/saver.txt")"
python3 - "$T/strace.txt" "$T" <<'PY' || fail "files written outside $T"
import os, re, sys
log, home = sys.argv[1], os.path.realpath(sys.argv[2])
writes = re.compile(r"O_WRONLY|O_RDWR|O_CREAT")
bad = set()
seen = set()
for line in open(log):
    call = re.match(r"(?:\d+\s+)?(\w+)\((.*)", line)
    if not call or re.search(r"\) += -1 ", line):
        continue  # not a call, or one that failed
    name, rest = call.groups()
    paths = re.findall(r'"((?:[^"\\]|\\.)*)"', rest)
    if not paths:
        continue
    if name in ("open", "openat", "open_by_handle_at") and writes.search(rest) or name in ("creat", "mkdir", "mkdirat"):
        targets = paths[:1]
    elif name in ("rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat"):
        targets = paths[-1:]
    else:
        continue
    for p in targets:
        full = os.path.realpath(os.path.join(home, p))
        seen.add(full)
        if full != home and not full.startswith(home + "/") and full != "/dev/null":
            bad.add("%s %s" % (name, p))
for b in sorted(bad):
    print("  written outside:", b)
print("  %d paths created or opened for writing, %d of them below the home folder" %
      (len(seen), len(seen) - len(bad)))
sys.exit(1 if bad else 0)
PY
ok "writes only below $T"
for ext in png gif wav; do
  ls "$T/shots/"*."$ext" >/dev/null 2>&1 || fail "the saving cart left no .$ext file on the desktop ($T/shots)"
done

# ------------------------------------------------------------ the demo's source
timeout 30 "$VORN5" -x "$SRC/assets/demo.vn" -step_ms 34 -frames 600 >"$T/demo.txt" 2>&1
STATUS=$?
[ "$STATUS" = 0 ] || fail "the demo in exec mode exited with $STATUS: $(tail -3 "$T/demo.txt")"
grep -q -i "error" "$T/demo.txt" && fail "the demo in exec mode reported: $(grep -i error "$T/demo.txt" | head -3)"
ok "the demo runs 600 frames in exec mode"
echo "play.sh: all checks hold ($(elapsed) s)"
