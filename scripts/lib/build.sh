# shellcheck shell=bash
# Configures and builds one CMake preset of this repository, one script at a time: two
# scripts building the same tree at once would compile, link and run the same files
# under each other (a test program run while it is linked: "Text file busy").
#   build_preset PRESET [TARGET...]   (every target when none is named)
# Runs from any folder; the build's output goes to standard output.
build_preset() {
  local preset=$1
  shift
  local root targets=()
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  mkdir -p "$root/build"
  (
    cd "$root" || exit 1
    exec 9>"build/.$preset.lock"
    if ! flock -n 9; then
      echo "build: waiting for another script building $preset" >&2
      flock 9
    fi
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
  )
}
