#!/bin/sh
# tarvolin-gnome-idle against a real headless GNOME Shell (Debian package
# gnome-shell), to see Mutter's own idle monitor drive it through idle
# periods, and the shell's shield hold it back. Run as root (ctest runs it
# among the e2e tests): the shell runs as USER (default nobody) on a private
# system bus and session bus, with a runtime folder of its own.
#
#   [SAVER=build/src/tarvolin] tests/gnome-idle/run-with-gnome-shell.sh build/src/gnome-idle/tarvolin-gnome-idle [PERIODS] [USER]
#
# Each period: the runner's idle watch fires after IDLE_SECONDS, the stand-in
# saver notes its start, and ResetIdletime (a debugging method Mutter offers
# with MUTTER_DEBUG_RESET_IDLETIME set) plays the user's input.
#
# Then the shell's own shield, raised with org.gnome.ScreenSaver.SetActive
# on the shell's name (org.gnome.Shell.ScreenShield; the public name's gjs
# proxy needs gjs, which gnome-shell does not depend on). The shell builds
# its shield only where GDM answers on the system bus, so a stand-in does:
#   1. up while the saver runs: the saver gets SIGTERM;
#   2. up before the idle time: no start;
#   3. down again while the user is still away: the saver starts;
#   4. with SAVER set (the real tarvolin), that saver natively on the
#      shell, ended by the shield coming up, with status 0.
# Without a shield (an older or newer shell that wants more), that part says
# why and is skipped.
#
# Ends with status 0 if every period started the saver exactly once and the
# shield's steps did as above; 77 (skipped) where it cannot run, or where
# the shield part could not.
set -eu
SKIPPED=77
[ "$(id -u)" -eq 0 ] || { echo "skipped: the shell runs as another user, which needs root"; exit "$SKIPPED"; }
command -v gnome-shell > /dev/null || { echo "skipped: gnome-shell is not installed"; exit "$SKIPPED"; }

RUNNER=$(readlink -f "${1:?usage: $0 RUNNER [PERIODS] [USER]}")
PERIODS=${2:-3}
RUN_AS=${3:-nobody}
SAVER=${SAVER:+$(readlink -f "$SAVER")}
IDLE_SECONDS=2
# Mutter comes up in a second or two; the margin is for a slow machine.
SHELL_UP_SECONDS=30
PERIOD_SECONDS=$((IDLE_SECONDS + 10))
# The shell fades to black over 10 s before its shield is up.
SHIELD_UP_SECONDS=30
# Past that fade, so the idle watch fires with the shield up.
SHIELDED_IDLE_SECONDS=20
# The real saver is up in well under a second.
REAL_SAVER_SHOWN_SECONDS=3

HERE=$(dirname "$(readlink -f "$0")")
WORK=$(mktemp -d /tmp/tarvolin-gnome-shell-XXXXXX)
mkdir -m 700 "$WORK/runtime" "$WORK/home"
cp "$HERE/stand-in-saver.sh" "$HERE/stand-in-display-manager.py" "$RUNNER" "$WORK/"
touch "$WORK/starts" "$WORK/ends"
# The session's user may not reach the build folder (a checkout in /root),
# so the real saver runs from a copy beside the runner.
if [ -n "$SAVER" ]; then
  cp "$SAVER" "$WORK/tarvolin"
  SAVER=$WORK/tarvolin
fi

cat > "$WORK/session.sh" <<'INNER'
#!/bin/sh
# Inside dbus-run-session, as the session's user.
set -u
cd "$WORK"
started=$(($(date +%s%N) / 1000000))
# As it starts, the shell forks for ibus-daemon and runs JavaScript in the
# child before the exec, while its other threads go on: a GLib type that
# one of them registers at that moment leaves GLib's type lock held in the
# child for good, and the shell waits on that child for ever. A desktop of
# plain colour takes away the most common such thread, mutter's wallpaper
# loader; a child still the shell after two seconds is ended, and the
# shell takes it for a program that could not start, as ibus-daemon,
# which the session lacks, would be anyway.
gsettings set org.gnome.desktop.background picture-options none
end_stuck_forks() {
  seen=""
  while kill -0 "$shell" 2> /dev/null; do
    stuck=""
    for stat in /proc/[0-9]*/stat; do
      read -r pid comm _ parent _ 2> /dev/null < "$stat" || continue
      [ "$comm" = "(gnome-shell)" ] && [ "$parent" = "$shell" ] || continue
      case " $seen " in
        *" $pid "*) kill -KILL "$pid" && echo "GNOME Shell's child $pid was stuck between fork and exec: ended it" >&2 ;;
        *) stuck="$stuck $pid" ;;
      esac
    done
    seen=$stuck
    sleep 2
  done
}
# Unsafe mode lets us take the screenshots of step 4 (GNOME 43).
MUTTER_DEBUG_RESET_IDLETIME=1 gnome-shell --headless --unsafe-mode --virtual-monitor 1024x768 --no-x11 \
  > shell.log 2>&1 &
