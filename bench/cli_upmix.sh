#!/bin/bash
# midsplit --upmix on a 10-minute 16-bit 44.1 kHz stereo WAV, side by side
# with ffmpeg's surround filter, to a 5.1 WAV each:
#   upmix    midsplit IN --upmix A.wav              (every core)
#   ffmpeg   ffmpeg -i IN -af surround=chl_out=5.1 B.wav
# and the same two on two cores (taskset, the first two allowed ones).
# The commands alternate round by round; every figure is the median of its
# rounds, and only the ratios taken in this one run mean anything.
# Usage: bench/cli_upmix.sh [--rounds N] [--minutes M]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
rounds=5
minutes=10
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--minutes M]" >&2; exit 2 ;;
  esac
done
command -v ffmpeg > /dev/null || { echo "ffmpeg is not installed: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== building midsplit (preset bench)"
cmake --preset bench -S "$root" > /dev/null
cmake --build "$root/build/bench" -j4 --target midsplit > /dev/null
cp "$root/build/bench/bin/midsplit" "$work/midsplit"  # the build may change meanwhile

seconds=$((minutes * 60))
echo "== input: $minutes minutes of 16-bit 44.1 kHz stereo (pink noise and a tone)"
sox -n -r 44100 -b 16 -c 2 "$work/in.wav" synth "$seconds" pinknoise synth "$seconds" sine mix 440 vol 0.5 2> /dev/null
cd "$work"
two=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ e = NF > 1 ? $2 : $1; for (i = $1; i <= e; ++i) print i }' | head -2 | paste -sd,)

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A times
for round in $(seq "$rounds"); do
  for cores in all two; do
    pre=()
    [ "$cores" = two ] && pre=(taskset -c "$two")
    times[upmix-$cores]+=" $(timed "${pre[@]}" ./midsplit in.wav --upmix a.wav -f -q)"
    times[ffmpeg-$cores]+=" $(timed "${pre[@]}" ffmpeg -v error -y -i in.wav -af surround=chl_out=5.1 b.wav)"
  done
  echo "round $round done"
done
for cores in all two; do
  u=$(echo "${times[upmix-$cores]}" | median)
  f=$(echo "${times[ffmpeg-$cores]}" | median)
  awk -v c="$cores" -v u="$u" -v f="$f" \
    'BEGIN { printf "%s cores: midsplit --upmix %.3f s, ffmpeg surround %.3f s: upmix / ffmpeg = %.3f\n", c, u, f, u / f }'
done
