#!/bin/bash
# The file tool's pipeline on a 10-minute 16-bit 44.1 kHz stereo file, center
# and sides, against two sox copies, pinned with taskset:
#   sox2       sox IN A.wav; sox IN B.wav                 (cores 0-14, or --cpus)
#   soxflac    sox IN.flac A.flac; sox IN.flac B.flac
#   jN         midsplit IN.wav -c A.wav -s B.wav --jobs N  (N = 1 4 8 15)
#   two-core   midsplit IN.wav -c A.wav -s B.wav on cores 0,1 (every core it has)
#   sox2-two   the two sox copies on cores 0,1
#   flac       midsplit IN.flac -c A.flac -s B.flac
# With --baseline COMMIT, every midsplit row runs the midsplit of COMMIT too
# (built here from that commit), as old-...; the rows alternate round by
# round, every figure is the median of its rounds, and only the ratios taken
# in this one run mean anything (the machine is shared).
# Usage: bench/cli_pipeline.sh [--rounds N] [--baseline COMMIT] [--cpus LIST]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
rounds=5
baseline=""
cpus=0-14
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--baseline COMMIT] [--cpus LIST]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-pipeline.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== building midsplit (preset native)"
cmake --preset native -S "$root" > /dev/null
cmake --build "$root/build/native" -j4 --target midsplit > /dev/null
cp "$root/build/native/bin/midsplit" "$work/new"
tools=(new)
if [ -n "$baseline" ]; then
  echo "== building the baseline midsplit of $baseline"
  mkdir "$work/baseline"
  git -C "$root" archive "$baseline" | tar -x -C "$work/baseline"
  cmake -S "$work/baseline" -B "$work/baseline/build" -DCMAKE_BUILD_TYPE=Release -DMIDSPLIT_TESTS=OFF > /dev/null
  cmake --build "$work/baseline/build" -j4 --target midsplit > /dev/null
  cp "$(find "$work/baseline/build" -name midsplit -type f -perm -u+x | head -1)" "$work/old"
  tools+=(old)
fi

echo "== input: 10 minutes of 16-bit 44.1 kHz stereo (noise and tones), as WAV and FLAC"
cd "$work"
sox -n -r 44100 -b 16 -c 2 in.wav synth 600 pinknoise sine 440 remix 1v0.5,2v0.5 1v0.6 2> /dev/null
sox in.wav in.flac

declare -A times
names=(sox2 sox2-two soxflac)
for tool in "${tools[@]}"; do
  for row in j1 j4 j8 j15 two-core flac; do names+=("$tool-$row"); done
done
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do
    tool=./${name%%-*}
    case "$name" in
      sox2) t=$(timed taskset -c "$cpus" sh -c "sox in.wav A.wav && sox in.wav B.wav") ;;
      sox2-two) t=$(timed taskset -c 0,1 sh -c "sox in.wav A.wav && sox in.wav B.wav") ;;
      soxflac) t=$(timed taskset -c "$cpus" sh -c "sox in.flac A.flac && sox in.flac B.flac") ;;
      *-two-core) t=$(timed taskset -c 0,1 "$tool" in.wav -c A.wav -s B.wav -f -q) ;;
      *-flac) t=$(timed taskset -c "$cpus" "$tool" in.flac -c A.flac -s B.flac -f -q) ;;
      *-j*) t=$(timed taskset -c "$cpus" "$tool" in.wav -c A.wav -s B.wav -f -q -j "${name##*-j}") ;;
    esac
    times[$name]+="$t "
  done
  echo "   round $((round + 1)) done"
done

median() { echo "$1" | tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A med
echo
echo "== medians of $rounds rounds (seconds)"
for name in "${names[@]}"; do
  med[$name]=$(median "${times[$name]}")
  printf '%-14s %7.3f s   (%s)\n' "$name" "${med[$name]}" "${times[$name]}"
done
echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-48s' "ratio"; for tool in "${tools[@]}"; do printf '%8s' "$tool"; done; echo
row() {
  printf '%-48s' "$1"
  for tool in "${tools[@]}"; do printf '%8s' "$(ratio "${med[$tool-$2]}" "${med[$3]}")"; done
  echo
}
row "15 jobs / two sox copies (aim <= 0.5)" j15 sox2
row "2 cores / two sox copies on them (aim <= 1.0)" two-core sox2-two
row "FLAC in, two out / two sox FLAC copies (<= 0.3)" flac soxflac
printf '%-48s' "1 job / 4, 8, 15 jobs (aim 8 jobs >= 5)"
for tool in "${tools[@]}"; do
  printf '  %s %s %s' "$(ratio "${med[$tool-j1]}" "${med[$tool-j4]}")" "$(ratio "${med[$tool-j1]}" "${med[$tool-j8]}")" \
    "$(ratio "${med[$tool-j1]}" "${med[$tool-j15]}")"
done
echo
echo "threads: $(nproc)"
