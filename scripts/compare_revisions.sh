#!/bin/bash
# Compares what users and hosts get from another revision and from the working
# tree, bit for bit: the player plug-in through a table of calls
# (tests/revisions/player_calls.cpp), the LADSPA and LV2 plug-ins through a
# table of runs (tests/revisions/effect_calls.cpp), and midsplit's output
# files and exit statuses for a table of inputs and options.
#
#   bash scripts/compare_revisions.sh REV [--win32]
#
# REV and the working tree are built (native, without tests; with --win32
# also the DLL, compared under wine) in build/revisions/. One line per
# comparison, the differing cases listed; exit status 1 if anything differs.
# Changes made on purpose show up too: read them against the commits between.
# About 4 minutes on 4 cores, most of it the two builds.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: compare_revisions.sh REV [--win32]}
win32=${2:-}
work=$root/build/revisions
base=$work/base-$(git -C "$root" rev-parse --short "$rev")
current=$work/current
mkdir -p "$work" "$current"

echo "== building $rev in $base and the working tree in $current (logs: beside each build folder)"
if [ ! -d "$base/.git" ]; then
    git clone -q --shared "$root" "$base"
fi
git -C "$base" checkout -q --detach "$rev"
build() {  # build SOURCE DIR PRESET
    local toolchain=()
    mkdir -p "$2"
    [ "$3" = win32 ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release)
    [ "$3" = native ] && toolchain=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc)
    cmake -S "$1" -B "$2" "${toolchain[@]}" -DMIDSPLIT_TESTS=OFF -DMIDSPLIT_PYTHON=OFF > "$2.log" 2>&1 &&
        cmake --build "$2" -j4 >> "$2.log" 2>&1 || { echo "build of $1 ($3) failed: $2.log"; exit 1; }
}
build "$base" "$base/build/native" native
build "$root" "$current/native" native
if [ "$win32" = --win32 ]; then
    build "$base" "$base/build/win32" win32
    build "$root" "$current/win32" win32
fi
g++ -O2 -o "$work/player_calls" "$root/tests/revisions/player_calls.cpp" -ldl
g++ -O2 -o "$work/effect_calls" "$root/tests/revisions/effect_calls.cpp" -ldl

status=0
same() {  # same WHAT FILE_A FILE_B: compares two tables of lines
    if diff "$2" "$3" > "$3.diff"; then
        echo "same      $1 ($(wc -l < "$2") lines)"
    else
        echo "DIFFERENT $1: $(grep -c '^<' "$3.diff") of $(wc -l < "$2") lines ($3.diff)"
        status=1
    fi
}

echo "== the player plug-in"
"$work/player_calls" "$base/build/native/bin/dsp_midsplit.so" "$work/player-base.txt"
"$work/player_calls" "$current/native/bin/dsp_midsplit.so" "$work/player-current.txt"
same "player, native" "$work/player-base.txt" "$work/player-current.txt"
if [ "$win32" = --win32 ]; then
    i686-w64-mingw32-g++ -O2 -static -msse2 -mfpmath=sse -o "$work/player_calls.exe" \
        "$root/tests/revisions/player_calls.cpp"
    for side in base current; do
        dll=$base/build/win32/bin/dsp_midsplit.dll
        [ $side = current ] && dll=$current/win32/bin/dsp_midsplit.dll
        WINEDEBUG=-all wine "$work/player_calls.exe" "Z:$dll" "Z:$work/player-win32-$side.txt" > /dev/null 2>&1
        tr -d '\r' < "$work/player-win32-$side.txt" > "$work/player-win32-$side.lines"
    done
    same "player, win32 under wine" "$work/player-win32-base.lines" "$work/player-win32-current.lines"
fi

echo "== the LADSPA and LV2 plug-ins"
for side in base current; do
    dir=$base/build/native
    [ $side = current ] && dir=$current/native
    "$work/effect_calls" ladspa "$dir/ladspa/midsplit.so" "$work/ladspa-$side.txt"
    "$work/effect_calls" lv2 "$dir/lv2/midsplit.lv2/midsplit.so" "$work/lv2-$side.txt" "$dir/lv2/midsplit.lv2/" \
        "$dir/ladspa/midsplit.so"
    # Outputs only: new control ports and their values are listed apart.
    for face in ladspa lv2; do
        grep -v " controls\|^  port\|^effect" "$work/$face-$side.txt" > "$work/$face-$side.runs"
    done
