#!/bin/bash
# The ARM64 build's tests under qemu-user (preset aarch64, built before): the
# engine's unit tests (the NEON and portable kernel sets against the plain
# reference included), the FFTW references, the player plug-in's host tests
# (its output against the native x86-64 record), the Linux plug-ins'
# in-process tests, the VST3 and CLAP plug-ins in their own hosts, the
# benchmark's correctness check, and midsplit end to
# end against the native x86-64 midsplit on the demo clip, within one least
# significant bit. Needs the native build and its test run first.
set -euo pipefail
cd "$(dirname "$0")/.."
emulate=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

echo "== test aarch64 (under qemu-user)"
ctest --preset aarch64 -j "$(nproc)"

# Timings under emulation mean nothing: the benchmark runs for its check only.
echo "== benchmark check aarch64 (kernel sets against FFTW's hops)"
"${emulate[@]}" build/aarch64/bin/midsplit_bench --check
"${emulate[@]}" build/aarch64/bin/midsplit_bench --benchmark_filter='Kernels|Fftw' \
  --benchmark_min_time=0.001 > /dev/null 2>&1

echo "== midsplit aarch64 against native x86-64"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for set in neon portable; do
  for options in "--bits 24" "--bits 32 --bass-to-sides"; do
    # shellcheck disable=SC2086
    build/native/bin/midsplit demo/demo.flac --center "$out/x86-c.wav" --sides "$out/x86-s.wav" \
      --vocal-remover "$out/x86-v.wav" $options --force -q
    # shellcheck disable=SC2086
    MIDSPLIT_KERNELS=$set "${emulate[@]}" build/aarch64/bin/midsplit demo/demo.flac --center "$out/arm-c.wav" \
      --sides "$out/arm-s.wav" --vocal-remover "$out/arm-v.wav" $options --force -q
    echo "-- $set kernels, $options"
    for part in c s v; do python3 scripts/compare_pcm.py "$out/x86-$part.wav" "$out/arm-$part.wav"; done
  done
done
