#!/bin/bash
# Builds everything and runs every test: native, under the sanitizers, and
# the Windows DLL and test executables under 32-bit wine (with a virtual X
# display for the About box). Installs what it needs first (see setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
run() {  # run <preset> [wrapper...]
  local preset=$1; shift
  echo "== test $preset"
  "$@" ctest --preset "$preset" -j "$jobs"
}

bash scripts/build.sh native native-asan win32
run native
UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 run native-asan
run win32 xvfb-run -a -s "-screen 0 1024x768x24"
echo "== all tests passed"
