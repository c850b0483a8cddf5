#!/usr/bin/env bash
# The committed page, web/index.html, is what web/build.sh makes of today's sources, byte for
# byte: a change to the conversion or the page that was not built into it fails here.
# Skips (exit 77) where emscripten is not installed, saying so.
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v em++ >/dev/null 2>&1; then
  echo "SKIP: em++ not found (Debian's emscripten package), so the page cannot be built again to compare"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$web/build.sh" "$work" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
if ! cmp "$work/index.html" "$web/index.html"; then
  echo "web/index.html is not what web/build.sh makes of the sources: run bash web/build.sh and commit it"
  exit 1
fi
echo "web/index.html is what web/build.sh makes ($(stat -c %s "$web/index.html") bytes)"
