#!/usr/bin/env bash
# Runs page_test.py with a Python that has Selenium (Debian's python3-selenium lives with the
# system's python3, which another python3 on PATH may hide). Skips (exit 77) where there is none.
#   run_page_test.sh GTIA9 PAGE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for python in python3 /usr/bin/python3; do
  if command -v "$python" >/dev/null 2>&1 && "$python" -c 'import selenium' 2>/dev/null; then
    exec "$python" "$here/page_test.py" "$@"
  fi
done
echo "SKIP: no python3 with Selenium (Debian: python3-selenium, chromium, chromium-driver)"
exit 77
