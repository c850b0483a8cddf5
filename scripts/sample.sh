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

# How to run FOLDER's picture.car in MAME, and its picture.xex elsewhere. MAME needs the
# machine's system ROMs, which are not free and come with no Debian package; Debian installs
# mame as /usr/games/mame, which is not on every PATH.
emulator_hint() {
  local folder=$1 machine=a800xl mame='' rompath='' ini found='' dir
  # The machine the picture was made for (its folder's record): the PAL 800XL is a800xlp.
  if grep -qi '^machine *= *pal' "$folder/settings.ini" 2>/dev/null; then machine=a800xlp; fi
  if command -v mame >/dev/null 2>&1; then
    mame=mame
  elif [ -x /usr/games/mame ]; then
    mame=/usr/games/mame
  fi
  # Where MAME looks for ROMs: its mame.ini's rompath (the user's, else Debian's), else ./roms.
  for ini in "$HOME/.mame/mame.ini" /etc/mame/mame.ini; do
    if [ -f "$ini" ]; then
      rompath=$(sed -n 's/^rompath[[:space:]]\{1,\}//p' "$ini" | head -n 1)
      [ -z "$rompath" ] || break
    fi
  done
  rompath=${rompath:-roms}
  local folders=() shown=''
  IFS=';' read -ra folders <<<"${rompath//\$HOME/$HOME}"
  for dir in "${folders[@]}"; do
    shown+="  ${dir/#$HOME\//\~/}"
    if [ -z "$found" ] && { [ -e "$dir/a800xl.zip" ] || [ -e "$dir/a800xl.7z" ] || [ -d "$dir/a800xl" ]; }; then
      found=$dir
    fi
  done
  echo
  echo "To run the picture in an emulator:"
  local model="Atari 800XL"
  [ "$machine" = a800xl ] || model="PAL Atari 800XL"
  echo "  MAME runs picture.car as the cartridge of an $model ($machine). It needs the 800XL's"
  echo "  system ROMs (its operating system and BASIC, as a800xl.zip or a folder a800xl/), which are"
  echo "  not free and not included. MAME looks for them in the folders of its rompath,"
  echo "  $shown"
  if [ -n "$found" ]; then
    echo "  or in the folder given with -rompath FOLDER; here they are in $found."
  else
    echo "  or in the folder given with -rompath FOLDER; here they are in none of those."
  fi
  if [ -z "$mame" ]; then
    echo "  MAME is not installed (Debian: apt-get install mame, which puts it in /usr/games). With it:"
    mame=/usr/games/mame
  elif [ "$mame" = /usr/games/mame ]; then
    echo "  Debian installs mame in /usr/games, which is not on your PATH, so give its full path:"
  else
    echo "  Run it with:"
  fi
  printf '    %q %s -cart %q\n' "$mame" "$machine" "$folder/picture.car"
  [ -n "$found" ] || printf '    %q %s -rompath FOLDER -cart %q\n' "$mame" "$machine" "$folder/picture.car"
  echo "  Or load picture.xex as a program in an Atari 8-bit emulator that runs .xex files:"
  printf '    %q\n\n' "$folder/picture.xex"
}

echo
echo "The results are in $out:"
echo "  bc128.bmp                 the sample on the 128 palette colours (talvenor): open it in a picture viewer"
echo "  sliced.bin .pal .dli      its display files (morrit)"
echo "  morrit-screen.png         morrit's preview screen, 320 x 200"
if [ "$have_gtia9" = yes ]; then
  echo "  coffee/preview.png        the photograph as the Atari shows it (gtia9): open it in a picture viewer"
  echo "  coffee/sliced.bin .pal .dli   its display files"
  echo "  coffee/picture.xex        the picture with its viewer, as a program for an Atari or an emulator"
  echo "  coffee/picture.car        the same as a 16 KiB cartridge"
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
if [ "$have_gtia9" = yes ]; then emulator_hint "$out/coffee"; fi
echo "The programs are in $build/bin; to install them: cmake --install $build --prefix ~/.local"
if [ -n "$GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" ]; then
  echo
  gtia_report_left_out
fi
