#!/usr/bin/env bash
# Installs a build under a fresh prefix and checks what lands there: both executables,
# which run, and a section 6 manual page for each, which formats without warnings and
# documents every option linetrail-host --help lists; and the screensaver: the
# linetrail-saver link and its xscreensaver settings file, named after it, whose
# options linetrail-host takes.
# Usage: check_install.sh CMAKE BUILD_DIR BINDIR MANDIR DATADIR SAVERDIR
#   BINDIR, MANDIR, DATADIR, SAVERDIR: the build's CMAKE_INSTALL_BINDIR,
#   CMAKE_INSTALL_MANDIR, CMAKE_INSTALL_DATADIR and LINETRAIL_SAVER_DIR, relative to
#   the prefix
set -euo pipefail
cmake=$1
build=$2
bindir=$3
mandir=$4
datadir=$5
saverdir=$6
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
for need in groff:groff-base python3:python3; do
  if ! command -v "${need%%:*}" >/dev/null; then
    echo "this machine lacks ${need%%:*}: install the Debian package ${need#*:}" \
      "(scripts/install-deps test installs what the tests need)" >&2
    exit 1
  fi
done

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for program in linetrail linetrail-host linetrail-saver; do
  [ "$program" = linetrail-saver ] || [ -x "$prefix/$bindir/$program" ] ||
    fail "$bindir/$program is not installed"
  page="$prefix/$mandir/man6/$program.6"
  if [ ! -f "$page" ]; then
    fail "$mandir/man6/$program.6 is not installed"
    continue
  fi
  grep -q '^\.TH' "$page" || fail "$program.6 has no title line"
  grep -q '@PROJECT_VERSION@' "$page" && fail "$program.6 has no version filled in"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$program.6 formats with warnings: $warnings"
done

version=$("$prefix/$bindir/linetrail-host" --version)
case "$version" in
  "linetrail-host "[0-9]*) ;;
  *) fail "linetrail-host --version printed '$version'" ;;
esac

options=$("$prefix/$bindir/linetrail-host" --help | grep -oE '^ +(-h,)?--[a-z-]+' | sed -e 's/^ *//' -e 's/^-h,//')
[ -n "$options" ] || fail "linetrail-host --help lists no options"
# An option is documented where it heads an entry: the line after a .TP.
headings=$(awk 'after_tp { print } { after_tp = ($0 == ".TP") }' "$prefix/$mandir/man6/linetrail-host.6")
for option in $options; do
  escaped=${option//-/\\\\-}
  grep -qE -- "(^| )$escaped( |\"|$)" <<<"$headings" ||
    fail "linetrail-host.6 has no entry for $option"
done

# The screensaver: xscreensaver runs the hack by this name from its hack folder, and
# its settings tool finds the settings file by the same name. The link is relative,
# so the installed tree can move.
hack="$prefix/$saverdir/linetrail-saver"
case "$(readlink "$hack")" in
  /*) fail "$saverdir/linetrail-saver is an absolute link" ;;
esac
[ "$(realpath "$hack" 2>/dev/null)" = "$(realpath "$prefix/$bindir/linetrail-host")" ] ||
  fail "$saverdir/linetrail-saver is not a link to $bindir/linetrail-host"
[ "$("$hack" --version)" = "linetrail-saver ${version#linetrail-host }" ] ||
  fail "$saverdir/linetrail-saver --version printed '$("$hack" --version)'"
config="$prefix/$datadir/xscreensaver/config/linetrail-saver.xml"
if [ ! -f "$config" ]; then
  fail "$datadir/xscreensaver/config/linetrail-saver.xml is not installed"
else
  # Well formed, named after the program, and every option it passes is one of ours.
  config_options=$(python3 - "$config" <<'PY'
import re, sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
assert root.tag == "screensaver" and root.get("name") == "linetrail-saver", root.attrib
for element in root.iter():
    for key in ("arg", "arg-set", "arg-unset"):
        for word in re.findall(r"--[a-z-]+", element.get(key, "")):
            print(word)
PY
  ) || fail "linetrail-saver.xml is not a settings file for linetrail-saver"
  [ -n "$config_options" ] || fail "linetrail-saver.xml passes no options"
  for option in $config_options; do
    grep -qx -- "$option" <<<"$options" || fail "linetrail-saver.xml passes $option, which linetrail-host does not take"
  done
fi
exit $status
