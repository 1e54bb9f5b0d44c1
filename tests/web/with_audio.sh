#!/bin/bash
# Runs a command with an audio device: a private PipeWire (its own session
# bus, WirePlumber) with a null sink and the PulseAudio protocol, so a
# headless browser's AudioContext plays (Firefox through PULSE_SERVER). The
# daemons are stopped by process id when the command ends; if one does not
# come up, the command fails with its log.
# Usage: tests/web/with_audio.sh COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Without the daemons (scripts/setup.sh installs them) the command runs as
# it is: the page test then skips its live checks and says so.
for program in dbus-daemon pipewire wireplumber setpriv; do
  command -v "$program" > /dev/null || { echo "with_audio.sh: no $program, so no audio device" >&2; exec "$@"; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-audio.XXXXXX")
chmod 700 "$scratch"
daemons=()
finish() {
  local status=$? i
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    kill "${daemons[i]}" 2>/dev/null || true
    wait "${daemons[i]}" 2>/dev/null || true
  done
  [ "$status" -eq 0 ] || for log in "$scratch"/*.log; do [ -s "$log" ] && { echo "--- ${log##*/}"; tail -5 "$log"; }; done
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT
trap 'exit 143' INT TERM
start() {  # start NAME COMMAND...
  local name=$1; shift
  setpriv --pdeathsig TERM -- "$@" < /dev/null > "$scratch/$name.log" 2>&1 &
  daemons+=($!)
}
wait_for() {  # wait_for WHAT PATH: up to 20 s
  for _ in $(seq 200); do [ -S "$2" ] && return; sleep 0.1; done
  echo "no $1 after 20 s" >&2
  exit 1
}
export HOME=$scratch XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state
export PIPEWIRE_RUNTIME_DIR=$scratch/run DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/run/bus
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$scratch/run/no-system-bus
unset PIPEWIRE_REMOTE DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_STATE_HOME"
cp "$here/../live_hosts/pipewire/null-sink.conf" "$here/audio/pulse.conf" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/"
start dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
wait_for "session bus" "$scratch/run/bus"
start pipewire pipewire
wait_for PipeWire "$scratch/run/pipewire-0"
start wireplumber wireplumber
wait_for "PulseAudio protocol" "$scratch/run/pulse/native"
export PULSE_SERVER=unix:$scratch/run/pulse/native MIDSPLIT_AUDIO_DEVICE=null-sink
"$@"
