#!/usr/bin/env bash
# The viewer once as a person uses it, on a real X server (Xvfb) without a
# window manager: start it in a copy of the samples, read one through the
# File menu with the keyboard, look at a screenshot, put the picture on the
# clipboard and read its targets from another process, and exit.
#   xvfb_session.sh VAROZU SAMPLES_DIR      (exit 77: Xvfb cannot start)
set -u
varozu=$1
samples=$2
work=$(mktemp -d)
trap 'kill $viewer $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; kill -0 $xvfb 2>/dev/null || break; sleep 0.1; done
[ -s "$work/display" ] || { echo "SKIP: Xvfb cannot start here: $(head -c 300 "$work/xvfb.log")"; exit 77; }
display=:$(tr -d '[:space:]' <"$work/display")
export DISPLAY=$display

cp -r "$samples" "$work/samples"
cd "$work/samples"
"$varozu" >"$work/varozu.log" 2>&1 &
viewer=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Dadoza Duruzi$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Dadoza Duruzi ($(kill -0 $viewer 2>/dev/null && echo running || echo ended); log: $(head -c 500 "$work/varozu.log"))"
sleep 0.5

# Keys to whatever has the focus (the viewer, or its dialog), then time to act.
keys() { xdotool key --delay 150 "$@"; sleep 1; }

xdotool windowfocus --sync "$window"
keys alt+f d                              # File > Read DXF...
xdotool type --delay 30 "flange.dxf"     # into the dialog's name box
keys Return
import -window root "$work/shot.png" || fail "no screenshot"
# The flange fills the middle of the window, below where the dialog stood.
dark=$(convert "$work/shot.png" -crop 600x250+20+220 -threshold 50% -format '%[fx:round((1-mean)*w*h)]' info:)
[ "$dark" -gt 1500 ] || fail "the drawing is not on the screen ($dark dark pixels)"

keys alt+d c                              # Draw > Draw to Clipboard
targets=$(xclip -o -selection clipboard -t TARGETS 2>&1)
for t in application/x-varozu-metafilepict 'application/x-openoffice-wmf;windows_formatname="Image WMF"' \
         image/svg+xml image/png; do
  grep -qxF "$t" <<<"$targets" || fail "clipboard target $t missing; offered: $targets"
done
xclip -o -selection clipboard -t image/png >"$work/clip.png"
identify "$work/clip.png" >/dev/null 2>&1 || fail "the clipboard's PNG does not decode"

keys alt+f x                              # File > Exit
for _ in $(seq 50); do kill -0 $viewer 2>/dev/null || break; sleep 0.1; done
kill -0 $viewer 2>/dev/null && fail "the viewer did not exit"
wait $viewer
code=$?
[ $code -eq 0 ] || fail "exit code $code; log: $(cat "$work/varozu.log")"
echo "xvfb session: read, screenshot ($dark dark pixels), clipboard targets, exit: all as expected"
