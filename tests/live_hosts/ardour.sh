#!/bin/bash
# Ardour, a real DAW, headless: JACK's dummy driver (Debian's Ardour 7 has
# no dummy backend of its own), ardour7-lua records the test signal into a
# stereo track and saves a snapshot per plug-in setting (ardour_session.lua:
# the VST3 plug-in as Center and as the vocal remover, the LV2 Center), and
# ardour7-export renders each. Ardour compensates the reported latency, so
# every export must be midsplit's output of the recorded track from frame 0.
source "$(dirname "$0")/lib.sh"
need jackd jackd2; need jack-play jack-tools; need ardour7-lua ardour; need ardour7-export ardour
vst3=${MIDSPLIT_VST3_BUNDLE:?MIDSPLIT_VST3_BUNDLE must name the built midsplit.vst3}
watchdog 150

export XDG_RUNTIME_DIR=$scratch/run HOME=$scratch
mkdir -m 700 "$XDG_RUNTIME_DIR"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
rate=44100
start_jack() {  # start_jack TRY: a server of its own for each try
  export JACK_DEFAULT_SERVER=midsplit-ardour-$$-$1
  start "jackd-$1" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r $rate -p 1024
  jack_pid=$last_pid
  wait_until 20 "JACK server" jack_lsp system:playback_1
}
start_jack 1

# Ardour finds VST3 bundles in ~/.vst3 through its scanner's cache, which it
# takes as stale unless newer than the binary in whole seconds: the copy is
# dated a minute back.
mkdir -p "$HOME/.vst3"
cp -r "$vst3" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/midsplit.vst3" \
  > "$scratch/scan.log" 2>&1 || fail "Ardour's VST3 scanner failed: $(tail -3 "$scratch/scan.log")"

"$check" signal "$scratch/song.wav" $rate $((3 * rate)) 0
session=$scratch/session
# On a loaded machine Ardour's JACK client now and then garbles a request
# while the session is set up ("Unknown request 0" in the server's log) and
# the server drops it ("JACK HALTED"), before anything of the plug-ins runs:
# the session is then made afresh on a new server, up to three times.
record_session() {
  local try
  for try in 1 2 3; do
    if [ "$try" -gt 1 ]; then
      kill "$jack_pid" 2>/dev/null || true
      wait "$jack_pid" 2>/dev/null || true
      rm -rf "$session"
      start_jack "$try"
    fi
    MIDSPLIT_SESSION=$session MIDSPLIT_SONG=$scratch/song.wav MIDSPLIT_SECONDS=3 \
      timeout 90 ardour7-lua "$here/ardour_session.lua" > "$scratch/lua.log" 2>&1 && return
    echo "  ardour7-lua failed (try $try): $(grep -m1 -E 'HALTED|Error' "$scratch/lua.log")"
  done
  fail "ardour7-lua failed three times"
}
record_session
grep -E "^(VST3 |[a-z0-9-]+: )" "$scratch/lua.log" | sed 's/^/  /'

# The track as recorded, one file per channel.
mapfile -t takes < <(find "$session/interchange" -name '*.wav' | sort)
[ ${#takes[@]} -eq 2 ] || fail "expected a stereo take, found ${#takes[@]} files"
sox -V1 -M "${takes[@]}" -e floating-point "$scratch/take.wav"
# ardour7-export (7.3) now and then aborts at its start with "double free or
# corruption", with or without plug-ins in the snapshot: it is tried again.
export_snapshot() {  # export_snapshot SNAPSHOT
  local try
  for try in 1 2 3; do
    timeout 60 ardour7-export -b float -o "$scratch/$1.wav" "$session" "$1" > "$scratch/export-$1.log" 2>&1 && return
    echo "  ardour7-export $1 failed (try $try): $(grep -m1 -E 'corruption|rror' "$scratch/export-$1.log")"
  done
  fail "ardour7-export $1 failed three times"
}
for snapshot in dry vst3-center vst3-vocal-remover lv2-center; do export_snapshot $snapshot; done
# The extraction effects' windows lie where the plug-in's stream began, and
# Ardour restarts the plug-ins ahead of the export's range (its pre-roll):
# midsplit must get the take with that much silence ahead, the lead, known
# only modulo the 2048-frame hop. The take starts with silence, so the
# fade-in of the new stream is not heard in it.
# compare_at LABEL EXPORT LEAD: the comparison with midsplit's stream
# starting LEAD frames ahead of the take.
compare_at() { "$check" compare "$1" "$scratch/take.wav" "$2" 0 "$3"; }
# compare_windows LABEL EXPORT: the lead found coarse to fine (the largest
# difference grows with the distance to the right lead), then held to it.
compare_windows() {
  local label=$1 output=$2 best=0 least="" step lead from=0 to=2047 difference line
  for step in 64 8 1; do
    for ((lead = from; lead <= to; lead += step)); do
      difference=$({ compare_at "$label" "$output" $(((lead + 2048) % 2048)) || true; } |
        sed -n 's/.*max |difference| \([^,]*\),.*/\1/p')
      if [ -n "$difference" ] && { [ -z "$least" ] || awk "BEGIN { exit !($difference < $least) }"; }; then
        best=$(((lead + 2048) % 2048)) least=$difference
      fi
    done
    from=$((best - step)) to=$((best + step))
  done
  if line=$(compare_at "$label" "$output" $best); then
    echo "  $line (${output##*/}, the plug-in's stream starting $best frames ahead, modulo the hop)"
  else
    echo "  MISMATCH ${output##*/}, nearest at a lead of $best frames: $line"
    failures=$((failures + 1))
  fi
}
compare dry "$scratch/take.wav" "$scratch/dry.wav" 0
compare classic_vocal_remover "$scratch/take.wav" "$scratch/vst3-vocal-remover.wav" 0
compare_windows midsplit_center "$scratch/vst3-center.wav"
compare_windows midsplit_center "$scratch/lv2-center.wav"
conclude ardour
