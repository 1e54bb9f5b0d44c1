# Shared by the live host tests (sourced): a scratch folder, daemons started
# in the background and stopped by process id on every way out, bounded
# waits, and the effects to run. CTest passes LIVE_HOST_CHECK, LV2_PATH and
# LADSPA_PATH; exit status 77 is a skip.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=${LIVE_HOST_CHECK:?LIVE_HOST_CHECK must name the live_host_check program}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/midsplit-live.XXXXXX")
chmod 700 "$scratch"
daemons=()
started=$SECONDS

stop_daemons() {
  local i pid
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    pid=${daemons[i]}
    kill "$pid" 2>/dev/null || continue
    # A daemon that ignores the request for two seconds is killed.
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  daemons=()
}
finish() {
  local status=$?
  trap - EXIT INT TERM
  stop_daemons
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$scratch"/*.log; do
      [ -s "$log" ] && { echo "--- ${log##*/}"; tail -20 "$log"; }
    done
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT
trap 'exit 143' INT TERM
# The whole test is bounded: past its budget it stops itself (and its
# daemons) before CTest's own timeout would kill the shell alone. The
# watchdog is one process, waiting on a pipe nobody writes to, and dies
# with this shell.
watchdog() {  # watchdog SECONDS
  mkfifo "$scratch/watchdog"
  setpriv --pdeathsig KILL -- bash -c 'read -r -t "$1" -u 9 9<> "$2"
    echo "$3: still running after $1 s, stopping" >&2; kill -TERM "$4"' \
    watchdog "$1" "$scratch/watchdog" "$(basename "$0")" $$ &
  daemons+=($!)
}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
# need PROGRAM PACKAGE: skips when the host is not installed (scripts/setup.sh installs it).
need() { command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2, see scripts/setup.sh)"; }

# start NAME COMMAND...: runs COMMAND in the background, its output in
# NAME.log, its input from $start_input; it gets SIGTERM when this shell
# dies, even by SIGKILL.
start_input=/dev/null
start() {
  local name=$1; shift
  setpriv --pdeathsig TERM -- "$@" < "$start_input" > "$scratch/$name.log" 2>&1 &
  daemons+=($!)
  last_pid=$!
}
# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.1 s.
wait_until() {
  local seconds=$1 what=$2; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "no $what after $seconds s"
    sleep 0.1
  done
}

# The effects as "URI LABEL LATENCY" lines, from the plug-ins' own table.
effects() { "$check" effects; }

# for_effect TEXT URI LABEL: a command or config written for Midsplit -
# Center, made for another effect (its URI and label in every form hosts
# spell them: GStreamer element names, ffmpeg-escaped URIs).
for_effect() {
  local text=$1 uri=$2 label=$3
  local escaped="${uri//:/'\\:'}" lv2_element="${uri//:/-}" ladspa_element="ladspa-midsplit-so-${label//_/-}"
  text=${text//ladspa-midsplit-so-midsplit-center/"$ladspa_element"}
  text=${text//urn-midsplit-center/"$lv2_element"}
  text=${text//'urn\\:midsplit\\:center'/"$escaped"}
  text=${text//urn:midsplit:center/"$uri"}
  text=${text//midsplit_center/"$label"}
  printf '%s\n' "$text"
}

# compare LABEL INPUT OUTPUT DELAY: one effect's output against
# midsplit's; prints the agreement, fails the test when it does not agree.
failures=0
compare() {
  local line
  if line=$("$check" compare "$@"); then
    echo "  $line"
  else
    echo "  MISMATCH $line"
    failures=$((failures + 1))
  fi
}
# Ends the test: the result of every comparison and the time taken.
conclude() {  # conclude HOST
  echo "$1: $((SECONDS - started)) s"
  [ "$failures" -eq 0 ] || fail "$failures outputs differ from midsplit's"
}

# PipeWire on its own: the folders and environment of a private daemon
# ($conf_dir for its configuration), and the daemons (a session bus,
# PipeWire, WirePlumber) started once the configuration is in place.
private_pipewire_folders() {
  export HOME=$scratch XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state
  export PIPEWIRE_RUNTIME_DIR=$scratch/run DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/run/bus
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$scratch/run/no-system-bus
  unset PIPEWIRE_REMOTE DISPLAY WAYLAND_DISPLAY
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  conf_dir=$XDG_CONFIG_HOME/pipewire/pipewire.conf.d
  mkdir -p "$conf_dir" "$XDG_STATE_HOME"
}
start_private_pipewire() {
  start dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
  wait_until 20 "session bus" test -S "$scratch/run/bus"
  start pipewire pipewire
  wait_until 20 "PipeWire" timeout 5 pw-link -o
  start wireplumber wireplumber
}
