#!/usr/bin/env bash
# The Debian package as a user meets it: its control fields and files, the
# manual page and menu entry in it, and the program from it opening and
# closing the settings dialog on a real X server. On a throwaway machine
# (root and CI set) it is also installed with apt, run from /usr/bin and
# removed again.
#
#   check-deb.sh DEB_DIR VERSION
# No -e: every check reports its fault, not only the first one.
set -uo pipefail

deb_dir=$1
version=$2
arch=$(dpkg --print-architecture)
export LC_ALL=C.UTF-8

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

work=$(mktemp -d /tmp/tarvolin-package.XXXXXX)
xvfb_pid=
app_pid=
installed_by_us=
packages_before=$work/packages-before

installed_packages() {
  dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort
}

# Takes off whatever the apt step put on, so the machine is left as found.
uninstall() {
  [ -n "$installed_by_us" ] || return 0
  installed_by_us=
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 remove -y -q tarvolin >"$work/apt-remove.log" 2>&1 \
    || { cat "$work/apt-remove.log" >&2; fail "apt-get remove tarvolin failed"; return; }
  local pulled_in
  pulled_in=$(installed_packages | comm -13 "$packages_before" -)
  if [ -n "$pulled_in" ]; then
    note "purging what the install pulled in: $pulled_in"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 purge -y -q $pulled_in >>"$work/apt-remove.log" 2>&1 \
      || fail "could not purge $pulled_in"
  fi
}

stop_xvfb() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=; fi
}

