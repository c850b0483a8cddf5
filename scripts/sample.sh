#!/usr/bin/env bash
# Builds the toolchain and runs it on the bundled data: talvenor and morrit on the sample picture
# data/astronaut_80x192.bmp, and gtia9 convert on the photograph data/coffee.png. The results land
# in sample-out/ beside this repository's files.
#
#   bash scripts/sample.sh [--install-deps]
#
# Run as root, it first installs whichever of the Debian packages it uses are missing
# (scripts/packages.txt); otherwise it prints the line that installs them (--install-deps runs it
# through sudo) and builds what it can without them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

install=no
for argument in "$@"; do
  case $argument in
    --install-deps) install=yes ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "sample.sh: unknown argument '$argument' (only --install-deps)" >&2; exit 2 ;;
  esac
done

# shellcheck source=scripts/packages.sh
. "$top/scripts/packages.sh"
gtia_prepare_packages sample "$install" || exit 1

build="$top/build"
out="$top/sample-out"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== building into $build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGTIA_TESTS=OFF >"$log" 2>&1 ||
   ! cmake --build "$build" --parallel >>"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "sample.sh: the build failed (its last lines are above)" >&2
  [ -z "$GTIA_INSTALL_LINE" ] || echo "Missing Debian packages may be the cause:  $GTIA_INSTALL_LINE" >&2
  exit 1
fi
# What the configuration left out says so itself, with the reason.
grep 'left out' "$log" | sed 's/^-- /   /' || true
have_gtia9=no have_window=yes
if grep -q '/gtia9\.dir$' "$build/CMakeFiles/TargetDirectories.txt" 2>/dev/null; then have_gtia9=yes; fi
if grep -q 'Preview window: left out' "$log"; then have_window=no; fi

mkdir -p "$out"
cp "$top/data/colors3.bmp" "$top/data/astronaut_80x192.bmp" "$out/"
cd "$out"
echo "== talvenor astronaut_80x192.bmp"
"$build/bin/talvenor" astronaut_80x192.bmp
# morrit waits for a key at its end. Only someone at a terminal can press one: anywhere else it
# gets no display and an empty standard input, and so ends at once.
if [ -t 0 ] && [ -t 1 ]; then
  echo "== morrit (press a key to close the preview)"
  MORRIT_SCREENSHOT=morrit-screen.png "$build/bin/morrit"
else
  echo "== morrit"
  env -u DISPLAY -u WAYLAND_DISPLAY MORRIT_SCREENSHOT=morrit-screen.png "$build/bin/morrit" </dev/null
fi

if [ "$have_gtia9" = yes ]; then
  echo "== gtia9 convert --xex --car coffee.png"
  "$build/bin/gtia9" convert --xex --car --no-progress -o "$out" "$top/data/coffee.png" </dev/null
fi

have_page=no
if command -v em++ >/dev/null 2>&1; then
  echo "== web/build.sh (the browser page)"
  if bash "$top/web/build.sh" "$out/web" >"$log" 2>&1; then have_page=yes; else tail -n 20 "$log" >&2; fi
fi

echo
echo "The results are in $out:"
echo "  bc128.bmp                 the sample on the 128 palette colours (talvenor): open it in a picture viewer"
echo "  sliced.bin .pal .dli      its display files (morrit)"
echo "  morrit-screen.png         morrit's preview screen, 320 x 200"
if [ "$have_gtia9" = yes ]; then
  echo "  coffee/preview.png        the photograph as the Atari shows it (gtia9): open it in a picture viewer"
  echo "  coffee/sliced.bin .pal .dli   its display files"
  echo "  coffee/picture.xex        the picture with its viewer: run it in an Atari 8-bit emulator as a program"
  echo "  coffee/picture.car        the same as a 16 KiB cartridge (MAME: mame a800xl -cart coffee/picture.car)"
  if [ "$have_window" = yes ]; then
    echo "  To see it in a window:    $build/bin/gtia9 show --window $out/coffee"
  fi
else
  echo "  gtia9 was left out, so there is no coffee/ (preview.png, picture.xex): see above for why"
fi
if [ "$have_page" = yes ]; then
  echo "  web/index.html            the browser page, built here: open it in a browser, no server needed"
else
  echo "  The browser page:         open $top/web/index.html in a browser (built and kept in the repository)"
fi
echo "The programs are in $build/bin; to install them: cmake --install $build --prefix ~/.local"
if [ -n "$GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" ]; then
  echo
  gtia_report_left_out
fi
