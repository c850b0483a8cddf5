#!/usr/bin/env bash
# Builds everything with the tests and runs them with CTest.
#
#   bash scripts/test.sh [--install-deps] [BUILD_DIR [EXTRA CMAKE ARGUMENTS...]]
#
# BUILD_DIR defaults to build-tests/ beside this repository's files. Run as root, it first
# installs whichever of the Debian packages that the build and the tests use (scripts/packages.txt)
# are missing, the optional ones too, so that every test runs. Otherwise it prints the line that installs them
# (--install-deps runs it through sudo); without GoogleTest, zlib or Python it fails with that
# line, and a test whose optional tool is missing skips, saying what is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

install=no
arguments=()
for argument in "$@"; do
  case $argument in
    --install-deps) install=yes ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) arguments+=("$argument") ;;
  esac
done
build="${arguments[0]:-$top/build-tests}"
cmake_arguments=("${arguments[@]:1}")

also=()
previous=""
for argument in "${cmake_arguments[@]}"; do
  if [ "$argument" = -GNinja ] || { [ "$previous" = -G ] && [ "$argument" = Ninja ]; }; then also+=(ninja-build); fi
  previous=$argument
done

# shellcheck source=scripts/packages.sh
. "$top/scripts/packages.sh"
gtia_prepare_packages test "$install" "${also[@]}" || exit 1

cannot_test() {
  echo "test.sh: $1" >&2
  if [ -n "$GTIA_MISSING_NEEDED" ]; then
    echo "The tests cannot be built without these Debian packages:" >&2
    # shellcheck disable=SC2086
    gtia_describe_missing $GTIA_MISSING_NEEDED
  fi
  [ -z "$GTIA_INSTALL_LINE" ] || echo "To install them:  $GTIA_INSTALL_LINE" >&2
  exit 1
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S "$top" -B "$build" -DGTIA_TESTS=ON "${cmake_arguments[@]}" >"$log" 2>&1; then
  grep -v '^-- ' "$log" | tail -n 30 >&2
  cannot_test "configuring the build in $build failed (the reason is above)"
fi
grep 'left out' "$log" | sed 's/^-- /   /' || true
cmake --build "$build" --parallel || cannot_test "the build failed"
# The independent model comparison is a test only where CMake finds Python.
command -v python3 >/dev/null 2>&1 || cannot_test "python3 is missing, so the independent model comparison cannot run"

status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 600 |
  tee "$log" || status=$?
# CTest names the skipped tests but not the reason, which each printed: GoogleTest's line after
# "Skipped", or else the test's last line.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
if [ -n "$skipped" ]; then
  echo
  echo "Skipped, and why:"
  awk -v skipped="$skipped" '
    BEGIN { n = split(skipped, names, "\n"); for (i = 1; i <= n; ++i) wanted[names[i]] = 1 }
    / Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); reason = last = ""; next }
    /^<end of output>$/ { if (name in wanted) print "  " name ": " (reason != "" ? reason : last); name = ""; next }
    name != "" && afterSkip { reason = $0; afterSkip = 0 }
    name != "" && /: Skipped$/ { afterSkip = 1 }
    name != "" && NF > 0 && !/^\[/ { last = $0 }
  ' "$build/Testing/Temporary/LastTest.log"
fi
if [ -n "$GTIA_MISSING_NEEDED$GTIA_MISSING_OPTIONAL" ]; then
  echo
  gtia_report_left_out
fi
exit "$status"