shell=$!
end_stuck_forks &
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
[ ! -s runner.err ] || { echo "runner said:"; cat runner.err; } >&2

now() { echo $(($(date +%s%N) / 1000000)); }
# Polls COUNT lines in FILE for up to SECONDS.
wait_lines() {
  tenths=0
  while [ "$(wc -l < "$1")" -lt "$2" ] && [ "$tenths" -lt $(($3 * 10)) ]; do
    sleep 0.1; tenths=$((tenths + 1))
  done
  [ "$(wc -l < "$1")" -ge "$2" ]
}
shield() {
  method=$1; shift
  gdbus call --session --dest org.gnome.Shell.ScreenShield --object-path /org/gnome/ScreenSaver \
    --method "org.gnome.ScreenSaver.$method" "$@" 2>&1 | tail -n 1
}
# What the user sees, kept with KEEP=1.
screenshot() {
  gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.Screenshot false false "$WORK/$1.png" > /dev/null 2>&1 || true
}
start_runner() {
  TARVOLIN_TEST_STARTS="$WORK/starts" TARVOLIN_TEST_ENDS="$WORK/ends" TARVOLIN_TEST_SAVER_STAYS=1 \
    ./tarvolin-gnome-idle --timeout "$1" --saver "$WORK/stand-in-saver.sh" 2>> runner-shield.err &
  runner=$!
}
if [ "$status" -eq 0 ] && [ "$(shield GetActive)" != "(false,)" ]; then
  echo "shield: skipped, GNOME Shell built no screen shield here: $(shield GetActive)"
  status=$SKIPPED
elif [ "$status" -eq 0 ]; then
  : > starts
  gdbus call --session --dest org.gnome.Mutter.IdleMonitor --object-path /org/gnome/Mutter/IdleMonitor/Core \
    --method org.gnome.Mutter.IdleMonitor.ResetIdletime > /dev/null
  start_runner "$IDLE_SECONDS"
  if ! wait_lines starts 1 "$PERIOD_SECONDS"; then
    echo "shield 1: the saver did not start" >&2; status=1
  else
    raised=$(now)
    shield SetActive true > /dev/null
    if wait_lines ends 1 "$SHIELD_UP_SECONDS"; then
      echo "shield 1: up while the saver ran; SIGTERM $(($(now) - raised)) ms after SetActive, GetActive $(shield GetActive)"
    else
      echo "shield 1: the saver was not ended; GetActive $(shield GetActive)" >&2; status=1
    fi
  fi
  kill -TERM "$runner"; wait "$runner" || status=1

  if [ "$status" -eq 0 ]; then
    # The user's input takes an unlocked shield down; it goes up again,
    # and the idle time passes under it.
    gdbus call --session --dest org.gnome.Mutter.IdleMonitor --object-path /org/gnome/Mutter/IdleMonitor/Core \
      --method org.gnome.Mutter.IdleMonitor.ResetIdletime > /dev/null
    raised=$(now)
    shield SetActive true > /dev/null
    start_runner "$SHIELDED_IDLE_SECONDS"
    sleep $((SHIELDED_IDLE_SECONDS + 5))
    if [ "$(shield GetActive)" != "(true,)" ]; then
      echo "shield 2: the shell let its shield down by itself: $(shield GetActive)" >&2; status=1
    elif [ "$(wc -l < starts)" -ne 1 ]; then
      echo "shield 2: the saver started under the shield" >&2; status=1
    else
      echo "shield 2: up before the idle time; no start in $(($(now) - raised)) ms"
      lowered=$(now)
      shield SetActive false > /dev/null
      if wait_lines starts 2 "$PERIOD_SECONDS"; then
        echo "shield 3: down while the user was away; saver started $(($(now) - lowered)) ms after"
      else
        echo "shield 3: no start once the shield was down; GetActive $(shield GetActive)" >&2; status=1
      fi
    fi
    kill -TERM "$runner"; wait "$runner" || status=1
  fi

  if [ "$status" -eq 0 ] && [ -n "$SAVER" ]; then
    # The real saver, through a wrapper that notes its pid and, once it has
    # ended, its status; the runner's SIGTERM goes to the wrapper, which
    # passes it on.
    cat > real-saver.sh <<'WRAPPER'
