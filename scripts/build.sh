#!/bin/bash
# Configures and builds the given CMake presets, quietly: each says where its
# log is (build/<preset>.log) and how far it is; a failing one shows its log.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage.sh
. scripts/stage.sh
stage_total=$#
jobs=$(nproc)
mkdir -p build
for preset in "$@"; do
  stage "build $preset, $jobs jobs" "build/$preset.log" \
    bash -c 'cmake --preset "$1" && cmake --build --preset "$1" -j "$2"' build "$preset" "$jobs"
done
