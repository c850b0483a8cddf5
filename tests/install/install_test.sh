#!/usr/bin/env bash
# Installs the build into a scratch prefix, moves the installed tree elsewhere and runs the
# installed programs from there, in a folder of their own and with an empty environment, with the
# source and build folders hidden behind empty ones (a private mount namespace, where the system
# allows one):
#   - gtia9 convert --xex --car on the installed photograph writes every file;
#   - talvenor and morrit on the installed sample and chart write the same display files as
#     gtia9 convert --slicer morrit at the picture's own size;
#   - makechart builds the installed chart again from the installed palette;
#   - gtia9's manual page and bash completion are installed, and the install says when the
#     prefix's bin folder is not on PATH;
#   - the coder's kit's assembler sources are installed in share/gtia9/asm (kit/tests assembles
#     and runs them).
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR GTIA9_BUILT
#
# GTIA9_BUILT is 1 when the build has gtia9. Exit status 0 when all is well, 77 (a skip) when
# gtia9 is not built and the rest is well, 1 otherwise.
set -euo pipefail

fail() {
  echo "install test: $*" >&2
  exit 1
}

# The checks, run from the moved tree.
run_installed() {
  local tree=$1 work=$2 gtia9_built=$3
  local bin=$tree/bin share=$tree/share/gtia9
  cd "$work"
  # Nothing from the caller's environment (PATH to the build, a DISPLAY) reaches the programs.
  run() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }

  mkdir classic
  cp "$share/colors3.bmp" "$share/astronaut_80x192.bmp" classic/
  (cd classic && run "$bin/talvenor" astronaut_80x192.bmp </dev/null >console.txt 2>&1) ||
    fail "installed talvenor failed: $(cat classic/console.txt)"
  (cd classic && run "$bin/morrit" </dev/null >>console.txt 2>&1) ||
    fail "installed morrit failed: $(cat classic/console.txt)"
  run "$bin/makechart" "$share/jakub.act" chart.bmp >/dev/null 2>&1 || fail "installed makechart failed"
  cmp -s chart.bmp "$share/colors3.bmp" || fail "makechart does not rebuild $share/colors3.bmp from jakub.act"

  if [ "$gtia9_built" != 1 ]; then
    echo "gtia9 is not built (it needs libstb-dev): only talvenor, morrit and makechart were checked"
    exit 77
  fi
  run "$bin/gtia9" convert --xex --car --no-progress -o out "$share/coffee.png" </dev/null >convert.txt 2>&1 ||
    fail "installed gtia9 convert failed: $(cat convert.txt)"
  local name
  for name in sliced.bin sliced.pal sliced.dli preview.png picture.xex picture.car; do
    [ -s "out/coffee/$name" ] || fail "gtia9 convert wrote no out/coffee/$name: $(cat convert.txt)"
  done
  run "$bin/gtia9" convert --slicer morrit --size 80x192 --no-progress -o out classic/astronaut_80x192.bmp </dev/null >convert.txt 2>&1 ||
    fail "installed gtia9 convert of the sample failed: $(cat convert.txt)"
  for name in sliced.bin sliced.pal sliced.dli; do
    cmp -s "classic/$name" "out/astronaut_80x192/$name" ||
      fail "$name of installed talvenor and morrit differs from installed gtia9's"
  done
  echo "installed tree at $tree: talvenor, morrit, makechart and gtia9 ran from it"
}

case ${1:-} in
  --run)
    run_installed "$2" "$3" "$4"
    exit 0
    ;;
  --hide-and-run)
    # In a mount namespace of our own: the source and build folders become empty ones.
    tree=$2 work=$3 gtia9_built=$4
    shift 4
    for hidden in "$@"; do mount -t tmpfs -o ro gtia-hidden "$hidden" || fail "cannot hide $hidden"; done
    echo "hidden behind empty folders: $*"
    run_installed "$tree" "$work" "$gtia9_built"
    exit 0
    ;;
esac

[ $# -eq 4 ] || fail "usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR GTIA9_BUILT"
cmake_command=$1
build=$(cd "$2" && pwd -P)
source=$(cd "$3" && pwd -P)
gtia9_built=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
scratch=$(cd "$scratch" && pwd -P)
case "$scratch/" in
  "$source"/* | "$build"/*) fail "the scratch folder $scratch lies inside the source or build folder (TMPDIR)" ;;
esac

# The prefix's bin folder is not on PATH here, so the install says so, with the line to add;
# installed again with it on PATH, it says nothing of it.
# (The scratch folder is HOME, as ~ is for an install into ~/.local.)
HOME=$scratch PATH=/usr/bin:/bin "$cmake_command" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
# shellcheck disable=SC2016  # the line to add, as it stands
if ! grep -qF "gtia9: ~/prefix/bin is not on your PATH" "$scratch/install.log" ||
   ! grep -qF 'export PATH="$HOME/prefix/bin:$PATH"' "$scratch/install.log"; then
  fail "cmake --install did not say that ~/prefix/bin is not on PATH: $(cat "$scratch/install.log")"
fi
PATH="$scratch/prefix/bin/:/usr/bin:/bin" "$cmake_command" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
! grep -q "not on your PATH" "$scratch/install.log" ||
  fail "cmake --install says that $scratch/prefix/bin is not on PATH, which holds it: $(cat "$scratch/install.log")"
mv "$scratch/prefix" "$scratch/moved"
tree=$scratch/moved
for program in talvenor morrit makechart; do
  [ -x "$tree/bin/$program" ] || fail "$program is not installed in bin/"
done
if [ "$gtia9_built" = 1 ]; then
  [ -x "$tree/bin/gtia9" ] || fail "gtia9 is built but not installed in bin/"
  [ -s "$tree/share/man/man1/gtia9.1" ] || fail "gtia9's manual page is not installed in share/man/man1/"
  [ -s "$tree/share/bash-completion/completions/gtia9" ] ||
    fail "gtia9's bash completion is not installed in share/bash-completion/completions/"
fi
for file in colors3.bmp colors3-pal.bmp jakub.act astronaut_80x192.bmp coffee.png README.md; do
  [ -f "$tree/share/gtia9/$file" ] || fail "$file is not installed in share/gtia9/"
done
for file in hardware.inc line_kernel.inc show_picture.inc show.s frame_counter.s picture.cfg; do
  [ -f "$tree/share/gtia9/asm/$file" ] || fail "the coder's kit's $file is not installed in share/gtia9/asm/"
done
mkdir "$scratch/work"

# The build folder is hidden by hiding the source folder when it lies inside it.
hide=("$source")
case "$build/" in "$source"/*) ;; *) hide+=("$build") ;; esac
for unshare_options in "--mount" "--mount --map-root-user"; do
  # shellcheck disable=SC2086  # the options are words
  if unshare $unshare_options true 2>/dev/null; then
    status=0
    # shellcheck disable=SC2086
    unshare $unshare_options bash "$0" --hide-and-run "$tree" "$scratch/work" "$gtia9_built" "${hide[@]}" || status=$?
    exit "$status"
  fi
done
echo "note: no mount namespace can be made here, so the source and build folders stay in reach"
bash "$0" --run "$tree" "$scratch/work" "$gtia9_built"