#!/bin/sh
"$SAVER" "$@" &
saver=$!
echo "$saver" >> "$WORK/real-starts"
trap 'kill -TERM "$saver"' TERM
wait "$saver"; status=$?
while kill -0 "$saver" 2> /dev/null; do wait "$saver"; status=$?; done
echo "$status" >> "$WORK/real-ends"
WRAPPER
    chmod 755 real-saver.sh
    : > real-starts; : > real-ends
    gdbus call --session --dest org.gnome.Mutter.IdleMonitor --object-path /org/gnome/Mutter/IdleMonitor/Core \
      --method org.gnome.Mutter.IdleMonitor.ResetIdletime > /dev/null
    SAVER="$SAVER" WAYLAND_DISPLAY=wayland-0 LANG=C.UTF-8 \
      ./tarvolin-gnome-idle --timeout "$IDLE_SECONDS" --saver "$WORK/real-saver.sh" 2>> runner-shield.err &
    runner=$!
    if ! wait_lines real-starts 1 "$PERIOD_SECONDS"; then
      echo "shield 4: the real saver did not start" >&2; status=1
    else
      # Up on the screen, and staying there without input.
      sleep "$REAL_SAVER_SHOWN_SECONDS"
      if [ -s real-ends ]; then
        echo "shield 4: the real saver ended by itself, status $(cat real-ends)" >&2; status=1
      else
        screenshot saver-up
        raised=$(now)
        shield SetActive true > /dev/null
        if wait_lines real-ends 1 "$SHIELD_UP_SECONDS"; then
          screenshot shield-up
          echo "shield 4: the real saver ended $(($(now) - raised)) ms after SetActive, status $(cat real-ends)"
          [ "$(cat real-ends)" = 0 ] || status=1
        else
          echo "shield 4: the real saver still runs under the shield" >&2; status=1
        fi
      fi
    fi
    kill -TERM "$runner"; wait "$runner" || status=1
    shield SetActive false > /dev/null
  fi
  [ ! -s runner-shield.err ] || { echo "runner said:"; cat runner-shield.err; } >&2
  # The savers outlive their runner, as they should; these are ours to end.
  while read -r pid _; do kill -TERM "$pid" 2>/dev/null || true; done < starts
fi
kill "$shell"; wait "$shell" 2>/dev/null || true
exit "$status"
INNER
chmod 755 "$WORK/session.sh"
# The user's, all of it: the buses' sockets and the logs go here too.
chown -R "$RUN_AS" "$WORK"

as_user() {
  setpriv --reuid="$RUN_AS" --regid="$(id -g "$RUN_AS")" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" WORK="$WORK" \
    PERIODS="$PERIODS" IDLE_SECONDS="$IDLE_SECONDS" SHELL_UP_SECONDS="$SHELL_UP_SECONDS" SKIPPED="$SKIPPED" \
    PERIOD_SECONDS="$PERIOD_SECONDS" SHIELD_UP_SECONDS="$SHIELD_UP_SECONDS" \
    SHIELDED_IDLE_SECONDS="$SHIELDED_IDLE_SECONDS" REAL_SAVER_SHOWN_SECONDS="$REAL_SAVER_SHOWN_SECONDS" \
    SAVER="$SAVER" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/system-bus" "$@"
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

# GDM, as far as the shell asks: whether it can lock.
as_user /usr/bin/python3 "$WORK/stand-in-display-manager.py" "unix:path=$WORK/system-bus" \
  > "$WORK/display-manager.log" 2>&1 &
# It ends with the system bus, which the trap above ends.
tries=0
until grep -q '^ready$' "$WORK/display-manager.log"; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "no stand-in GDM:" >&2; cat "$WORK/display-manager.log" >&2; exit 1; }
  sleep 0.05
done

as_user dbus-run-session -- "$WORK/session.sh"
