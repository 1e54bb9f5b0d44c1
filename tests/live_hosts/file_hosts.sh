#!/bin/bash
# file_hosts.sh gstreamer|mpv|ecasound: the host's commands as the README
# gives them (HOST.commands, written for Midsplit - Center), run for every
# effect on a float WAV file padded with the delay's worth of silence. The
# output must be midsplit's, exactly the reported latency late, from frame 0.
source "$(dirname "$0")/lib.sh"
host=${1:?usage: file_hosts.sh gstreamer|mpv|ecasound}
case $host in
  gstreamer) need gst-launch-1.0 gstreamer1.0-tools; need gst-inspect-1.0 gstreamer1.0-tools ;;
  mpv) need mpv mpv ;;
  ecasound) need ecasound ecasound ;;
  *) fail "unknown host $host" ;;
esac
watchdog 120
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export GST_REGISTRY=$scratch/gst-registry.bin

if [ "$host" = gstreamer ]; then
  # GStreamer makes an element of every LV2 and LADSPA effect it can drive as
  # a stereo filter; the LV2 ones need the stereo port groups.
  lv2=$(timeout 60 gst-inspect-1.0 lv2) || fail "gst-inspect-1.0 has no lv2 plug-in (gstreamer1.0-plugins-bad)"
  ladspa=$(timeout 60 gst-inspect-1.0 ladspa) || fail "gst-inspect-1.0 has no ladspa plug-in (gstreamer1.0-plugins-bad)"
  while read -r uri label latency; do
    grep -q "^  ${uri//:/-}: " <<< "$lv2" || fail "GStreamer made no LV2 element of $uri"
    grep -q "^  ladspa-midsplit-so-${label//_/-}: " <<< "$ladspa" || fail "GStreamer made no LADSPA element of $label"
  done < <(effects)
  echo "gst-inspect-1.0 lists every effect as an LV2 and a LADSPA element"
fi

rate=44100
"$check" signal "$scratch/input.wav" $rate $((2 * rate)) 0
"$check" signal "$scratch/song.wav" $rate $((2 * rate)) 8192
while IFS= read -r command; do
  echo "$command"
  while read -r uri label latency; do
    rm -f "$scratch/center.wav"
    (cd "$scratch" && timeout 60 bash -c "$(for_effect "$command" "$uri" "$label")") < /dev/null > "$scratch/$host.log" 2>&1 ||
      fail "$host failed for $uri: $(tail -3 "$scratch/$host.log")"
    compare "$label" "$scratch/input.wav" "$scratch/center.wav" "$latency"
  done < <(effects)
done < "$here/$host.commands"
conclude "$host"