cleanup() {
  stop_xvfb
  uninstall
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- the file -----------------------------------------------------------

shopt -s nullglob
debs=("$deb_dir"/tarvolin_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || die "expected one tarvolin_*.deb in $deb_dir, found ${#debs[@]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "tarvolin_${version}_${arch}.deb" ] \
  || fail "file name $(basename "$deb"), expected tarvolin_${version}_${arch}.deb"
note "package $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb --info "$deb" >/dev/null || die "dpkg-deb cannot read $deb"

# --- control fields -----------------------------------------------------

while read -r field expected; do
  actual=$(dpkg-deb --field "$deb" "$field")
  [ "$actual" = "$expected" ] || fail "$field is '$actual', expected '$expected'"
done <<EOF
Package tarvolin
Version $version
Architecture $arch
Section x11
EOF
for field in Maintainer Description Installed-Size; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "$field is empty"
done

depends=$(dpkg-deb --field "$deb" Depends)
note "Depends: $depends"
# One group per line, versions dropped, alternatives as "a | b".
groups=$(tr ',' '\n' <<<"$depends" | sed -E 's/\([^)]*\)//g; s/[[:space:]]+/ /g; s/^ //; s/ $//')

# Each group the program needs at run time, as a pattern of the whole group.
# Debian 13's 64-bit time_t transition renamed the libraries with a "t64"
# suffix; dpkg-shlibdeps writes whichever name the build machine has.
required_groups=(
  "libqt6core6(t64)?"
  "libqt6gui6(t64)?"
  "libqt6widgets6(t64)?"
  "libxcb1"
  "libwayland-client0"
  "qt6-qpa-plugins"
  "qt6-wayland"
  "fonts-noto-cjk \\| fonts-ipafont-gothic \\| fonts-vlgothic"
)
for group in "${required_groups[@]}"; do
  grep -qxE "$group" <<<"$groups" || fail "Depends lacks '$group'"
done

# The machine that built the package has what it runs on, so every group,
# with its version, must be met here: a misspelt name or a version newer
# than the build's own libraries fails.
relation_met() {  # "name (op version)" or "name"
  local name op wanted have
  read -r name op wanted <<<"$(sed -E 's/[()]//g' <<<"$1")"
  have=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$name" 2>/dev/null) || return 1
  [ "${have%% *}" = installed ] || return 1
  [ -z "$op" ] || dpkg --compare-versions "${have#* }" "$op" "$wanted"
}
while IFS= read -r group; do
  met=
  IFS='|' read -ra alternatives <<<"$group"
  for alternative in "${alternatives[@]}"; do
    relation_met "$(xargs <<<"$alternative")" && { met=1; break; }
  done
  [ -n "$met" ] || fail "no alternative of '$group' is installed here"
done < <(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/ +$//')

# Every font alternative found here must really draw the three glyphs.
fonts_with_glyphs=$(fc-list ':charset=266a 3012 ff20' file | sed 's/: *$//' | sort -u)
for font_package in fonts-noto-cjk fonts-ipafont-gothic fonts-vlgothic; do
  files=$(dpkg -L "$font_package" 2>/dev/null) || continue
  grep -qxFf <(printf '%s\n' "$fonts_with_glyphs") <<<"$files" \
    || fail "$font_package is installed but none of its fonts has U+266A, U+3012 and U+FF20"
done

# --- contents -----------------------------------------------------------

listing=$(dpkg-deb --contents "$deb")
awk '$2 != "root/root" { print }' <<<"$listing" | grep . && fail "entries above are not owned by root/root"

# path, mode
while read -r path mode; do
  line=$(awk -v p="./$path" '$6 == p' <<<"$listing")
  if [ -z "$line" ]; then fail "$path is not in the package"; continue; fi
  [ "${line%% *}" = "$mode" ] || fail "$path has mode ${line%% *}, expected $mode"
done <<'EOF'
usr/bin/tarvolin -rwxr-xr-x
usr/bin/tarvolin-gnome-idle -rwxr-xr-x
etc/xdg/autostart/tarvolin-gnome-idle.desktop -rw-r--r--
usr/share/man/man1/tarvolin.1.gz -rw-r--r--
usr/share/applications/tarvolin.desktop -rw-r--r--
usr/share/applications/screensavers/tarvolin.desktop -rw-r--r--
usr/share/xscreensaver/config/tarvolin.xml -rw-r--r--
usr/libexec/xscreensaver/tarvolin lrwxrwxrwx
usr/share/doc/tarvolin/copyright -rw-r--r--
usr/share/doc/tarvolin/changelog.gz -rw-r--r--
EOF
# A package file outside /usr would clash with the admin's or another package's,
# but for the GNOME idle runner's autostart entry, which must be in
# /etc/xdg/autostart and is the admin's to change: a conffile.
autostart=/etc/xdg/autostart/tarvolin-gnome-idle.desktop
awk -v entry=".$autostart" '$6 !~ /^\.\/(usr\/.*)?$/ && $6 !~ /^\.\/etc\/(xdg\/(autostart\/)?)?$/ && $6 != entry { print $6 }' \
  <<<"$listing" | grep . && fail "entries above lie outside /usr"
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles 2>/dev/null || true)
[ "$conffiles" = "$autostart" ] || fail "conffiles lists '${conffiles//$'\n'/ }', not $autostart alone"

root=$work/root
mkdir "$root"
dpkg-deb --extract "$deb" "$root" || die "dpkg-deb --extract failed"
bin=$root/usr/bin/tarvolin

file -b "$bin" | grep -q ', stripped' || fail "usr/bin/tarvolin is not stripped: $(file -b "$bin")"
runpath=$(readelf -d "$bin" | grep -E 'R(UN)?PATH' || true)
[ -z "$runpath" ] || fail "usr/bin/tarvolin carries a library path: $runpath"
unresolved=$(ldd "$bin" | grep 'not found' || true)
[ -z "$unresolved" ] || fail "libraries not found: $unresolved"

# --- the manual page ----------------------------------------------------

page=$root/usr/share/man/man1/tarvolin.1.gz
if [ -f "$page" ]; then
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
  # -x: tabs as spaces; groff 1.24 puts a tab after each switch of a list.
  text=$(man -l "$page" 2>"$work/man.err" | col -bx)
  [ -s "$work/man.err" ] && fail "man -l complains: $(cat "$work/man.err")"
  headings=$(grep -E '^[A-Z][A-Z ]+$' <<<"$text")
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qxF "$heading" <<<"$headings" || fail "the manual page has no $heading section"
  done
  # Each switch is an item of its own under OPTIONS.
  options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text")
  for switch in /s /c /a /p; do
    grep -qE "^[[:blank:]]+$switch([[:blank:]]|$)" <<<"$options" || fail "OPTIONS has no item for $switch"
  done
  # The texts the user will see must come out as characters, not escapes.
  for shown in "設定" "パスワードには対応していませんm(_ _)m" "♪" "〒" "＠" "xss-lock -- tarvolin /s" "xset s 600"; do
    grep -qF -- "$shown" <<<"$text" || fail "the manual page does not show '$shown'"
  done
  grep -qF "Tarvolin $version" <<<"$text" || fail "the manual page's footer does not carry version $version"
fi

# --- the menu entry -----------------------------------------------------

entry=$root/usr/share/applications/tarvolin.desktop
if [ -f "$entry" ]; then
  if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  else
    note "desktop-file-validate is not installed; only the keys are checked"
  fi
  main=$(sed -n '/^\[Desktop Entry\]$/,/^\[/p' "$entry")
  while IFS='=' read -r key expected; do
    grep -qxF "$key=$expected" <<<"$main" || fail "the menu entry lacks $key=$expected"
  done <<'EOF'
Type=Application
Exec=tarvolin /c
Terminal=false
EOF
fi

# --- the saver managers' entries ---------------------------------------

# MATE's and Xfce's screensaver settings list this entry; they run its Exec
# only where the program lies in one of their engine folders, and drop it
# where TryExec names nothing. So both must name the link, and the link
# must lead to the program in the package.
engine=/usr/libexec/xscreensaver/tarvolin
link=$(readlink "$root$engine")
[ "$link" = ../../bin/tarvolin ] || fail "$engine links to '$link', not ../../bin/tarvolin"
[ -x "$root$engine" ] || fail "$engine does not lead to a program in the package"
saver_entry=$root/usr/share/applications/screensavers/tarvolin.desktop
if [ -f "$saver_entry" ]; then
  if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$saver_entry" 2>&1) || fail "desktop-file-validate: $report"
  fi
  main=$(sed -n '/^\[Desktop Entry\]$/,/^\[/p' "$saver_entry")
  while IFS='=' read -r key expected; do
    grep -qxF "$key=$expected" <<<"$main" || fail "the screensavers entry lacks $key=$expected"
  done <<EOF
Type=Application
Categories=Screensaver;
TryExec=$engine
Exec=$engine /s
EOF
  for key in Name Comment; do
    grep -qE "^$key=.+" <<<"$main" || fail "the screensavers entry has no $key"
  done
  for key in TryExec Exec; do
    program=$(sed -n "s/^$key=\([^ ]*\).*/\1/p" <<<"$main")
    [ -x "$root$program" ] || fail "the screensavers entry's $key names $program, which the package does not hold"
  done
fi
# xscreensaver's settings read the saver's description and its command line
# from here; the command's switch is the saver's.
config=$root/usr/share/xscreensaver/config/tarvolin.xml
if [ -f "$config" ]; then
  python3 - "$config" <<'PY' || fail "tarvolin.xml is not what xscreensaver reads"
import sys
import xml.etree.ElementTree as tree
saver = tree.parse(sys.argv[1]).getroot()
assert saver.tag == "screensaver" and saver.get("name") == "tarvolin", saver.attrib
assert [c.get("arg") for c in saver.iter("command")] == ["/s"]
assert (saver.findtext("_description") or "").strip()
PY
  [ -e "$root/usr/libexec/xscreensaver/$(sed -n 's/.*<screensaver name="\([^"]*\)".*/\1/p' "$config")" ] \
    || fail "tarvolin.xml names a saver that is not in /usr/libexec/xscreensaver"
fi

# The changelog's newest entry is the version being shipped.
changelog=$root/usr/share/doc/tarvolin/changelog.gz
if [ -f "$changelog" ]; then
  zcat "$changelog" >"$work/changelog"
  logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
  [ "$logged" = "$version" ] || fail "the changelog's newest entry is '$logged', expected $version"
fi

# --- running it ---------------------------------------------------------

start_xvfb() {
  : >"$work/displayfd"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 \
    3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    if grep -q '^[0-9]' "$work/displayfd"; then
      DISPLAY=:$(head -n1 "$work/displayfd")
      export DISPLAY
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/xvfb.log" >&2
  die "Xvfb did not come up"
}

# Opens the settings dialog with BIN /c on a fresh X server and presses OK;
# the program must end by itself with status 0.
settings_dialog_ends_on_ok() {
  local bin=$1 window='' tries status
  start_xvfb
  XDG_RUNTIME_DIR=$(mktemp -d "$work/runtime.XXXXXX")
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  # The package's own dependency qt6-qpa-plugins is the one under test.
  QT_QPA_PLATFORM=xcb "$bin" /c >"$work/app.log" 2>&1 &
  app_pid=$!
  for ((tries = 0; tries < 200; tries++)); do
    window=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^設定$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    cat "$work/app.log" >&2
    fail "$bin /c: the dialog 設定 did not map"
    stop_xvfb
    return
  fi
  xdotool mousemove --window "$window" 156 204 click 1
  for ((tries = 0; tries < 200; tries++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "$bin /c still runs after OK was clicked"
  else
    wait "$app_pid"
    status=$?
    app_pid=
    [ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "$bin /c ended with status $status"; }
  fi
  stop_xvfb
}

settings_dialog_ends_on_ok "$bin"
note "the unpacked program opened 設定 and ended on OK"

# --- installed with apt -------------------------------------------------

if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ]; then
  if [ "$(dpkg-query -W -f='${db:Status-Status}' tarvolin 2>/dev/null)" = installed ]; then
    note "tarvolin is installed already; leaving it alone and skipping the apt check"
  else
    installed_packages >"$packages_before"
    installed_by_us=1
    if DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 install -y -q --no-install-recommends \
      "$(realpath "$deb")" >"$work/apt-install.log" 2>&1; then
      [ "$(dpkg-query -W -f='${Version}' tarvolin)" = "$version" ] || fail "apt installed another version"
      dpkg -L tarvolin | grep -qxF /usr/bin/tarvolin || fail "dpkg -L tarvolin lacks /usr/bin/tarvolin"
      for path in /usr/libexec/xscreensaver/tarvolin /usr/share/applications/screensavers/tarvolin.desktop \
        /usr/share/xscreensaver/config/tarvolin.xml; do
        dpkg -L tarvolin | grep -qxF "$path" || fail "dpkg -L tarvolin lacks $path"
        [ -e "$path" ] || fail "$path is not there after the install"
      done
      settings_dialog_ends_on_ok /usr/bin/tarvolin
      note "the installed program opened 設定 and ended on OK"
    else
      cat "$work/apt-install.log" >&2
      fail "apt-get install of the package failed"
    fi
    uninstall
    [ "$(dpkg-query -W -f='${db:Status-Status}' tarvolin 2>/dev/null)" != installed ] || fail "tarvolin is still installed"
    [ ! -e /usr/bin/tarvolin ] || fail "/usr/bin/tarvolin is left after apt-get remove"
    [ ! -L /usr/libexec/xscreensaver/tarvolin ] || fail "/usr/libexec/xscreensaver/tarvolin is left after apt-get remove"
    installed_packages | cmp -s "$packages_before" - || fail "the installed packages differ from before the apt check"
  fi
else
  note "the apt install check runs only as root with CI set; skipped"
fi

[ "$failures" -eq 0 ] || die "$failures check(s) failed"
note "all package checks passed"
