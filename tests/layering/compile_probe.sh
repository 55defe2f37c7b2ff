#!/usr/bin/env bash
# Compiles (syntax only) a one-line translation unit that includes a header, with the
# include path a layer's target compiles with.
# Usage:
#   compile_probe.sh alone COMPILER STD INCLUDE_DIRS FOLDER
#       every header in FOLDER must compile on its own, included as "NAME/FILE.h"
#       where NAME is FOLDER's name: a header that leans on an earlier include, or
#       reaches a layer the target does not link, fails
#   compile_probe.sh unreachable COMPILER STD INCLUDE_DIRS HEADER SOURCE_DIR
#       including HEADER, which must exist in SOURCE_DIR, must fail because HEADER is
#       not found (any other outcome, compiling or failing for another reason, fails
#       the check)
# INCLUDE_DIRS is a CMake list (directories separated by ';').
set -euo pipefail
mode=$1
compiler=$2
std=$3
IFS=';' read -r -a dirs <<<"$4"
target=$5

flags=(-x c++ "$std" -fsyntax-only)
for dir in "${dirs[@]}"; do
  if [ -n "$dir" ]; then flags+=("-I$dir"); fi
done

# The probe is read from standard input in an empty folder, so a quoted include is
# looked up only on the include path.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

probe() {
  printf '#include "%s"\n' "$1" | "$compiler" "${flags[@]}" - 2>&1
}

case $mode in
  alone)
    name=$(basename "$target")
    status=0
    found=0
    for header in "$target"/*.h; do
      [ -e "$header" ] || continue
      found=1
      include="$name/$(basename "$header")"
      if ! output=$(probe "$include"); then
        echo "FAIL: \"$include\" does not compile on its own with this layer's include path:"
        echo "$output"
        status=1
      fi
    done
    if [ "$found" -eq 0 ]; then
      echo "FAIL: no headers in $target"
      status=1
    fi
    exit "$status"
    ;;
  unreachable)
    # A header that was renamed or removed would be "not found" for the wrong reason.
    if [ ! -f "$6/$target" ]; then
      echo "FAIL: there is no $target in $6 to probe: update the table in tests/layering"
      exit 1
    fi
    if output=$(probe "$target"); then
      echo "FAIL: \"$target\" compiled: this layer can reach it"
      exit 1
    fi
    # gcc: 'x.h: No such file or directory'; clang: ''x.h' file not found'.
    if grep -qF -e "$target: No such file or directory" -e "'$target' file not found" \
      <<<"$output"; then
      exit 0
    fi
    echo "FAIL: \"$target\" failed to compile for another reason than not being found:"
    echo "$output"
    exit 1
    ;;
  *)
    echo "compile_probe.sh: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
