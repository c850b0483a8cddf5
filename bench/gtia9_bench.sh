#!/bin/sh
# gtia9 convert of a 12-megapixel camera JPEG against the job's floor, decoding it: in one run,
# side by side on one core (-j 1, taskset to processor 0), as whole processes, RUNS rounds of
#   djpeg -scale 1/8 -outfile /dev/null PHOTO
#   gtia9 convert -j 1 --timings PHOTO                     (the default road)
#   gtia9 convert -j 1 --timings --slicer morrit PHOTO     (the exact road)
#   gtia9 --version                                        (a process that does nothing)
# each round running them in turn, so that whatever else the machine does weighs on all alike;
# with --baseline DIR, the gtia9 of that build folder (today's build, say) runs both roads in
# the same rounds. For each road it prints the median of the whole process and of each stage
# (decode, fit, map, slice, write, as --timings tells them; "other" is the whole less the
# stages: starting the process, loading the palette and charts, what --timings does not
# count) and its ratio to djpeg's median. Then how far the fitted picture of the JPEG shrunk
# while decoded lies from the full-size road (bench/gtia9_fit_compare), the stages' old goal,
# and with a baseline, the write stage against the baseline's.
# Goals: the default road at most 2 times djpeg, the exact road at most 1.6 times; the fitted
# picture within 2 of the full-size road (mean squared error per colour component, 0..255);
# with a baseline, each road's write stage at most a tenth of the baseline's.
#
#   bench/gtia9_bench.sh [BUILD_DIR] [RUNS] [--photo PHOTO.jpg] [--baseline BUILD_DIR]
#                                                              (defaults: build, 9)
#
# The photographs, each about 12 megapixels:
#   bundled   data/coffee.png enlarged to 4000 x 3000 with ImageMagick, JPEG quality 92;
#   real      PHOTO if given; else a real photograph: the 4000 x 3000 centre of the 6028 x 3391
#             Kleiber_by_Lukas_Baubkus.jpg of Debian's lomiri-wallpapers-20.04 (CC-BY-SA-3.0,
#             Lukas Baubkus), cut out losslessly with jpegtran, so that its pixels and its
#             coding are the camera's; fetched with apt-get download once and kept in
#             BUILD_DIR/bench-photos/. Where that cannot be had, the largest tuning picture
#             (shared/pictures/tuning/meadow.jpg, 1024 x 819; data/coffee.png without it)
#             enlarged to 4000 x 3000 with a little noise, and it says so.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build"
runs=9
given=""
baseline=""
positional=0
while [ $# -gt 0 ]; do
  case "$1" in
    --photo) given=${2:?--photo needs a file}; shift 2 ;;
    --baseline) baseline=${2:?--baseline needs a build folder}; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *)
      positional=$((positional + 1))
      if [ "$positional" -eq 1 ]; then build=$1; elif [ "$positional" -eq 2 ]; then runs=$1; else
        echo "too many arguments: $1" >&2; exit 2
      fi
      shift ;;
  esac
done
gtia9="$build/bin/gtia9"
compare="$build/bin/gtia9_fit_compare"
[ -x "$gtia9" ] || { echo "no $gtia9: build the project first (gtia9 needs libstb-dev)" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline/bin/gtia9" ] || { echo "no $baseline/bin/gtia9 to compare with" >&2; exit 2; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed to make the pictures" >&2; exit 2; }
command -v djpeg >/dev/null || { echo "djpeg is needed, the floor (Debian: libjpeg-turbo-progs)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=""
command -v taskset >/dev/null && pin="taskset -c 0"

convert "$root/data/coffee.png" -resize '4000x3000!' -quality 92 "$work/bundled.jpg"
real_what=""
if [ -n "$given" ]; then
  [ -f "$given" ] || { echo "no photograph $given" >&2; exit 2; }
  cp "$given" "$work/real.jpg"
  real_what="$(basename "$given"), given"
else
  kept="$build/bench-photos/kleiber-4000x3000.jpg"
  if [ ! -s "$kept" ] && command -v jpegtran >/dev/null && command -v apt-get >/dev/null; then
    mkdir -p "$work/deb" "$build/bench-photos"
    if (cd "$work/deb" && apt-get download lomiri-wallpapers-20.04 >/dev/null 2>&1) &&
      dpkg -x "$work/deb"/lomiri-wallpapers-20.04_*.deb "$work/deb/x" 2>/dev/null; then
      # Offsets on the 16-pixel blocks, so that the cut keeps every block as coded.
      jpegtran -crop 4000x3000+1008+192 -copy none \
        "$work/deb/x/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg" >"$kept.part" && mv "$kept.part" "$kept"
    fi
    rm -rf "$work/deb"
  fi
  if [ -s "$kept" ]; then
    cp "$kept" "$work/real.jpg"
    real_what="a camera photograph (Kleiber_by_Lukas_Baubkus.jpg, lomiri-wallpapers-20.04), its centre cut losslessly"
  else
    # shared/ lies beside the checkout (or beside the folder of worktrees).
    tuning="$root/data/coffee.png"
    for folder in "$root/../shared" "$root/../../shared"; do
      [ -f "$folder/pictures/tuning/meadow.jpg" ] && { tuning="$folder/pictures/tuning/meadow.jpg"; break; }
    done
    convert "$tuning" -resize '4000x3000!' -attenuate 0.4 +noise Gaussian -quality 92 "$work/real.jpg"
    real_what="NO real photograph could be had: $(basename "$tuning") enlarged, with a little noise"
  fi
fi

# The median of the numbers in file $1.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs "$@" once on one core, its output kept in $work/said; prints its wall time in ms.
wall() {
  start=$(date +%s%N)
  $pin "$@" >"$work/said"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e6 }'
}

