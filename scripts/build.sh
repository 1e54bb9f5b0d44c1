#!/bin/bash
# Configures and builds the given CMake presets, quietly unless one fails
# (its log is then shown; all logs stay in build/<preset>.log).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
mkdir -p build
for preset in "$@"; do
  echo "== build $preset"
  { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } > "build/$preset.log" 2>&1 || {
    tail -60 "build/$preset.log"
    exit 1
  }
done
