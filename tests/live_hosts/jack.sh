#!/bin/bash
# JACK with its dummy driver (a 2048-frame period, no sound card) and one
# jalv per effect, run as jack.commands gives it (written for Midsplit -
# Center). jack-play feeds the signal to every effect at once; one
# jack-record takes the dry signal and every effect's output in the same
# periods, so each output must be midsplit's output of the dry signal,
# exactly the reported latency late.
source "$(dirname "$0")/lib.sh"
need jackd jackd2; need jack_connect jackd2; need jack_transport jackd2; need jalv jalv
need jack-play jack-tools; need jack-record jack-tools
watchdog 120

export XDG_RUNTIME_DIR=$scratch/run HOME=$scratch
mkdir -m 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER=midsplit-test-$$ JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
rate=48000 period=2048
start jackd jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r $rate -p $period
wait_until 20 "JACK server" jack_lsp system:playback_1

# jalv quits when its standard input ends: give it a pipe that stays open.
mkfifo "$scratch/jalv.in"
exec 3<> "$scratch/jalv.in"
start_input=$scratch/jalv.in
mapfile -t effect_rows < <(effects)
for row in "${effect_rows[@]}"; do
  read -r uri label latency <<< "$row"
  read -r -a command <<< "$(for_effect "$(< "$here/jack.commands")" "$uri" "$label")"
  start "jalv-$label" "${command[@]}"
done
start_input=/dev/null
for row in "${effect_rows[@]}"; do
  read -r uri label latency <<< "$row"
  wait_until 30 "ports of $label" jack_lsp "$label:out_right"
done

"$check" signal "$scratch/song.wav" $rate $((2 * rate)) 0
start recorder jack-record -n $((2 + 2 * ${#effect_rows[@]})) -f 0x10006 -b 262144 "$scratch/recording.wav"
recorder=jack-record-$last_pid
# -t: play only once the transport rolls, when every connection is made;
# -c 3: a resampler that passes samples through unchanged at ratio 1.
start player jack-play -t -c 3 "$scratch/song.wav"
player=jack-play-$last_pid
wait_until 20 "recorder ports" jack_lsp "$recorder:in_2"
wait_until 20 "player ports" jack_lsp "$player:out_2"
# One at a time: every jack_connect is a client named jack_connect. Now and
# then one is refused right after another client closed ("already
# connected?"): it is tried again.
connect() {
  local try
  for try in 1 2 3; do
    timeout 10 jack_connect "$1" "$2" >> "$scratch/connect.log" 2>&1 && return
    sleep 0.2
  done
  fail "cannot connect $1 to $2"
}
connect "$player:out_1" "$recorder:in_1"
connect "$player:out_2" "$recorder:in_2"
channel=3
for row in "${effect_rows[@]}"; do
  read -r uri label latency <<< "$row"
  connect "$player:out_1" "$label:in_left"
  connect "$player:out_2" "$label:in_right"
  connect "$label:out_left" "$recorder:in_$channel"
  connect "$label:out_right" "$recorder:in_$((channel + 1))"
  channel=$((channel + 2))
done
read -r uri label latency <<< "${effect_rows[0]}"
echo "JACK's latency ranges of $label's ports (jack_lsp -l):"
timeout 10 jack_lsp -l | grep -A2 -E "^($label:(in|out)_left|$recorder:in_3)\$" | grep -v -- -- | sed "s/^/  /"
echo play | timeout 10 jack_transport > /dev/null
# Until the recording holds the signal, its delay and two periods more,
# counted from now, when the transport already rolls.
channels=$((2 + 2 * ${#effect_rows[@]}))
enough=$(($(stat -c %s "$scratch/recording.wav") + (2 * rate + 8192 + 2 * period) * 4 * channels))
recorded() { [ "$(stat -c %s "$scratch/recording.wav")" -ge $enough ]; }
wait_until 30 "recording of the signal and its delay" recorded
# The documented preset commands take effect (jalv applies a preset only
# once `presets` has listed them).
{ cat "$here/jalv-presets.commands"; sleep 1; echo controls; sleep 1; } |
  timeout 15 jalv -n midsplit_presets urn:midsplit:mix > "$scratch/presets.log" 2>&1 || true
grep -q 'center_level = -60' "$scratch/presets.log" || fail "jalv-presets.commands did not apply the Karaoke preset"
echo "jalv-presets.commands: the Karaoke preset applied (center_level = -60)"
stop_daemons

channel=2
for row in "${effect_rows[@]}"; do
  read -r uri label latency <<< "$row"
  compare "$label" "$scratch/recording.wav@0,1" "$scratch/recording.wav@$channel,$((channel + 1))" "$latency"
  channel=$((channel + 2))
done
# The recording holds the whole signal, unchanged: the effects had all of it.
compare dry "$scratch/song.wav" "$scratch/recording.wav@0,1" find
conclude jack
