#!/bin/sh
# Runs the eye slicer's tuning benchmark on a folder of pictures (default: the tuning
# photographs beside the repository, ../shared/pictures/tuning, else the bundled data/).
#
#   bench/eye_bench.sh [BUILD_DIR] [PICTURE_FOLDER] [eye_bench options...]
#
# BUILD_DIR defaults to build-tests (the benchmark is built with the tests). Options such as
# --previews DIR or --own 64 are passed on; eye_bench.cpp lists them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build-tests"}
tuning="$root/../shared/pictures/tuning"
[ -d "$tuning" ] || tuning="$root/data"
folder=${2:-$tuning}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
bench="$build/bin/eye_bench"
[ -x "$bench" ] || { echo "no $bench: build with the tests on (it needs gtia9, so libstb-dev)" >&2; exit 2; }
pictures=$(find "$folder" -maxdepth 1 -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.jpeg' -o -name '*.bmp' -o -name '*.gif' -o -name '*.ppm' \) | sort)
[ -n "$pictures" ] || { echo "no pictures in $folder" >&2; exit 2; }
# One core: the slicer uses none more, and the figures stay comparable between runs.
# shellcheck disable=SC2086
exec taskset -c 0 "$bench" "$@" $pictures
