#!/bin/sh
# Times each stage of gtia9 convert on a 12-megapixel JPEG: decode, fit, map, slice, write.
# Goal: fit, map, slice and write together take less time than the decode.
#
#   bench/gtia9_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 9)
#
# The JPEG (4000 x 3000) is made here with ImageMagick from the sample photograph, with a little
# noise so that it holds about as much detail as a camera's picture, and is not kept. Each run
# converts it once, with the default settings; the median of each stage over RUNS runs counts.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build"}
runs=${2:-9}
gtia9="$build/bin/gtia9"
[ -x "$gtia9" ] || { echo "no $gtia9: build the project first (gtia9 needs libstb-dev)" >&2; exit 2; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed to make the picture" >&2; exit 2; }

source=/work/shared/pictures/astronaut.png
[ -f "$source" ] || source="$root/data/astronaut_80x192.bmp"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$source" -resize '4000x3000!' -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
echo "picture: 4000 x 3000 JPEG, $(wc -c <"$work/photo.jpg") bytes, from $(basename "$source")"

i=0
while [ "$i" -lt "$runs" ]; do
  "$gtia9" convert --no-progress --timings -o "$work/out" "$work/photo.jpg" | sed -n 's/^  //p' >>"$work/times"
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
  exit rest < t["decode"] ? 0 : 1
}' "$work/medians"
