#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture: the built program's saver
# (`tarvolin /s`) on a private Xvfb, captured with ImageMagick's import once
# it has drawn the board, the runners and the scoreboard.
#
#   usage: scripts/screenshot.sh [PROGRAM] [OUTPUT]
#
# PROGRAM defaults to build/src/tarvolin (`make build` or `make run` makes
# it), OUTPUT to docs/screenshot.png. Needs Xvfb, xdotool and imagemagick.
# Run it again whenever the picture changes, and commit the PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/src/tarvolin}
output=${2:-docs/screenshot.png}
# The size of a common 5:4 monitor, with room around the 700 x 530 picture.
readonly SCREEN=1280x1024x24
# How long the saver has to map its window and draw, in tenths of a second.
readonly PATIENCE=100
# Lit pixels that mean the picture is drawn: a round's board with its
# pellets, the runners and the scoreboard light 30,000 and more at the
# start, the frame alone a few thousand.
readonly DRAWN_PIXELS=15000

die() {
  echo "screenshot: $*" >&2
  exit 1
}

[ -x "$program" ] || die "no program at $program; build it first (make build)"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install xvfb xdotool imagemagick)"
done

work=$(mktemp -d)
server=
saver=
finish() {
  [ -n "$saver" ] && kill -TERM "$saver" 2>/dev/null && wait "$saver" 2>/dev/null
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display itself and writes its number on the descriptor.
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 "$SCREEN" -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
read -r -t 10 -u "$ready" number || die "Xvfb did not start: $(cat "$work/xvfb.log")"
exec {ready}<&-
export DISPLAY=:$number
unset WAYLAND_DISPLAY

"$program" /s >"$work/saver.log" 2>&1 &
saver=$!

# The saver's full-screen window is "Form1"; once it is mapped, the picture
# is drawn within a step or two, so count the lit pixels until they show it.
lit() {
  import -window root miff:- 2>/dev/null |
    convert - -colorspace gray -threshold 1% -format '%[fx:int(mean*w*h)]' info: 2>/dev/null
}
# Then wait until the runners have eaten a few of the pellets, so the picture
# shows the contest under way: the board's lit pixels down by a tenth.
first=
for ((tries = 0; ; tries++)); do
  kill -0 "$saver" 2>/dev/null || die "tarvolin /s ended early: $(cat "$work/saver.log")"
  if xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1; then
    now=$(lit) || now=0
    if [ -z "$first" ]; then
      [ "${now:-0}" -ge "$DRAWN_PIXELS" ] && first=$now
    elif [ "$((now * 10))" -le "$((first * 9))" ]; then
      break
    fi
  fi
  [ "$tries" -lt "$PATIENCE" ] || die "the saver did not draw and play within $((PATIENCE / 10)) s"
  sleep 0.1
done

mkdir -p "$(dirname "$output")"
import -window root -strip "png:$output"
echo "screenshot: wrote $output ($(identify -format '%wx%h' "$output"))"
