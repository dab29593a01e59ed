#!/usr/bin/env bash
# Installs, on Debian 13 or 12, whatever one purpose needs and is not there yet:
#   run           build the program and start it
#   bench         run, plus the benchmarks and their peer
#   windows       cross-build tarvolin.scr for Windows
#   test-windows  windows, plus its tests under Wine
#   test          everything: run, bench, test-windows and every test suite
# apt-get runs through sudo when we are not root.
#   usage: scripts/install-deps.sh [run|bench|windows|test-windows|test] [--list]
#          scripts/install-deps.sh --without-wine
# --list prints the purpose's packages and installs nothing.
# Where the release offers no Wine (Debian 14 has none today, only sid
# has), the install says so in one line and goes on without it; the
# Windows tests are then skipped. --without-wine prints that one line and
# exits 0 where Wine is not installed, and exits 1 where it is.
set -euo pipefail

purpose=${1:-test}
list_only=${2:-}
codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
wine_packages=(wine wine64 fonts-wine)

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = installed ]
}

without_wine_line() {
  echo "Debian ${codename:-(unknown release)} offers no wine package: the Windows tests under Wine are skipped"
}

if [ "$purpose" = --without-wine ]; then
  installed wine && exit 1
  without_wine_line
  exit 0
fi

# The compiler, CMake, Qt and the font: what `make run` needs and no more.
run_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libx11-dev libxcb1-dev libxcb-screensaver0-dev libxcb-shm0-dev libxcb-dpms0-dev
  # the Wayland backend: the client library, wayland-scanner and the
  # protocols, and Qt's Wayland plugin for the dialog and the message
  libwayland-dev wayland-protocols qt6-wayland
  # the main context Qt dispatches on, which the saver's pause sleeps on
  libglib2.0-dev
  # the glyphs and the Japanese texts
  fonts-ipafont-gothic
)

bench_packages=(
  libbenchmark-dev
  # a private X server and real input for the live measurements
  xvfb xauth xdotool
  # the peer measured beside the saver: a stock xscreensaver hack
  xscreensaver-data
  # the Wayland figures beside the X11 ones: a headless sway, screenshots,
  # virtual input, and the X tools its session harness uses
  sway grim libxkbcommon-dev nlohmann-json3-dev x11-xserver-utils
)

test_packages=(
  libgtest-dev libgmock-dev
  # the end-to-end tests: a real X server, real input, the screen-saver
  # values, the pointer's image
  xvfb xauth xdotool x11-xserver-utils x11-utils x11-apps libxcb-xfixes0-dev
  # the desktops users run: window managers, panels and idle tools, a bus
  # and a stand-in logind for xss-lock, and a font without Japanese
  openbox xfwm4 metacity tint2 xfce4-panel xss-lock
  dbus python3 python3-dbus python3-gi fonts-dejavu-core
  # the Wayland session harness: a headless sway with Xwayland, screenshots,
  # and the protocol and keymap libraries its virtual input is made with
  sway xwayland grim libwayland-dev wayland-protocols libxkbcommon-dev nlohmann-json3-dev
  # the idle tool of sway and the other wlroots desktops
  swayidle
  xscreensaver mate-screensaver
  # GNOME, headless, for the saver on mutter (no layer shell) and its input
  gnome-shell
  # the fuzz targets: the release's own clang and its runtime
  clang libclang-rt-dev
  # the Debian package
  dpkg-dev fakeroot file
)

# tarvolin.scr: mingw-w64 with posix threads (the win32 variant has no
# std::mutex, which GoogleTest needs).
windows_packages=(
  cmake
  g++-mingw-w64-x86-64-posix
)

windows_test_packages=(
  # GoogleTest as sources, built with mingw for the unit tests
  googletest
  # Wine, 64-bit only, and the fonts it draws its own dialogs with
  wine wine64 fonts-wine
  # the e2e tests are a Linux program on the Linux harness
  build-essential pkg-config qt6-base-dev libxcb1-dev libxcb-xfixes0-dev libxcb-screensaver0-dev libxcb-dpms0-dev
  libgtest-dev
  xvfb xauth xdotool x11-xserver-utils
  fonts-ipafont-gothic
)

# The one package that only some releases have: xautolock left Debian after
# 12, and its test says it is skipped where it is missing.
[ "$codename" = bookworm ] && test_packages+=(xautolock)
# Debian 12 has no xfce4-screensaver: its tests say so and are skipped.
[ "$codename" != bookworm ] && test_packages+=(xfce4-screensaver)

case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${bench_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  test-windows) packages=("${windows_packages[@]}" "${windows_test_packages[@]}") ;;
  test)
    packages=("${run_packages[@]}" "${bench_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
      "${windows_test_packages[@]}")
    ;;
  *)
    echo "install-deps: unknown purpose '$purpose' (run, bench, windows, test-windows or test)" >&2
    exit 2
    ;;
esac
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

if [ "$list_only" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq

# Wine, where it is wanted and the release has none: everything else still
# comes, and the Windows tests say why they are skipped.
if [[ " ${missing[*]} " == *" wine "* ]] &&
  [[ "$(apt-cache policy wine 2>/dev/null | awk '/Candidate:/ {print $2}')" =~ ^(\(none\))?$ ]]; then
  echo "install-deps: $(without_wine_line)"
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | grep -vxF -f <(printf '%s\n' "${wine_packages[@]}"))
  [ ${#missing[@]} -eq 0 ] && exit 0
fi

echo "Installing for '$purpose': ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
