#!/usr/bin/env bash
# Builds the browser page, web/index.html: the conversion library compiled to WebAssembly with
# Debian's emscripten (em++), embedded in one script, and the page's own HTML, style and script
# around it. One file that works opened from disk, with nothing to fetch.
#
#   bash web/build.sh [OUTPUT_FOLDER]
#
# Writes OUTPUT_FOLDER/index.html (default: web/index.html, over the committed one) and, beside
# it, gtia9_web.js, the module alone (for bench/web_bench.sh under node). The build is
# reproducible: the same sources give the same bytes wherever the repository lies, so the
# committed page can be compared with a fresh build (web/tests/page_bytes_test.sh).
#
# The conversion is compiled as the native build compiles it: -O2, no fast-math, and
# -ffp-contract=off (as gtia_eye is built), so it gives the same bytes. It has no zlib, so the
# module makes no preview.png: the page encodes it from the same pixels with the canvas.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
out=$(mkdir -p "${1:-$here}" && cd "${1:-$here}" && pwd)

if ! command -v em++ >/dev/null 2>&1; then
  echo "web/build.sh: em++ not found: install Debian's emscripten package (scripts/packages.txt)" >&2
  exit 3
fi
# emscripten's JavaScript optimiser needs Debian's acorn, which lives there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The measured NTSC palette, compiled in, as colour/CMakeLists.txt makes it from data/jakub.act.
{
  echo '#include "colour/palette_file.h"'
  echo 'namespace gtia {'
  echo 'extern const PaletteFile MeasuredNtscBytes;'
  echo 'const PaletteFile MeasuredNtscBytes = {'
  od -An -v -t x1 "$top/data/jakub.act" | awk '{ line = ""; for (i = 1; i <= NF; i++) line = line "0x" $i ","; print line }'
  echo '};'
  echo '}  // namespace gtia'
} >"$work/measured_ntsc_palette.cpp"

# The conversion library and what it stands on; no file, thread or terminal code.
sources=(
  common/result.cpp common/files.cpp
  colour/palette.cpp colour/nearest_colour.cpp colour/chart.cpp colour/colour_difference.cpp
  colour/linear_light.cpp colour/palette_file.cpp colour/palette_model.cpp
  formats/display_files.cpp formats/indexed_picture.cpp formats/bmp24.cpp
  eye/allocation.cpp eye/census.cpp eye/diffusion.cpp eye/display_bytes.cpp eye/eye_slicer.cpp
  eye/mix_allocation.cpp eye/ordered.cpp eye/refinement.cpp
  slicer/census_merge.cpp slicer/registers.cpp slicer/slice_lines.cpp slicer/slice_picture.cpp
  quality/quality.cpp viewer/viewer_image.cpp pictures/limits.cpp pictures/fitting.cpp quantizer/mapping.cpp
  convert/adjustments.cpp convert/convert.cpp convert/dither_choice.cpp convert/preview.cpp convert/slice_fitted.cpp
  web/png_without_zlib.cpp
)

exports=_malloc,_free,_gtia_web_picture,_gtia_web_convert,_gtia_web_output,_gtia_web_preview,_gtia_web_draft,_gtia_web_draft_preview
exports=$exports,_gtia_web_size_refusal,_gtia_web_max_width,_gtia_web_max_height,_gtia_web_adjustment_ranges

cd "$top"
# Relative paths everywhere, and the prefix maps for what the compiler still makes absolute,
# so that where the repository lies leaves no trace in the bytes.
flags=(-std=c++20 -O2 -DNDEBUG -ffp-contract=off -Wall -Wextra -I.
       -ffile-prefix-map="$top"/= -ffile-prefix-map="$work"/=build/)
mkdir -p "$work/objects"
# Compiled a few at once (JOBS, default 4), linked in the order listed.
printf 'exec em++' >"$work/compile.sh"
printf ' %q' "${flags[@]}" >>"$work/compile.sh"
printf ' -c "$1" -o "$2"\n' >>"$work/compile.sh"
objects=() pairs=()
for source in "${sources[@]}" web/gtia9_web.cpp "$work/measured_ntsc_palette.cpp"; do
  object="$work/objects/$(basename "$(dirname "$source")")_$(basename "$source").o"
  objects+=("$object")
  pairs+=("$source" "$object")
done
printf '%s\0' "${pairs[@]}" | xargs -0 -n 2 -P "${JOBS:-4}" sh "$work/compile.sh"
em++ -O2 "${objects[@]}" \
  -sSINGLE_FILE -sMODULARIZE -sEXPORT_NAME=Gtia9Module -sENVIRONMENT=worker,node \
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=64MB -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString -sFILESYSTEM=0 \
  -o "$work/gtia9_web.js"

# The module goes into the page inside a <script> element, which its text must not end early.
if grep -qi '</script' "$work/gtia9_web.js"; then
  echo "web/build.sh: the module's text holds '</script', which would end the page's script early" >&2
  exit 1
fi
# The module alone, for bench/web_bench.sh, only where it was asked for.
if [ -n "${1:-}" ]; then cp "$work/gtia9_web.js" "$out/gtia9_web.js"; fi

# The page: page.html with its style, the worker (the module and worker.js) and its script put
# in where the template names them.
python3 - "$here" "$work/gtia9_web.js" "$out/index.html.tmp" <<'EOF'
import sys
here, module, target = sys.argv[1:]
def text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()
page = text(f"{here}/page.html")
parts = {
    "/*STYLE*/": text(f"{here}/page.css"),
    "/*WORKER*/": text(module) + "\n" + text(f"{here}/worker.js"),
    "/*SCRIPT*/": text(f"{here}/page.js"),
}
for mark, content in parts.items():
    if page.count(mark) != 1:
        sys.exit(f"web/build.sh: page.html must hold {mark} once")
    page = page.replace(mark, content)
with open(target, "w", encoding="utf-8", newline="\n") as f:
    f.write(page)
EOF
mv "$out/index.html.tmp" "$out/index.html"
echo "web/build.sh: wrote $out/index.html ($(stat -c %s "$out/index.html") bytes)"
