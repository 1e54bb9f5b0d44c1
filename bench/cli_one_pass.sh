#!/bin/bash
# midsplit on a 10-minute 16-bit 44.1 kHz stereo WAV, side by side with sox:
#   sox2     sox IN A.wav; sox IN B.wav          (two plain copies)
#   one      midsplit IN --center A.wav --sides B.wav   (every core)
#   one-j1   the same with --jobs 1                     (one thread)
#   two-j1   midsplit IN -c A.wav -j 1; midsplit IN -s B.wav -j 1   (a pass per output)
#   old      the same command as "one" with the midsplit of --baseline COMMIT
#            (built here from that commit: the tool that ran the plug-in once per output)
# The commands alternate round by round; every figure is the median of its
# rounds, and only the ratios taken in this one run mean anything.
# Usage: bench/cli_one_pass.sh [--rounds N] [--baseline COMMIT] [--minutes M]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
rounds=5
baseline=""
minutes=10
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--baseline COMMIT] [--minutes M]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== building midsplit (preset native)"
cmake --preset native -S "$root" > /dev/null
cmake --build "$root/build/native" -j6 --target midsplit > /dev/null
# A copy: the effects run in midsplit itself, and the build may change meanwhile.
cp "$root/build/native/bin/midsplit" "$work/midsplit"
tool=$work/midsplit
old=""
if [ -n "$baseline" ]; then
  echo "== building the baseline midsplit of $baseline"
  mkdir "$work/baseline"
  git -C "$root" archive "$baseline" | tar -x -C "$work/baseline"
  cmake -S "$work/baseline" -B "$work/baseline/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDSPLIT_TESTS=OFF > /dev/null
  cmake --build "$work/baseline/build" -j6 --target midsplit > /dev/null
  old=$(find "$work/baseline/build" -name midsplit -type f -perm -u+x | head -1)
fi

seconds=$((minutes * 60))
echo "== input: $minutes minutes of 16-bit 44.1 kHz stereo (noise and tones)"
in=$work/in.wav
sox -n -r 44100 -b 16 -c 2 "$in" synth "$seconds" pinknoise sine 440 remix 1v0.5,2v0.5 1v0.6 2> /dev/null
cd "$work"

declare -A times
names=(sox2 one one-j1 two-j1)
[ -n "$old" ] && names+=(old)
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do
    case "$name" in
      sox2) t=$(timed sh -c "sox '$in' A.wav && sox '$in' B.wav") ;;
      one) t=$(timed "$tool" "$in" -c A.wav -s B.wav -f -q) ;;
      one-j1) t=$(timed "$tool" "$in" -c A.wav -s B.wav -f -q -j 1) ;;
      two-j1) t=$(timed sh -c "'$tool' '$in' -c A.wav -f -q -j 1 && '$tool' '$in' -s B.wav -f -q -j 1") ;;
      old) t=$(timed "$old" "$in" -c A.wav -s B.wav -f -q) ;;
    esac
    times[$name]+="$t "
  done
  echo "   round $((round + 1)): $(for n in "${names[@]}"; do printf '%s %s  ' "$n" "$(echo "${times[$n]}" | awk '{print $NF}')"; done)"
done

median() { echo "$1" | tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(median "${times[$name]}"); done

echo
echo "== medians of $rounds rounds (seconds; x real time = $seconds s of audio / wall time)"
for name in "${names[@]}"; do
  printf '%-8s %8.3f s  %7.1f x real time\n' "$name" "${med[$name]}" "$(awk -v s="$seconds" -v t="${med[$name]}" 'BEGIN { print s / t }')"
done
echo
ratio() { printf '%-56s %6.2f\n' "$1" "$(awk -v a="$2" -v b="$3" 'BEGIN { print a / b }')"; }
ratio "one pass, every core / two sox copies (aim <= 2)" "${med[one]}" "${med[sox2]}"
ratio "two passes --jobs 1 / one pass --jobs 1" "${med[two-j1]}" "${med[one-j1]}"
[ -n "$old" ] && ratio "baseline two passes / one pass --jobs 1 (aim >= 1.8)" "${med[old]}" "${med[one-j1]}"
[ -n "$old" ] && ratio "baseline two passes / one pass, every core" "${med[old]}" "${med[one]}"
echo "threads: $(nproc)"
