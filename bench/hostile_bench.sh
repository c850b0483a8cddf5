#!/usr/bin/env bash
# The time and peak memory of gtia9 convert (one picture: one thread) for small files that declare as much
# work as the limits allow (within-*: converted) and more (past-*: refused), and for a JPEG
# header that never ends through a pipe. Every file is under 1 MB; none should take seconds.
#   bash bench/hostile_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
gtia9="$PWD/$build/bin/gtia9"
[ -x "$gtia9" ] || { echo "no $gtia9: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/hostile_pictures.py "$work/in"
# ONE_CORE=N pins it to core N.
one_core=()
[ -n "${ONE_CORE:-}" ] && one_core=(taskset -c "$ONE_CORE")
measure() {  # NAME, then the command
  local name=$1; shift
  /usr/bin/time -f "%e s %M KB" -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  printf '%-28s %8s bytes  %s  %s\n' "$name" "${size:--}" "$(tail -1 "$work/time")" \
    "$(grep -o 'compressed beyond[^(]*\|its [0-9]* scans visit\|longer than [0-9]* MiB\|larger than [0-9]* megapixels' "$work/err" | head -1)"
}
for file in "$work"/in/*; do
  size=$(stat -c %s "$file")
  measure "$(basename "$file")" "${one_core[@]}" "$gtia9" convert "$file" -o "$work/out" -q
done
size=endless
python3 -c 'import sys; sys.stdout.buffer.write(b"\xff\xe1\xff\xffExif\0\0" + bytes(0xffff - 8))' > "$work/app1"
measure "endless-header.jpg (pipe)" bash -c \
  "(printf '\xff\xd8'; while cat '$work/app1'; do :; done) 2>/dev/null | ${one_core[*]} '$gtia9' convert - -o '$work/out' -q"
