#!/usr/bin/env bash
# Builds the programs and runs the whole toolchain on the bundled sample picture and chart.
# The results land in sample-out/ beside this repository's files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGTIA_TESTS=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
out="$top/sample-out"
mkdir -p "$out"
cp "$top/data/colors3.bmp" "$top/data/astronaut_80x192.bmp" "$out/"
cd "$out"
echo "== talvenor astronaut_80x192.bmp"
"$build/bin/talvenor" astronaut_80x192.bmp
if [ -x "$build/bin/morrit" ]; then
  echo "== morrit (press a key to close the preview)"
  "$build/bin/morrit"
fi
echo "Outputs are in $out:"
ls -l "$out"
