#!/bin/bash
# Builds everything and runs every test: native, under the sanitizers, and
# the Windows DLL and test executables under 32-bit wine (with a virtual X
# display for the About box). Installs what it needs first (see setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
build() {  # build <preset>
  echo "== build $1"
  cmake --preset "$1" > "build-$1.log" 2>&1 || { cat "build-$1.log"; exit 1; }
  cmake --build --preset "$1" -j "$jobs" >> "build-$1.log" 2>&1 || { tail -50 "build-$1.log"; exit 1; }
  rm -f "build-$1.log"
}
run() {  # run <preset> [wrapper...]
  local preset=$1; shift
  echo "== test $preset"
  "$@" ctest --preset "$preset" -j "$jobs"
}

build native
build native-asan
build win32
run native
UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 run native-asan
run win32 xvfb-run -a -s "-screen 0 1024x768x24"
echo "== all tests passed"
