#!/usr/bin/env bash
# The page's conversion in WebAssembly (under node) against the same entry points built natively,
# side by side in one run, on one core each, on the same pixels. The goal: the WebAssembly
# conversion of an 80 x 192 picture with the default slicer within twice the native time.
#
#   bash bench/web_bench.sh BUILD_DIR [PICTURE] [ROUNDS]
#
# BUILD_DIR holds bin/web_bench_native (built with the tests); PICTURE defaults to
# data/astronaut_80x192.bmp; ROUNDS to 20. The module is built afresh with web/build.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: web_bench.sh BUILD_DIR [PICTURE] [ROUNDS]}
picture=${2:-$top/data/astronaut_80x192.bmp}
rounds=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$top/web/build.sh" "$work" >/dev/null
core=$(( $(nproc) - 1 ))
echo "== native (web/gtia9_web.cpp with g++), core $core"
taskset -c "$core" "$build/bin/web_bench_native" "$picture" "$work/picture.rgb" "$rounds" | tee "$work/native.txt"
echo "== WebAssembly (the page's module under node $(node --version)), core $core"
taskset -c "$core" node "$top/bench/web_bench.js" "$work/gtia9_web.js" "$work/picture.rgb" "$rounds" | tee "$work/wasm.txt"
echo "== WebAssembly / native"
paste -d ' ' "$work/native.txt" "$work/wasm.txt" |
  awk '{ printf "%s %s: %.2f times the native time\n", $1, $2, $(NF - 1) / $5 }'