done
same "LADSPA outputs" "$work/ladspa-base.runs" "$work/ladspa-current.runs"
same "LV2 outputs" "$work/lv2-base.runs" "$work/lv2-current.runs"
grep "^effect\|^  port" "$work/ladspa-base.txt" > "$work/ladspa-base.ports"
grep "^effect\|^  port" "$work/ladspa-current.txt" > "$work/ladspa-current.ports"
same "LADSPA effects and ports" "$work/ladspa-base.ports" "$work/ladspa-current.ports"

echo "== midsplit"
inputs=$work/inputs
rm -rf "$inputs" && mkdir -p "$inputs"
synth_input() {  # synth_input NAME RATE CHANNELS ENCODING EFFECT...: a repeatable sox-made input
    local name=$1 rate=$2 channels=$3 encoding=$4
    shift 4
    # shellcheck disable=SC2086
    sox -V1 -R -r "$rate" -c "$channels" -n $encoding "$inputs/$name" "$@"
}
synth_input noise.wav 44100 2 "-b 16" synth 3.0001 whitenoise vol 0.5
synth_input tones.wav 44100 2 "-b 16" synth 3 sine 440 sine 1234.5 vol 0.7
synth_input correlated.wav 44100 1 "-b 16" synth 3 pinknoise vol 0.5 remix 1 1
synth_input opposite.wav 44100 1 "-b 16" synth 3 pinknoise vol 0.5 remix 1 1v-1
synth_input panned.wav 44100 1 "-b 16" synth 3 pinknoise vol 0.5 remix 1v0.85 1v0.25
synth_input silence.wav 44100 2 "-b 16" trim 0 3
synth_input full.wav 44100 2 "-b 16" synth 3 square 100 square 150
synth_input dc.wav 44100 2 "-b 16" synth 3 square 0.001 vol 0.7
synth_input one-frame.wav 44100 2 "-b 16" synth 1s whitenoise vol 0.5
synth_input short.wav 44100 2 "-b 16" synth 8191s whitenoise vol 0.5
synth_input rate8k.wav 8000 2 "-b 16" synth 2 whitenoise sine 300 vol 0.5
synth_input rate192k.wav 192000 2 "-b 24" synth 1 whitenoise sine 300 vol 0.5
synth_input width8.wav 44100 2 "-b 8" synth 2 whitenoise sine 300 vol 0.5
synth_input width24.flac 48000 2 "-b 24" synth 2 whitenoise sine 300 vol 0.5
synth_input width32.wav 44100 2 "-b 32" synth 2 whitenoise sine 300 vol 0.5
synth_input float.wav 44100 2 "-e floating-point -b 32" synth 2 whitenoise sine 300 vol 0.5
synth_input aiff.aiff 44100 2 "-b 16" synth 2 whitenoise sine 300 vol 0.5
synth_input mono.wav 44100 1 "-b 16" synth 1 whitenoise vol 0.5
options=(
    "-c c.wav -s s.wav -m m.wav -v v.wav"
    "-b -c c.wav -s s.wav -m m.wav"
    "--bass-cutoff 120 -s s.wav -m m.wav"
    "--center-level -6 --sides-level 3 -m m.wav"
    "--center-level -inf -b -m m.wav"
    "-j 1 --buffer 333 -c c.wav -s s.wav"
    "--bits 16 -c c.wav -s s.flac -m m.aiff"
    "--bits 24 -c c.wav -v v.wav"
    "--bits float -c c.wav -m m.wav"
)
runs=0
: > "$work/tool.diff"
for input in "$inputs"/*; do
    for o in "${options[@]}"; do
        for side in base current; do
            out=$work/tool-$side
            rm -rf "$out" && mkdir -p "$out"
            bin=$base/build/native/bin/midsplit
            [ $side = current ] && bin=$current/native/bin/midsplit
            # shellcheck disable=SC2086
            (cd "$out" && set +e; "$bin" -q "$input" $o > stdout 2> stderr; echo "exit $?" >> stderr)
        done
        runs=$((runs + 1))
        if ! diff -r "$work/tool-base" "$work/tool-current" > /dev/null; then
            echo "$(basename "$input") $o: $(diff -rq "$work/tool-base" "$work/tool-current" | tr '\n' ' ')" \
                >> "$work/tool.diff"
        fi
    done
done
if [ -s "$work/tool.diff" ]; then
    echo "DIFFERENT midsplit: $(wc -l < "$work/tool.diff") of $runs runs ($work/tool.diff)"
    status=1
else
    echo "same      midsplit: $runs runs, every output byte, message and exit status"
fi
exit $status
