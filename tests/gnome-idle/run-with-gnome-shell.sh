#!/bin/sh
# By hand, not in ctest: tarvolin-gnome-idle against a real headless GNOME
# Shell (Debian package gnome-shell), to see Mutter's own idle monitor drive
# it through idle periods. Run as root: the shell runs as USER (default
# nobody) on a private system bus and session bus, with a runtime folder of
# its own.
#
#   tests/gnome-idle/run-with-gnome-shell.sh build/src/gnome-idle/tarvolin-gnome-idle [PERIODS] [USER]
#
# Each period: the runner's idle watch fires after IDLE_SECONDS, the stand-in
# saver notes its start, and ResetIdletime (a debugging method Mutter offers
# with MUTTER_DEBUG_RESET_IDLETIME set) plays the user's input. Ends with
# status 0 if every period started the saver exactly once.
set -eu

RUNNER=$(readlink -f "${1:?usage: $0 RUNNER [PERIODS] [USER]}")
PERIODS=${2:-3}
RUN_AS=${3:-nobody}
IDLE_SECONDS=2
# Mutter comes up in a second or two; the margin is for a slow machine.
SHELL_UP_SECONDS=30
PERIOD_SECONDS=$((IDLE_SECONDS + 10))

HERE=$(dirname "$(readlink -f "$0")")
WORK=$(mktemp -d /tmp/tarvolin-gnome-shell-XXXXXX)
mkdir -m 700 "$WORK/runtime" "$WORK/home"
cp "$HERE/stand-in-saver.sh" "$RUNNER" "$WORK/"
touch "$WORK/starts"

cat > "$WORK/session.sh" <<'INNER'
#!/bin/sh
# Inside dbus-run-session, as the session's user.
set -u
cd "$WORK"
started=$(($(date +%s%N) / 1000000))
MUTTER_DEBUG_RESET_IDLETIME=1 gnome-shell --headless --virtual-monitor 1024x768 --no-x11 > shell.log 2>&1 &
shell=$!
if ! gdbus wait --session --timeout "$SHELL_UP_SECONDS" org.gnome.Mutter.IdleMonitor; then
  echo "GNOME Shell did not bring up its idle monitor; see $WORK/shell.log" >&2
  kill "$shell"; exit 1
fi
echo "idle monitor up after $(($(date +%s%N) / 1000000 - started)) ms"
TARVOLIN_TEST_STARTS="$WORK/starts" ./tarvolin-gnome-idle --timeout "$IDLE_SECONDS" --saver "$WORK/stand-in-saver.sh" 2> runner.err &
runner=$!
status=0
period=1
while [ "$period" -le "$PERIODS" ]; do
  tenths=0
  while [ "$(wc -l < starts)" -lt "$period" ] && [ "$tenths" -lt $((PERIOD_SECONDS * 10)) ]; do
    sleep 0.1; tenths=$((tenths + 1))
  done
  if [ "$(wc -l < starts)" -ne "$period" ]; then
    echo "period $period: $(wc -l < starts) starts" >&2; status=1; break
  fi
  echo "period $period: saver started"
  # Past the runner's check of the idle time after its user-active watch:
  # the input below then reaches the runner through that watch alone.
  sleep 1
  gdbus call --session --dest org.gnome.Mutter.IdleMonitor --object-path /org/gnome/Mutter/IdleMonitor/Core \
    --method org.gnome.Mutter.IdleMonitor.ResetIdletime > /dev/null
  period=$((period + 1))
done
kill -TERM "$runner"; wait "$runner" || status=1
kill "$shell"; wait "$shell" 2>/dev/null || true
[ ! -s runner.err ] || { echo "runner said:"; cat runner.err; } >&2
exit "$status"
INNER
chmod 755 "$WORK/session.sh"
# The user's, all of it: the buses' sockets and the logs go here too.
chown -R "$RUN_AS" "$WORK"

as_user() {
  setpriv --reuid="$RUN_AS" --regid="$(id -g "$RUN_AS")" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" WORK="$WORK" \
    PERIODS="$PERIODS" IDLE_SECONDS="$IDLE_SECONDS" SHELL_UP_SECONDS="$SHELL_UP_SECONDS" \
    PERIOD_SECONDS="$PERIOD_SECONDS" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/system-bus" "$@"
}

# The shell asks the system bus for logind, accounts and the like, and
# carries on without them; a bus of our own keeps it off the machine's.
as_user dbus-daemon --session --nofork --address="unix:path=$WORK/system-bus" --print-pid=3 \
  3> "$WORK/system-bus.pid" > /dev/null 2> "$WORK/system-bus.log" &
# The bus's own pid: the one of "as_user ... &" is a subshell's.
trap 'kill "$(cat "$WORK/system-bus.pid")" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
tries=0
while [ ! -S "$WORK/system-bus" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "no system bus:" >&2; cat "$WORK/system-bus.log" >&2; exit 1; }
  sleep 0.05
done

as_user dbus-run-session -- "$WORK/session.sh"
