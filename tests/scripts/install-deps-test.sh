#!/usr/bin/env bash
# scripts/install-deps.sh on a release with Wine and on one without (Debian
# 14 has none today), with stand-ins for dpkg-query, apt-cache, apt-get and
# sudo on PATH: nothing is installed, and apt-get only writes down what it
# was asked. Without Wine the install says so in one line and asks for
# everything else; with it, Wine is asked for too.
#   usage: install-deps-test.sh REPOSITORY
set -uo pipefail
repo=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
failures=0
fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

stub() {
  printf '#!/bin/sh\n%s\n' "$2" >"$stubs/$1"
  chmod +x "$stubs/$1"
}
stub dpkg-query 'exit 1'
stub sudo 'exec "$@"'
stub apt-get 'echo "apt-get $*" >>"$STUB_LOG"'
stub apt-cache '[ "$1 $2" = "policy wine" ] && printf "wine:\n  Installed: (none)\n  Candidate: %s\n" "$STUB_WINE_CANDIDATE"'

for case in without-wine with-wine; do
  export STUB_LOG=$stubs/$case.log
  : >"$STUB_LOG"
  case $case in
    without-wine) export STUB_WINE_CANDIDATE='(none)' ;;
    with-wine) export STUB_WINE_CANDIDATE='10.0~repack-12' ;;
  esac
  out=$(PATH="$stubs:$PATH" bash "$repo/scripts/install-deps.sh" test 2>&1) || fail "exited $?: $out"
  install=$(grep ' install ' "$STUB_LOG")
  [ -n "$install" ] || fail "nothing was installed: $(cat "$STUB_LOG")"
  # Everything else comes either way: the cross compiler, the X server, GNOME.
  for wanted in g++-mingw-w64-x86-64-posix xvfb gnome-shell qt6-base-dev; do
    grep -qw -- "$wanted" <<<"$install" || fail "$wanted was not installed: $install"
  done
  said=$(grep -c 'offers no wine package' <<<"$out")
  if [ $case = without-wine ]; then
    [ "$said" -eq 1 ] || fail "said $said times that there is no wine: $out"
    for unwanted in wine wine64 fonts-wine; do
      grep -qE -- "(^| )$unwanted( |$)" <<<"$install" && fail "asked for $unwanted: $install"
    done
    reason=$(PATH="$stubs:$PATH" bash "$repo/scripts/install-deps.sh" --without-wine) ||
      fail "--without-wine exited non-zero where Wine is not installed"
    [ "$(wc -l <<<"$reason")" -eq 1 ] && grep -q 'offers no wine package' <<<"$reason" ||
      fail "--without-wine gave no one-line reason: $reason"
  else
    [ "$said" -eq 0 ] || fail "said there is no wine: $out"
    for wanted in wine wine64 fonts-wine; do
      grep -qE -- "(^| )$wanted( |$)" <<<"$install" || fail "$wanted was not installed: $install"
    done
  fi
done
[ $failures -eq 0 ] && echo "install-deps: both cases passed"
exit $((failures > 0))