# The roads measured: a name for the files, and what the table calls it.
roads="default morrit"
[ -z "$baseline" ] || roads="$roads base_default base_morrit"
label() {
  case "$1" in
    default) echo "gtia9 convert" ;;
    morrit) echo "gtia9 convert --slicer morrit" ;;
    base_default) echo "baseline: gtia9 convert" ;;
    base_morrit) echo "baseline: --slicer morrit" ;;
  esac
}

status=0
for picture in bundled real; do
  file="$work/$picture.jpg"
  size=$(identify -format '%w x %h' "$file" 2>/dev/null || echo "?")
  what=$([ "$picture" = bundled ] && echo "data/coffee.png enlarged" || echo "$real_what")
  echo "$picture: $size JPEG, $(wc -c <"$file") bytes: $what"
  for road in djpeg start $roads; do : >"$work/$road.wall"; : >"$work/$road.stages"; done
  i=0
  while [ "$i" -lt "$runs" ]; do
    wall djpeg -scale 1/8 -outfile /dev/null "$file" >>"$work/djpeg.wall"
    wall "$gtia9" --version >>"$work/start.wall"
    for road in $roads; do
      program=$gtia9
      case "$road" in base_*) program="$baseline/bin/gtia9" ;; esac
      slicer=""
      case "$road" in *morrit) slicer="--slicer morrit" ;; esac
      # Each road writes a folder of its own, again in every round, as a user converting the
      # picture again does: a shared folder would make each road replace the files another
      # road had just written, and wait on their writing-out.
      # shellcheck disable=SC2086  # $slicer is empty or two words
      wall "$program" convert --no-progress -j 1 --timings $slicer -o "$work/out-$road" "$file" >>"$work/$road.wall"
      sed -n 's/^  //p' "$work/said" >>"$work/$road.stages"
    done
    i=$((i + 1))
  done
  floor=$(median "$work/djpeg.wall")
  printf "  %-30s %8s %8s %8s %8s %8s %8s %8s %8s\n" "(ms, median of $runs)" whole decode fit map slice write other ratio
  printf "  %-30s %8.1f\n" "djpeg -scale 1/8" "$floor"
  printf "  %-30s %8.1f\n" "gtia9 --version" "$(median "$work/start.wall")"
  for road in $roads; do
    # Lines: "decode 210.54 ms, fit 39.49 ms, map 4.96 ms, slice 0.90 ms, write 33.29 ms"
    for stage in decode fit map slice write; do
      sed "s/.*$stage \([0-9.]*\) ms.*/\1/" "$work/$road.stages" >"$work/one"
      echo "$stage $(median "$work/one")"
    done >"$work/$road.medians"
    whole=$(median "$work/$road.wall")
    goal=""
    case "$road" in default) goal=2 ;; morrit) goal=1.6 ;; esac
    awk -v whole="$whole" -v floor="$floor" -v goal="$goal" -v name="$(label "$road")" '{ t[$1] = $2 } END {
      stages = t["decode"] + t["fit"] + t["map"] + t["slice"] + t["write"]
      ratio = whole / floor
      printf "  %-30s %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %8.1f %7.2fx", name, whole, t["decode"],
             t["fit"], t["map"], t["slice"], t["write"], whole - stages, ratio
      if (goal == "") { printf "\n"; exit 0 }
      printf "  goal %sx: %s\n", goal, ratio <= goal ? "met" : "NOT met"
      exit ratio <= goal ? 0 : 1
    }' "$work/$road.medians" || status=1
  done
  awk '{ t[$1] = $2 } END {
    rest = t["fit"] + t["map"] + t["slice"] + t["write"]
    printf "  the exact road'"'"'s fit + map + slice + write %.2f ms against its decode %.2f ms (the old goal): %s\n",
           rest, t["decode"], rest < t["decode"] ? "met" : "not met"
  }' "$work/morrit.medians"
  if [ -n "$baseline" ]; then
    for road in default morrit; do
      awk -v name="$(label "$road")" '{ t[FILENAME == ARGV[1] ? "now" : "base", $1] = $2 } END {
        share = t["now", "write"] / t["base", "write"]
        printf "  %s: write %.2f ms against the baseline'"'"'s %.2f ms, %.2f of it: goal at most 0.1: %s\n",
               name, t["now", "write"], t["base", "write"], share, share <= 0.1 ? "met" : "NOT met"
        exit share <= 0.1 ? 0 : 1
      }' "$work/$road.medians" "$work/base_$road.medians" || status=1
    done
  fi
  if [ -x "$compare" ]; then
    mse=$("$compare" "$file")
    awk -v mse="$mse" 'BEGIN {
      printf "  fitted picture against the full-size road: MSE %.3f: goal 2: %s\n", mse, mse <= 2 ? "met" : "NOT met"
      exit mse <= 2 ? 0 : 1
    }' || status=1
  else
    echo "  no $compare: the fitted picture was not compared" >&2
    status=1
  fi
  echo
done
exit "$status"
