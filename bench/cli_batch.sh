#!/bin/bash
# A batch of mixed inputs on a few cores: 40 files (WAV, FLAC and MP3, 10 to
# 49 s of 16-bit 44.1 kHz stereo), center and sides of each in the input's
# own container, pinned with taskset to --cpus (default 0-2, three cores):
#   batch     midsplit IN... -c out/{name}-c.{ext} -s out/{name}-s.{ext} --jobs N
#   parallel  one midsplit --jobs 1 per file, N at a time, by GNU parallel -j N
#             (scripts/packages.txt installs it; without it the row is left out)
#   xargs     the same by xargs -P N (no start-up of its own)
# N is the number of cores in --cpus. The rows alternate round by round;
# every figure is the median of its rounds, and only the ratios taken in this
# one run mean anything (the machine is shared).
# Usage: bench/cli_batch.sh [--rounds N] [--cpus LIST] [--tool PATH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/timing.sh"
rounds=5
cpus=0-2
tool=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --tool) tool=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--cpus LIST] [--tool PATH]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -z "$tool" ]; then
  echo "== building midsplit (preset native)"
  cmake --preset native -S "$root" > /dev/null
  cmake --build "$root/build/native" -j4 --target midsplit > /dev/null
  tool=$root/build/native/bin/midsplit
fi
cp "$tool" "$work/midsplit"
jobs=$(taskset -c "$cpus" nproc)

echo "== inputs: 40 files, WAV, FLAC and MP3 in turn, 10 to 49 s each"
cd "$work"
mkdir in out
for i in $(seq 0 39); do
  seconds=$((10 + i))
  sox -n -r 44100 -b 16 -c 2 "in/t$i.wav" synth "$seconds" pinknoise sine $((200 + 10 * i)) \
    remix 1v0.5,2v0.5 1v0.6 2> /dev/null
  case $((i % 3)) in
    1) sox "in/t$i.wav" "in/t$i.flac" && rm "in/t$i.wav" ;;
    2) ffmpeg -loglevel error -i "in/t$i.wav" -b:a 192k "in/t$i.mp3" && rm "in/t$i.wav" ;;
  esac
done
ls in/* > list
[ "$(ls in/*.mp3 | wc -l)" = 13 ] || { echo "no MP3 inputs (ffmpeg failed)" >&2; exit 1; }


declare -A times
names=(batch xargs)
command -v parallel > /dev/null && names+=(parallel)
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do
    rm -f out/*
    case "$name" in
      batch) t=$(timed taskset -c "$cpus" ./midsplit $(cat list) -c 'out/{name}-c.{ext}' -s 'out/{name}-s.{ext}' -q -j "$jobs") ;;
      xargs) t=$(timed taskset -c "$cpus" xargs -P "$jobs" -I{} ./midsplit {} -c 'out/{name}-c.{ext}' -s 'out/{name}-s.{ext}' -q -j 1 < list) ;;
      parallel) t=$(timed taskset -c "$cpus" parallel --will-cite -j "$jobs" -I @@ ./midsplit @@ -c 'out/{name}-c.{ext}' -s 'out/{name}-s.{ext}' -q -j 1 < list) ;;
    esac
    [ "$(ls out | wc -l)" = 80 ] || { echo "$name: $(ls out | wc -l) outputs, not 80" >&2; exit 1; }
    times[$name]+="$t "
  done
  printf '   round %d:' $((round + 1))
  for name in "${names[@]}"; do printf '  %s %s' "$name" "$(echo "${times[$name]}" | awk '{print $NF}')"; done
  echo
done

median() { echo "$1" | tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A med
echo
echo "== medians of $rounds rounds on $jobs cores ($cpus)"
for name in "${names[@]}"; do
  med[$name]=$(median "${times[$name]}")
  printf '%-9s %7.3f s\n' "$name" "${med[$name]}"
done
for name in "${names[@]}"; do
  [ "$name" = batch ] && continue
  printf '%-64s %6.2f\n' "batch --jobs $jobs / $name, $jobs at a time with --jobs 1 (aim <= 1.0)" \
    "$(awk -v a="${med[batch]}" -v b="${med[$name]}" 'BEGIN { print a / b }')"
done
