#!/usr/bin/env bash
# Runs the README's two commands, each in a fresh clone of the commit under
# test inside its own pristine Debian (debootstrap's minbase with only `make`
# added), the way a new user's machine has them. A package that the install
# step forgets fails here, where a machine that has it by chance would pass.
#
#   usage: scripts/pristine-check.sh [trixie|bookworm|forky] [test|run|all]
#          (default: trixie, Debian 13, the stable release; and all;
#          forky, Debian 14, testing, is for a look at what comes next by
#          hand: it moves every day, so CI does not run it)
#
# test  `make test`, which must end in ctest's "100% tests passed" line
# run   `make run` on a private Xvfb of the host's: the saver's window must be
#       mapped; it is then ended with SIGTERM and must exit 0
#
# Needs root (debootstrap, chroot, mount). The minbase root of each release
# is made once per machine and kept as a tarball in the folder
# $TARVOLIN_PRISTINE_CACHE (default /var/cache/tarvolin-pristine).
# Logs are kept in $TARVOLIN_PRISTINE_LOGS/<release>. Exits non-zero if any
# check fails.
set -uo pipefail

release=trixie
case "${1:-}" in
  trixie | bookworm | forky) release=$1; shift ;;
esac
case "$release" in
  trixie) release_name="Debian 13" ;;
  bookworm) release_name="Debian 12" ;;
  forky) release_name="Debian 14 (testing)" ;;
esac
checks=${1:-all}
case "$checks" in
  all) checks="test run" ;;
  test | run) ;;
  *)
    echo "pristine-check: unknown release or check '$checks' (trixie, bookworm or forky; test, run or all)" >&2
    exit 2
    ;;
esac

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel) || exit 2
commit=$(git -C "$repo" rev-parse HEAD) || exit 2
cache=${TARVOLIN_PRISTINE_CACHE:-/var/cache/tarvolin-pristine}/$release-minbase.tar
logs=${TARVOLIN_PRISTINE_LOGS:-/var/tmp/tarvolin-pristine-logs}/$release
work=${TARVOLIN_PRISTINE_WORK:-/var/tmp}
# Generous: a pristine `make test` downloads and builds everything.
deadline_seconds=${TARVOLIN_PRISTINE_TIMEOUT:-3600}
clean_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

say() { printf 'pristine-check: %s\n' "$*"; }
[ "$(id -u)" -eq 0 ] || { say "needs root (debootstrap, chroot, mount)" >&2; exit 2; }

host_needs() {
  local missing=()
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing on the host: ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The same mirror the host uses, so the check works wherever the host's apt does.
host_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
  echo "${mirror:-http://deb.debian.org/debian}"
}

