#!/bin/bash
# PipeWire's filter chain with the README's configuration, on a private
# daemon with WirePlumber and a private session bus, on a machine with no
# sound card (PipeWire's Dummy-Driver drives the graph). Every effect runs
# in a chain of its own, once through LV2 (the README's file, and copies of
# it for the other effects) and once through LADSPA (the README's graph
# lines for it); pw-play plays into each chain's sink, as an application
# would. One pw-record per chain takes the sink's monitor (the dry signal)
# and the chain's output in the same cycles: the output must be midsplit's
# output of the dry signal, exactly the effect's latency late.
source "$(dirname "$0")/lib.sh"
need pipewire pipewire-bin; need pw-play pipewire-bin; need pw-record pipewire-bin; need pw-link pipewire-bin
need pw-dump pipewire-bin; need wireplumber wireplumber; need dbus-daemon dbus
watchdog 120

private_pipewire_folders
cp "$here/pipewire/test-graph.conf" "$here/pipewire/null-sink.conf" "$conf_dir/"

# The chains: the README's file as it is, and for each other effect a copy
# with its URI and node names; the LADSPA ones with the README's graph lines.
readme_conf=$(< "$here/pipewire/midsplit-karaoke.conf")
lv2_graph=$(sed -n '/^        nodes = \[/,/^        outputs/p' "$here/pipewire/midsplit-karaoke.conf")
ladspa_graph=$(< "$here/pipewire/ladspa-graph.conf")
readme_uri=urn:midsplit:sides-bass readme_label=midsplit_sides_bass
chains=()  # "SINK OUTPUT LABEL LATENCY"
while read -r uri label latency; do
  for kind in lv2 ladspa; do
    conf=$readme_conf
    [ $kind = lv2 ] || conf=${conf/"$lv2_graph"/"${ladspa_graph//$readme_label/$label}"}
    if [ $kind = lv2 ] && [ "$uri" = $readme_uri ]; then
      name=midsplit-karaoke sink=effect_input.midsplit output=effect_output.midsplit
    else
      name=test-$kind-$label sink=effect_input.midsplit-$kind-$label output=effect_output.midsplit-$kind-$label
      conf=${conf//$readme_uri/$uri}
      conf=${conf//effect_input.midsplit/$sink}
      conf=${conf//effect_output.midsplit/$output}
      conf=${conf//Midsplit karaoke/Midsplit $label ($kind)}
    fi
    printf '%s\n' "$conf" > "$conf_dir/$name.conf"
    chains+=("$sink $output $label $latency")
  done
done < <(effects)
grep -q 'plugin = "urn:midsplit:sides-bass"' "$conf_dir/midsplit-karaoke.conf" || fail "the README's chain is not there"

start_private_pipewire
# WirePlumber is at work once it has sent every chain's output to the speakers.
linked_to_speakers() { [ "$(timeout 5 pw-link -l | grep -c '|-> null_speakers:playback_FL')" -ge ${#chains[@]} ]; }
wait_until 30 "chains linked to the speakers" linked_to_speakers

rate=48000
# pw-play drops the last one and a half quanta: the tail of silence covers
# them and the delay.
"$check" signal "$scratch/song.wav" $rate $((2 * rate)) $((8192 + 4 * 2048))
for i in "${!chains[@]}"; do
  read -r sink output label latency <<< "${chains[i]}"
  start "recorder-$i" pw-record --target 0 -P "{ node.name = test_recorder_$i node.autoconnect = false }" \
    --rate $rate --channels 4 --channel-map FL,FR,RL,RR --format f32 "$scratch/recording-$i.wav"
done
ports() { timeout 5 pw-link "$@"; }
for i in "${!chains[@]}"; do
  read -r sink output label latency <<< "${chains[i]}"
  wait_until 20 "recorder $i" bash -c "timeout 5 pw-link -i | grep -qx test_recorder_$i:input_RR"
  for pair in "$sink:monitor_FL input_FL" "$sink:monitor_FR input_FR" "$output:output_FL input_RL" \
              "$output:output_FR input_RR"; do
    read -r from to <<< "$pair"
    ports "$from" "test_recorder_$i:$to" || fail "cannot link $from to test_recorder_$i:$to"
  done
done

players=()
for i in "${!chains[@]}"; do
  read -r sink output label latency <<< "${chains[i]}"
  start "player-$i" pw-play --target "$sink" "$scratch/song.wav"
  players+=("$last_pid")
done
deadline=$((SECONDS + 30))
for pid in "${players[@]}"; do
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "pw-play still playing after 30 s"
    sleep 0.1
  done
done
sleep 0.5

# What PipeWire reports as the chain's latency.
timeout 5 pw-dump | python3 -c '
import json, sys
objects = json.load(sys.stdin)
nodes = {o["id"]: o["info"]["props"].get("node.name") for o in objects if o["type"].endswith(":Node")}
for o in objects:
    props = o.get("info", {}).get("props", {})
    if o["type"].endswith(":Port") and nodes.get(props.get("node.id")) == "effect_output.midsplit":
        for latency in o["info"].get("params", {}).get("Latency", []):
            if latency["direction"] == "Output":
                print("  PipeWire latency of effect_output.midsplit:%s: %s" % (props.get("port.name"), latency))
' || true
stop_daemons

for i in "${!chains[@]}"; do
  read -r sink output label latency <<< "${chains[i]}"
  echo "$sink -> $output:"
  compare "$label" "$scratch/recording-$i.wav@0,1" "$scratch/recording-$i.wav@2,3" "$latency"
  compare dry "$scratch/song.wav" "$scratch/recording-$i.wav@0,1" find
done
conclude pipewire
