#!/bin/bash
# Builds and runs every benchmark in one go and prints the ratio tables:
#  1. the Google benchmarks (preset bench): transform, hop and host stream
#     against FFTW, with their ratio summary;
#  2. the timing harness natively and, beside the 32-bit DLL (preset win32),
#     under wine, and the DLL's figures against the native ones.
# Usage: bench/run.sh [--quick]   (--quick: fewer repetitions)
# Only ratios from one run mean anything on a shared machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

repetitions=3
rounds=15
if [ "${1:-}" = "--quick" ]; then
  repetitions=1
  rounds=7
fi

echo "== building (presets bench and win32, and the native preset's flags in build/bench-native)"
cmake --preset bench > /dev/null
cmake --build --preset bench -j8 --target midsplit_bench wine_timing dsp_midsplit > /dev/null
# The build users make (the native preset: RelWithDebInfo), with the timing harness.
cmake --preset native -B build/bench-native -DMIDSPLIT_BENCH=ON -DMIDSPLIT_TESTS=OFF -DMIDSPLIT_PYTHON=OFF > /dev/null
cmake --build build/bench-native -j8 --target wine_timing dsp_midsplit > /dev/null
cmake --preset win32 > /dev/null
cmake --build --preset win32 -j8 --target wine_timing dsp_midsplit > /dev/null

export MIDSPLIT_WINEPREFIX="$root/build/win32/wineprefix"
if [ ! -f "$MIDSPLIT_WINEPREFIX/system.reg" ]; then
  echo "== creating the wine prefix"
  cmake/wine-run.sh wineboot -i > /dev/null 2>&1
fi

echo "== Google benchmarks (native, FFTW references)"
build/bench/bin/midsplit_bench --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2

echo
# Native and wine runs alternate three times; each figure is the median of
# its three runs, so a change in the machine's speed between two runs does
# not decide a ratio.
echo "== timing harness: native and the 32-bit DLL under wine, alternately ($rounds rounds, three times each)"
native=$(mktemp)
windows=$(mktemp)
trap 'rm -f "$native" "$windows"' EXIT
for run in 1 2 3; do
  build/bench/bin/wine_timing "$rounds" >> "$native"
  (cd build/win32/bin && "$root/cmake/wine-run.sh" ./wine_timing.exe "$rounds") | tr -d '\r' >> "$windows"
done
median() {
  awk '$1 !~ /^#/ { v[$1] = v[$1] " " $2 }
       END { for (k in v) { n = split(v[k], a, " "); if (a[1] ~ /^[a-z]/) { print k, a[1]; continue }
             for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
             print k, a[int((n + 1) / 2)] } }' "$1" | sort
}
median "$native" > "$native.median"
median "$windows" > "$windows.median"
trap 'rm -f "$native" "$windows" "$native.median" "$windows.median"' EXIT
paste "$native.median" "$windows.median" | awk 'BEGIN { printf "%-24s %12s %12s\n", "median of 3", "native", "DLL (wine)" }
  { printf "%-24s %12s %12s\n", $1, $2, $4 }'

echo
awk '
  FNR == NR { if ($1 !~ /^#/) native[$1] = $2; next }
  $1 !~ /^#/ { dll[$1] = $2 }
  function row(what, value, note) { printf "  %-52s %8.3f  %s\n", what, value, note }
  END {
    print "32-bit DLL under wine against the native build (time / time; lower is faster):"
    row("hop: DLL engine (" dll["kernels"] ") / native plain scalar", dll["hop_engine_us"] / native["hop_plain_us"], "(target <= 0.9)")
    row("hop: DLL engine, SSE2 kernels / native plain scalar", dll["hop_engine_sse2_us"] / native["hop_plain_us"], "")
    row("hop: DLL engine / native engine (" native["kernels"] ")", dll["hop_engine_us"] / native["hop_engine_us"], "")
    row("hop: DLL plain scalar / native plain scalar", dll["hop_plain_us"] / native["hop_plain_us"], "")
    row("transform: DLL engine / native plain scalar", dll["transform_engine_us"] / native["transform_plain_us"], "")
    printf "  a call the module passes through (mono; the lock and the call): %.1f us native, %.1f us DLL\n", native["passthrough_call_us"], dll["passthrough_call_us"]
    printf "  conversion of a 1024-frame 16-bit call, in and out: %.2f us native (%s), %.2f us DLL (%s)\n", native["pcm16_call_conversion_us"], native["pcm_kernels"], dll["pcm16_call_conversion_us"], dll["pcm_kernels"]
    print "Stream through the host callback, 16-bit stereo at 44.1 kHz (native | DLL; targets: x realtime >= 800 | >= 400 for 1024-frame calls, other calls <= 1.5 us natively):"
    split("576 1024", sizes, " ")
    for (i = 1; i <= 2; ++i) {
      n = sizes[i]; audio = 1e6 * n / 44100
      printf "  %4d-frame calls: x realtime %7.0f | %7.0f; window-completing call %6.1f us (%.2f%% of %.1f ms) | %6.1f us (%.2f%%); other calls %5.1f | %5.1f us\n",
        n, native["stream" n "_x_realtime"], dll["stream" n "_x_realtime"],
        native["frame_call" n "_us"], 100 * native["frame_call" n "_us"] / audio, audio / 1000,
        dll["frame_call" n "_us"], 100 * dll["frame_call" n "_us"] / audio,
        native["other_call" n "_us"], dll["other_call" n "_us"]
    }
  }' "$native.median" "$windows.median"

echo
# The native preset's build against the bench preset's, alternately, per
# kernel set: the figures above come from the bench build, users run the
# native one (and the Python module and plug-ins built like it).
echo "== the native preset's build against the bench preset's ($rounds rounds, three times each, alternately)"
for kernels in default avx2 sse2; do
  kernel_env=()
  [ "$kernels" = default ] || kernel_env=("MIDSPLIT_KERNELS=$kernels")
  for build in bench-native bench; do : > "$native.$build"; done
  for run in 1 2 3; do
    for build in bench-native bench; do
      env "${kernel_env[@]}" MIDSPLIT_PLUGIN="$root/build/$build/bin/dsp_midsplit.so" \
        "build/$build/bin/wine_timing" "$rounds" >> "$native.$build"
    done
  done
  median "$native.bench-native" > "$native.user"
  median "$native.bench" > "$native.bench-median"
  awk -v set="$kernels" 'FNR == NR { user[$1] = $2; next } { bench[$1] = $2 }
    END {
      printf "  %-7s (%s): hop native/bench %.3f, transform %.3f, 1024-frame calls through the plug-in (x realtime bench/native) %.3f  (target <= 1.05)\n",
        set, user["kernels"], user["hop_engine_us"] / bench["hop_engine_us"], user["transform_engine_us"] / bench["transform_engine_us"],
        bench["stream1024_x_realtime"] / user["stream1024_x_realtime"]
    }' "$native.user" "$native.bench-median"
  rm -f "$native.bench-native" "$native.bench" "$native.user" "$native.bench-median"
done
