#!/usr/bin/env bash
# Installs the Debian package as a user would (apt-get install ./linetrail_….deb),
# checks that every piece is where its ecosystem looks and works from there, then
# removes and purges it and checks that nothing it installed is left. Needs root, and
# leaves the package not installed.
# Usage: check_package.sh DEB
set -euo pipefail
deb=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600)

"${apt[@]}" install "$deb" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  echo "FAIL: apt-get install $deb" >&2
  exit 1
}
dpkg -L linetrail | sort >"$scratch/paths"

# The programs, from PATH.
[ "$(command -v linetrail)" = /usr/bin/linetrail ] || fail "linetrail is not /usr/bin/linetrail"
[ "$(command -v linetrail-host)" = /usr/bin/linetrail-host ] ||
  fail "linetrail-host is not /usr/bin/linetrail-host"
(cd "$scratch" && linetrail </dev/null >out.txt 2>err.txt) || fail "linetrail exited $?"
[ ! -s "$scratch/err.txt" ] || fail "linetrail wrote to standard error: $(cat "$scratch/err.txt")"
linetrail-host --seed 7 --snapshot "$scratch/final.png" </dev/null ||
  fail "linetrail-host --seed 7 --snapshot exited $?"
# A PNG, 720 x 348 (the width and height of its header chunk).
header=$(od -An -tx1 -N24 "$scratch/final.png" | tr -d ' \n')
[ "$header" = 89504e470d0a1a0a0000000d49484452000002d00000015c ] ||
  fail "the snapshot is not a 720 x 348 PNG (header $header)"

# The window displays' module, where the installed program finds it: a window asked
# for with no X server fails for want of a display, not of the module.
message=$(env -u DISPLAY -u WAYLAND_DISPLAY linetrail-host --display window --exit-when-done \
  2>&1 </dev/null) && fail "linetrail-host --display window with no X server exited 0"
case "$message" in
  *"no X or Wayland display"*) ;;
  *) fail "the installed linetrail-host cannot bring up its window display: $message" ;;
esac

# The hack, in the folder xscreensaver starts its hacks from: the one its own package
# installs them in.
hack_dir=$(dpkg -L xscreensaver | grep -E '^/usr/(libexec|lib)/xscreensaver$' | head -1)
if [ -z "$hack_dir" ]; then
  fail "the xscreensaver package names no hack folder"
else
  hack=$hack_dir/linetrail-saver
  grep -qx "$hack" "$scratch/paths" || fail "the package does not install $hack"
  [ -x "$hack" ] || fail "$hack is not an executable"
  [ "$(realpath "$hack")" = /usr/bin/linetrail-host ] || fail "$hack is not linetrail-host"
  "$hack" --version >/dev/null || fail "$hack --version exited $?"
fi
# Its settings file, where xscreensaver-settings reads the settings of every hack
# (the folder of xscreensaver-data's own), named after it.
config_dir=$(dpkg -L xscreensaver-data | grep -E '/config/[^/]+\.xml$' | head -1 | xargs -r dirname)
if [ -z "$config_dir" ]; then
  fail "the xscreensaver-data package names no settings folder"
else
  config=$config_dir/linetrail-saver.xml
  [ -f "$config" ] || fail "$config is not installed"
  grep -q '<screensaver name="linetrail-saver"' "$config" ||
    fail "$config does not describe linetrail-saver"
fi

# The manual pages, read as a user reads them.
for page in linetrail linetrail-host linetrail-saver; do
  text=$(MANWIDTH=80 man -P cat 6 "$page" 2>"$scratch/man.err") || fail "man 6 $page exited $?"
  grep -q "^NAME" <<<"$text" || fail "man 6 $page shows no NAME section"
  grep -q "^ *$page " <<<"$text" || fail "man 6 $page does not name $page"
  [ ! -s "$scratch/man.err" ] || fail "man 6 $page warned: $(cat "$scratch/man.err")"
done

# The desktop entry, its icon and the AppStream metadata, as desktops and software
# centres check them; validate-tree also checks that the metadata's launchable is the
# desktop entry installed beside it.
desktop=$(grep -E '^/usr/share/applications/[^/]+\.desktop$' "$scratch/paths" || true)
metainfo=$(grep -E '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' "$scratch/paths" || true)
[ -n "$desktop" ] || fail "no desktop entry in /usr/share/applications"
[ -n "$metainfo" ] || fail "no AppStream metadata in /usr/share/metainfo"
if [ -n "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "the desktop entry's icon '$icon' is not in the hicolor theme"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$(command -v "${exec_line%% *}")" ] || fail "the desktop entry runs '$exec_line', not installed"
fi
if [ -n "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
  mkdir -p "$scratch/tree"
  dpkg-deb -x "$deb" "$scratch/tree"
  appstreamcli validate-tree --no-net "$scratch/tree" || fail "appstreamcli rejects the package's tree"
fi

# The page, openable from disk: the scripts it loads are beside it.
page=/usr/share/linetrail/web/index.html
if [ -f "$page" ]; then
  for script in $(grep -oE 'src="[^"]+\.js"' "$page" | sed -e 's/^src="//' -e 's/"$//'); do
    [ -f "/usr/share/linetrail/web/$script" ] || fail "the page loads $script, not installed beside it"
  done
else
  fail "$page is not installed"
fi

# The documents: the README, and the files its relative links name, beside it.
readme=/usr/share/doc/linetrail/README.md
if [ -f "$readme" ]; then
  for link in $(grep -oE '\]\((docs/[^)#]+)' "$readme" | sed 's/^](//' | sort -u); do
    [ -e "/usr/share/doc/linetrail/$link" ] || fail "README.md links $link, not installed"
  done
else
  fail "$readme is not installed"
fi

# Removed, and installed again and purged: none of its files is left either way,
# and the only folders left are other packages'.
left_behind() {
  while read -r path; do
    [ "$path" != /. ] || continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
    echo "$path"
  done <"$scratch/paths"
}
for way in remove purge; do
  if [ "$way" = purge ]; then
    "${apt[@]}" install "$deb" >"$scratch/install.log" 2>&1 || fail "apt-get install again exited $?"
  fi
  "${apt[@]}" "$way" linetrail >"$scratch/$way.log" 2>&1 || fail "apt-get $way exited $?"
  left=$(left_behind)
  [ -z "$left" ] || fail "apt-get $way left: $left"
  if dpkg-query -W -f='${Status}' linetrail 2>/dev/null | grep -qE ' (installed|config-files)$'; then
    fail "linetrail is still known to dpkg after apt-get $way"
  fi
done
[ "$status" = 0 ] && echo "package: installed, checked, removed and purged $(basename "$deb")"
exit $status
