#!/usr/bin/env bash
# Installs whatever Tarvolin's build, run and tests need and is not there yet.
# Debian 12; apt-get runs through sudo when we are not root.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libxcb1-dev libxcb-xfixes0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the glyphs and the Japanese texts
  fonts-ipafont-gothic
  # the end-to-end tests: a real X server, real input, the screen-saver values
  xvfb xauth xdotool x11-xserver-utils x11-utils x11-apps
  # the fuzz targets
  clang libclang-rt-14-dev
  # the Debian package
  dpkg-dev fakeroot file
  # the benchmarks' peer: a stock xscreensaver hack
  xscreensaver-data
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
