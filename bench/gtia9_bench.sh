#!/bin/sh
# Times each stage of gtia9 convert on a 12-megapixel JPEG: decode, fit, map, slice, write.
# Then the whole conversion as a process on one core (-j 1, taskset to processor 0), and how
# far the fitted picture of the JPEG shrunk while decoded lies from the full-scale road.
# Goals: the whole conversion in at most 60 ms; the fitted picture within 2 of the full-scale
# road (mean squared error per colour component, 0..255). The stages' old goal (fit, map, slice
# and write together less than the decode) is printed as well.
#
#   bench/gtia9_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 9)
#
# The JPEG (4000 x 3000) is made here with ImageMagick from the sample photograph, with a little
# noise so that it holds about as much detail as a camera's picture, and is not kept. Each run
# converts it once by the exact road (--slicer morrit), otherwise with the default settings; the
# median of each stage over RUNS runs counts.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build"}
runs=${2:-9}
gtia9="$build/bin/gtia9"
[ -x "$gtia9" ] || { echo "no $gtia9: build the project first (gtia9 needs libstb-dev)" >&2; exit 2; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed to make the picture" >&2; exit 2; }

source="$root/../shared/pictures/astronaut.png"
[ -f "$source" ] || source="$root/data/astronaut_80x192.bmp"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$source" -resize '4000x3000!' -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
echo "picture: 4000 x 3000 JPEG, $(wc -c <"$work/photo.jpg") bytes, from $(basename "$source")"

i=0
while [ "$i" -lt "$runs" ]; do
  "$gtia9" convert --no-progress --slicer morrit --timings -o "$work/out" "$work/photo.jpg" | sed -n 's/^  //p' >>"$work/times"
  i=$((i + 1))
done

# Lines: "decode 210.54 ms, fit 39.49 ms, map 4.96 ms, slice 0.90 ms, write 33.29 ms"
for stage in decode fit map slice write; do
  sed "s/.*$stage \([0-9.]*\) ms.*/\1/" "$work/times" | sort -n | awk -v stage="$stage" -v n="$runs" \
    '{ v[NR] = $1 } END { printf "%-7s %8.2f ms (median of %d)\n", stage, v[int((NR + 1) / 2)], n }'
done | tee "$work/medians"
awk '{ t[$1] = $2 } END {
  rest = t["fit"] + t["map"] + t["slice"] + t["write"]
  printf "fit + map + slice + write %.2f ms against decode %.2f ms: %s\n", rest, t["decode"],
         rest < t["decode"] ? "goal met" : "goal NOT met"
}' "$work/medians"

# The whole conversion on one core, as a process, median of RUNS: of the noisy JPEG, whose
# decoding is bound by its 6 MB of entropy-coded noise, and of an ordinary photograph of the same
# size (the bundled one, enlarged, without noise).
convert "$root/data/coffee.png" -resize '4000x3000!' -quality 92 "$work/plain.jpg"
pin=""
command -v taskset >/dev/null && pin="taskset -c 0"
status=0
for picture in photo plain; do
  rm -f "$work/wall"
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    $pin "$gtia9" convert --no-progress --slicer morrit -j 1 -o "$work/one" "$work/$picture.jpg" >/dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 )) >>"$work/wall"
    i=$((i + 1))
  done
  sort -n "$work/wall" | awk -v n="$runs" -v what="$picture.jpg ($(wc -c <"$work/$picture.jpg") bytes)" \
    '{ v[NR] = $1 } END {
    ms = v[int((NR + 1) / 2)] / 1000
    printf "whole conversion of %s, one core: %.1f ms (median of %d): %s\n", what, ms, n,
           ms <= 60 ? "goal met" : "goal NOT met"
    exit ms <= 60 ? 0 : 1
  }' || status=1
done

compare="$build/bin/gtia9_fit_compare"
if [ -x "$compare" ]; then
  mse=$("$compare" "$work/photo.jpg")
  awk -v mse="$mse" 'BEGIN {
    printf "fitted picture against the full-scale road: MSE %.3f: %s\n", mse, mse <= 2 ? "goal met" : "goal NOT met"
    exit mse <= 2 ? 0 : 1
  }' || status=1
else
  echo "no $compare: the fitted picture was not compared" >&2
  status=1
fi
exit "$status"
