#!/bin/sh
# Times morrit on a 192 x 257 picture of noise (about a hundred colours on every line, many far
# apart, so that lines merge only at thresholds in the thousands) against a 192 x 257 picture
# with one colour per line. The time must not grow with the merge threshold: the goal is a ratio
# below 3.
#
#   bench/slicer_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 20)
#
# Each picture is sliced RUNS times with standard input from /dev/null and no display; the
# fastest run counts. A run on a picture without lines shows the fixed cost of starting the
# program (loading its libraries, reading the chart, building the distance table), which the
# per-line figures after it leave out.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build"}
runs=${2:-20}
morrit="$build/bin/morrit"
[ -x "$morrit" ] || { echo "no $morrit: build the project first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$work/make_picture" "$here/slicer_make_picture.cpp"
for kind in noise flat empty; do
  mkdir "$work/$kind"
  cp "$root/data/colors3.bmp" "$work/$kind/colors3.bmp"
  "$work/make_picture" "$kind" "$work/$kind/bc128.bin"
done

now_ns() { date +%s%N; }

# Prints the fastest of $runs runs of morrit in folder $1, in microseconds.
fastest_us() {
  best=
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(now_ns)
    (cd "$1" && env -u DISPLAY -u WAYLAND_DISPLAY -u MORRIT_SCREENSHOT "$morrit" </dev/null >/dev/null)
    took=$(( ($(now_ns) - start) / 1000 ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    i=$((i + 1))
  done
  echo "$best"
}

noise=$(fastest_us "$work/noise")
flat=$(fastest_us "$work/flat")
empty=$(fastest_us "$work/empty")
awk -v noise="$noise" -v flat="$flat" -v empty="$empty" 'BEGIN {
  printf "noise 192 x 257:          %8.2f ms  %6.2f us per line\n", noise / 1000, noise / 257
  printf "one colour per line:      %8.2f ms  %6.2f us per line\n", flat / 1000, flat / 257
  printf "ratio noise / one colour: %8.2f   (goal: below 3)\n", noise / flat
  printf "no line at all:           %8.2f ms  (start-up and end)\n", empty / 1000
  printf "per line without it:      noise %.2f us, one colour %.2f us\n", (noise - empty) / 257, (flat - empty) / 257
}'