make_base() {
  [ -f "$cache" ] && return 0
  host_needs debootstrap || return 1
  mkdir -p "$(dirname "$cache")"
  local stage
  stage=$(mktemp -d "$work/tarvolin-pristine-stage.XXXXXX")
  say "making the pristine $release_name once (cached in $cache)"
  # A debootstrap older than the release has no script of its own for it;
  # sid's does for testing.
  local script=()
  [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
  if ! debootstrap --variant=minbase "$release" "$stage" "$(host_mirror)" "${script[@]}" >"$stage.log" 2>&1; then
    say "debootstrap failed; see $stage.log" >&2
    rm -rf --one-file-system "$stage"
    return 1
  fi
  # Testing's Release files say until when they are valid, a week ahead; a
  # mirror that is a snapshot is past that.
  [ "$release" = forky ] && echo 'Acquire::Check-Valid-Until "false";' >"$stage/etc/apt/apt.conf.d/99valid-until"
  tar -C "$stage" -cf "$cache.partial" . && mv "$cache.partial" "$cache"
  rm -rf --one-file-system "$stage" "$stage.log"
}

# Every mount under a root, deepest first.
mounts_under() {
  awk -v root="$1/" 'index($2, root) == 1 {print $2}' /proc/mounts | sort -r
}

remove_root() {
  local root=$1 mount proc
  # Whatever a failed check left running in there goes first.
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  for mount in $(mounts_under "$root"); do umount "$mount" 2>/dev/null || umount -l "$mount"; done
  # Never delete through a mount: a bound /dev belongs to the host.
  if [ -n "$(mounts_under "$root")" ]; then
    say "left $root in place: something is still mounted under it" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

roots=()
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  for root in "${roots[@]}"; do remove_root "$root"; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh root in $root with the commit under test cloned into /root/project.
new_root() {
  root=$(mktemp -d "$work/tarvolin-pristine-root.XXXXXX") || return 1
  roots+=("$root")
  tar -C "$root" -xf "$cache" || return 1
  # mktemp makes the folder, and debootstrap's stage, 0700; a real machine's
  # / lets every user through, and the tests run programs as another user.
  chmod 0755 "$root" || return 1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  git clone -q --no-hardlinks "$repo" "$root/root/project" && git -C "$root/root/project" checkout -q "$commit" || return 1
  mount -t proc proc "$root/proc" && mount -t sysfs sys "$root/sys" && mount --rbind /dev "$root/dev" &&
    mount --make-rslave "$root/dev"
}

install_make() {
  chroot "$1" /usr/bin/env -i PATH="$clean_path" HOME=/root /bin/sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq make' >>"$2" 2>&1
}

check_test() {
  local log=$logs/make-test.log root
  : >"$log"
  new_root || { say "make test: could not set up the root" >&2; return 1; }
  install_make "$root" "$log" || { say "make test: could not install make (log: $log)" >&2; return 1; }
  timeout "$deadline_seconds" chroot "$root" /usr/bin/env -i PATH="$clean_path" HOME=/root CI=true \
    /bin/bash -c 'cd /root/project && make test' </dev/null >>"$log" 2>&1
  local status=$?
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  echo "  ${summary:-no ctest summary line}"
  if [ "$status" -ne 0 ] || [[ "$summary" != "100% tests passed"* ]]; then
    tail -n 30 "$log" | sed 's/^/  | /'
    say "make test failed with status $status (log: $log)" >&2
    return 1
  fi
}

# The pid of a process named `name` that runs inside `root`.
process_in_root() {
  local root=$1 name=$2 pid
  for pid in $(pgrep -x "$name"); do
    [ "$(readlink "/proc/$pid/root")" = "$root" ] && { echo "$pid"; return 0; }
  done
  return 1
}

check_run() {
  local log=$logs/make-run.log root display number
  : >"$log"
  host_needs xvfb x11-utils || return 1
  new_root || { say "make run: could not set up the root" >&2; return 1; }
  install_make "$root" "$log" || { say "make run: could not install make (log: $log)" >&2; return 1; }

  # A private display on the host, its socket shared into the root.
  for number in $(seq 170 199); do [ -e "/tmp/.X11-unix/X$number" ] || break; done
  display=:$number
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || return 1

  chroot "$root" /usr/bin/env -i PATH="$clean_path" HOME=/root CI=true DISPLAY="$display" \
    /bin/bash -c 'cd /root/project && make run' </dev/null >>"$log" 2>&1 &
  local make_pid=$! started=$SECONDS mapped= saver=
  while kill -0 "$make_pid" 2>/dev/null && [ $((SECONDS - started)) -lt "$deadline_seconds" ]; do
    if saver=$(process_in_root "$root" tarvolin) &&
      DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Form1"'; then
      mapped=$(DISPLAY=$display xwininfo -root -tree | grep '"Form1"' | head -n 1)
      break
    fi
    sleep 1
  done
  if [ -z "$mapped" ]; then
    kill "$make_pid" 2>/dev/null
    tail -n 30 "$log" | sed 's/^/  | /'
    say "make run: the saver's window never came up (log: $log)" >&2
    return 1
  fi
  # Let the contest play a moment before asking it to stop.
  sleep 2
  DISPLAY=$display xwininfo -id "$(awk '{print $1}' <<<"$mapped")" | grep -q 'Map State: IsViewable' ||
    { say "make run: the saver's window is not viewable" >&2; kill "$make_pid"; return 1; }
  kill -TERM "$saver"
  local status
  wait "$make_pid"
  status=$?
  echo "  the saver's window was mapped:$(awk '{$1 = ""; print}' <<<"$mapped")"
  echo "  make run exited $status after SIGTERM"
  [ "$status" -eq 0 ] || { tail -n 30 "$log" | sed 's/^/  | /'; say "make run failed (log: $log)" >&2; return 1; }
}

mkdir -p "$logs"
make_base || exit 1
say "commit $commit"
failed=0
for check in $checks; do
  started=$SECONDS
  say "make $check in a pristine $release_name ..."
  if "check_$check"; then result=passed; else result=FAILED; failed=1; fi
  say "make $check: $result in $((SECONDS - started)) s"
done
exit $failed
