#!/bin/sh
# Runs a Windows test program under Wine for ctest (CMAKE_CROSSCOMPILING_EMULATOR).
#
#   run-under-wine.sh --prefix DIR PROGRAM [ARGUMENTS...]
#   run-under-wine.sh --prefix DIR --stop
#
# The prefix is made once, by whichever run comes first, with Wine's null
# display driver: the unit tests make windows and pump their messages but
# need no X server. --stop ends the prefix's wineserver and everything in it.
set -u

if [ "${1:-}" != --prefix ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix DIR PROGRAM [ARGUMENTS...] | --prefix DIR --stop" >&2
  exit 2
fi
prefix=$2
shift 2

# Out of PATH on Debian: in /usr/lib/wine up to 13, and from sid's Wine 10
# on in the multiarch folder, where the 64-bit loader is named wine.
first_of() {
  for candidate in "$@"; do [ -x "$candidate" ] && { echo "$candidate"; return; }; done
  echo "$1"
}
wine=$(command -v wine64 || first_of /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine)
wineserver=$(command -v wineserver || first_of /usr/lib/wine/wineserver /usr/lib/x86_64-linux-gnu/wine/wineserver)
# Wine's own errors stay on, so a test that Wine fails to run says why (one
# once ended in 0.01 s with nothing to show); the null display driver's
# notes on every start (winediag, systray) are known and left out.
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all,err+all,err-winediag,err-systray
# No .NET or HTML engine to install, no menu entries, and above all no
# debugger: a crash must end the program with a failure, not wait for a
# click in a crash dialog.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ "$1" = --stop ]; then
  [ -d "$prefix" ] && timeout 30 "$wineserver" -k
  exit 0
fi

mkdir -p "$(dirname "$prefix")"
(
  flock -w 300 9 || { echo "$0: cannot lock $prefix.lock" >&2; exit 1; }
  [ -e "$prefix/.tarvolin-ready" ] && exit 0
  rm -rf "$prefix"
  log="$prefix.setup.log"
  timeout 120 "$wine" wineboot -i >"$log" 2>&1 &&
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 &&
    timeout 60 "$wineserver" -w &&
    cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" &&
    touch "$prefix/.tarvolin-ready" ||
    { echo "$0: cannot set up the Wine prefix $prefix; see $log" >&2; exit 1; }
) 9>"$prefix.lock" || exit 1

# Wine's helper processes inherit the first program's output and hold it
# open for seconds after it ends, so ctest would wait for them: the output
# goes through files instead.
out=$(mktemp) err=$(mktemp)
timeout -k 5 "${TARVOLIN_WINE_TIMEOUT:-300}" "$wine" "$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $status
