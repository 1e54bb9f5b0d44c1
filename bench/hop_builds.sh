#!/bin/bash
# The hop, transform and call-path ratios of docs/performance.md from the
# build users make: the native preset's (RelWithDebInfo, with the engine and
# the FFTW glue at -O3; build/bench-native, as bench/run.sh makes it) beside
# the bench preset's Release build. With --baseline COMMIT also that
# commit's native-preset build (its tree with this tree's bench/ sources, so
# every build's FFTW anchors are the same code), whose plug-in each run times
# beside its own (MIDSPLIT_BASELINE_PLUGIN). The builds' Google benchmarks
# alternate, pinned to one core; every ratio is taken within one run of one
# binary, and each row gives the median of the rounds [lowest - highest].
# Usage: bench/hop_builds.sh [--rounds N] [--baseline COMMIT] [--cpu N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=5
baseline=""
cpu=9
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--baseline COMMIT] [--cpu N]" >&2; exit 2 ;;
  esac
done
flags=(-DMIDSPLIT_BENCH=ON -DMIDSPLIT_TESTS=OFF -DMIDSPLIT_PYTHON=OFF)
echo "== building (presets bench and native, the native one in build/bench-native)"
cmake --preset bench > /dev/null
cmake --build --preset bench -j4 --target midsplit_bench dsp_midsplit > /dev/null
cmake --preset native -B build/bench-native "${flags[@]}" > /dev/null
cmake --build build/bench-native -j4 --target midsplit_bench dsp_midsplit > /dev/null
builds=(bench-native bench)
plugin_env=()
if [ -n "$baseline" ]; then
  echo "== building the native preset's build of $baseline in build/bench-baseline"
  src="$root/build/bench-baseline-src"
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$baseline" | tar -x -C "$src"
  rm -rf "$src/bench"
  cp -r bench "$src/bench"
  (cd "$src" && cmake --preset native -B "$root/build/bench-baseline" "${flags[@]}" > /dev/null)
  cmake --build build/bench-baseline -j4 --target midsplit_bench dsp_midsplit > /dev/null
  builds+=(bench-baseline)
  plugin_env=("MIDSPLIT_BASELINE_PLUGIN=$root/build/bench-baseline/bin/dsp_midsplit.so")
fi
filter='BM_Hop_(Engine|Kernels|FftwR2c|FftwBare)|BM_Transform_(Kernels|FftwR2c)|BM_CallPathHop'
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== $rounds rounds of: ${builds[*]} (taskset -c $cpu)"
for round in $(seq "$rounds"); do
  for build in "${builds[@]}"; do
    env "${plugin_env[@]}" taskset -c "$cpu" "build/$build/bin/midsplit_bench" --benchmark_filter="$filter" \
      --benchmark_min_time=0.2 2> /dev/null > "$out/$build.$round"
  done
done
python3 - "$out" "$rounds" "${builds[@]}" <<'PY'
import re, statistics, sys
out, rounds, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
row = re.compile(r"^  (\S.*?\S) +(-?[0-9]+\.[0-9]+|nan)(  .*)?$")
values, order = {}, []
def put(build, label, value):
    if label not in values: values[label] = {}; order.append(label)
    values[label].setdefault(build, []).append(value)
for build in builds:
    for r in range(1, rounds + 1):
        hop = None
        for line in open(f"{out}/{build}.{r}"):
            line = re.sub(r"\x1b\[[0-9;]*m", "", line.rstrip("\n"))
            m = row.match(line)
            if m and m.group(2) != "nan" and not re.search(r", [0-9]+-bit$", m.group(1)):
                put(build, m.group(1), float(m.group(2)))
            m = re.match(r"^(BM_Hop_Engine|BM_CallPathHop/manual_time) +([0-9.]+) ns", line)
            if m:
                put(build, m.group(1).split("/")[0] + " (us)", float(m.group(2)) / 1000)
                if m.group(1) == "BM_Hop_Engine": hop = float(m.group(2))
        values.setdefault("_hop", {}).setdefault(build, []).append(hop)
if "bench-baseline" in builds:
    for r in range(rounds):
        new, old = values["_hop"]["bench-native"][r], values["_hop"]["bench-baseline"][r]
        if new and old: put("bench-native", "hop: native build / baseline's native build (same round)", new / old)
def cell(v):
    if not v: return "-"
    return f"{statistics.median(v):.3f} [{min(v):.3f}-{max(v):.3f}]" if len(v) > 1 else f"{v[0]:.3f}"
print("\n" + f"median [lowest-highest] of {rounds} rounds".ljust(66) + "".join(f"{b:>26s}" for b in builds))
for label in order:
    print(f"{label[:66]:66s}" + "".join(f"{cell(values[label].get(b)):>26s}" for b in builds))
PY
