#!/bin/bash
# The virtual 5.1 sink (pipewire/midsplit-upmix-5.1.conf, quoted in
# docs/upmix.md) on a private PipeWire daemon with WirePlumber and a null
# 5.1 sink as the speakers, no sound card. pw-play plays stereo into the
# virtual sink; one pw-record takes the sink's monitor (the dry signal) and
# the six channels of the chain's output in the same cycles. The output must
# be midsplit --upmix's of the dry signal, exactly the upmix's latency
# (8192 frames) late, on every channel.
source "$(dirname "$0")/lib.sh"
need pipewire pipewire-bin; need pw-play pipewire-bin; need pw-record pipewire-bin; need pw-link pipewire-bin
need wireplumber wireplumber; need dbus-daemon dbus; need sox sox
watchdog 90
midsplit=${MIDSPLIT:?MIDSPLIT must name the midsplit program}

private_pipewire_folders
cp "$here/pipewire/test-graph.conf" "$here/pipewire/midsplit-upmix-5.1.conf" "$conf_dir/"
# The speakers: the null sink of the other PipeWire test, with six channels.
sed 's/audio.position   = \[ FL FR \]/audio.position   = [ FL FR FC LFE SL SR ]/' "$here/pipewire/null-sink.conf" \
  > "$conf_dir/null-sink.conf"
grep -q 'FC LFE SL SR' "$conf_dir/null-sink.conf" || fail "the null sink has no 5.1 positions"

start_private_pipewire
wait_until 30 "the upmix linked to the 5.1 speakers" \
  bash -c "timeout 5 pw-link -l | grep -q '|-> null_speakers:playback_SR'"

rate=48000 latency=8192
"$check" signal "$scratch/song.wav" $rate $((2 * rate)) $((latency + 4 * 2048))
start recorder pw-record --target 0 -P "{ node.name = test_recorder node.autoconnect = false }" \
  --rate $rate --channels 8 --channel-map FL,FR,FC,LFE,SL,SR,RL,RR --format f32 "$scratch/recording.wav"
wait_until 20 "recorder" bash -c "timeout 5 pw-link -i | grep -qx test_recorder:input_RR"
sink=effect_input.midsplit_upmix output=effect_output.midsplit_upmix
# Recorder channels 1-2: the dry monitor; 3-8: the six speakers.
for pair in "$sink:monitor_FL input_FL" "$sink:monitor_FR input_FR" "$output:output_FL input_FC" \
            "$output:output_FR input_LFE" "$output:output_FC input_SL" "$output:output_LFE input_SR" \
            "$output:output_SL input_RL" "$output:output_SR input_RR"; do
  read -r from to <<< "$pair"
  timeout 5 pw-link "$from" "test_recorder:$to" || fail "cannot link $from to test_recorder:$to"
done
start player pw-play --target "$sink" "$scratch/song.wav"
player=$last_pid
deadline=$((SECONDS + 30))
while kill -0 "$player" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "pw-play still playing after 30 s"
  sleep 0.1
done
sleep 0.5
stop_daemons

# midsplit's upmix of the dry monitor, against the recorded speakers moved
# back by the latency: their difference must be silence.
sox "$scratch/recording.wav" "$scratch/dry.wav" remix 1 2
sox "$scratch/recording.wav" -e floating-point -b 32 "$scratch/speakers.wav" remix 3 4 5 6 7 8 trim ${latency}s
"$midsplit" "$scratch/dry.wav" --upmix "$scratch/reference.wav" --bits float -q
frames=$(soxi -s "$scratch/speakers.wav")
[ "$frames" -gt $((2 * rate)) ] || fail "only $frames frames recorded after the latency"
sox "$scratch/reference.wav" "$scratch/reference-cut.wav" trim 0 ${frames}s
loud=$(sox "$scratch/reference-cut.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
difference=$(sox -m -v 1 "$scratch/reference-cut.wav" -v -1 "$scratch/speakers.wav" -n stat 2>&1 |
  awk '/Maximum amplitude/ {print $3}')
echo "upmix 5.1 through PipeWire: $frames frames after a delay of $latency, loudest $loud, largest difference $difference"
awk -v d="$difference" -v l="$loud" 'BEGIN { exit !(d < 1e-6 && l > 0.01) }' ||
  fail "the recorded speakers differ from midsplit --upmix's (largest difference $difference)"
echo "pipewire upmix: $((SECONDS - started)) s"
