#!/bin/bash
# Counts the runs of a player that exits right after Quit which do not end
# cleanly under wine (an exit status other than 0, or wine reporting an
# unhandled exception). Prints "runs N crashes C" and fails if C > 0.
#
#   tests/win32/exit_after_quit.sh [runs] [parallel] [module] [release]
# Defaults: 1000 runs, 4 at a time, module 1 (center), FreeLibrary before the
# exit. EXIT_AFTER_QUIT_DIR: the folder with exit_after_quit_host.exe and
# dsp_midsplit.dll (default build/win32/bin). WINEPREFIX: the prefix to use
# (default build/win32/wineprefix, created if missing).
set -uo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-1000}
parallel=${2:-4}
module=${3:-1}
release=${4:-1}
dir=${EXIT_AFTER_QUIT_DIR:-build/win32/bin}
export WINEPREFIX=${WINEPREFIX:-$PWD/build/win32/wineprefix}
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"
[ -f "$dir/exit_after_quit_host.exe" ] || { echo "no $dir/exit_after_quit_host.exe" >&2; exit 2; }
[ -d "$WINEPREFIX" ] || wineboot -i > /dev/null 2>&1
wineserver -p 60  # one server for all runs: each run then starts in a fraction of a second

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
one() {  # one <run>: writes the run's status and wine's messages
  local out="$log/$1"
  (cd "$dir" && wine exit_after_quit_host.exe "$module" "$release" > "$out.txt" 2>&1)
  echo $? > "$out.status"
}
export -f one
export dir module release log
seq "$runs" | xargs -P "$parallel" -I{} bash -c 'one {}'

crashes=0
for status in "$log"/*.status; do
  run=${status%.status}
  if [ "$(cat "$status")" != 0 ] || grep -qiE 'unhandled|exception|fault' "$run.txt"; then
    crashes=$((crashes + 1))
    [ "$crashes" -le 3 ] && { echo "-- run $(basename "$run"): status $(cat "$status")"; head -5 "$run.txt"; }
  fi
done
echo "runs $runs crashes $crashes (module $module, release $release, $parallel at a time)"
[ "$crashes" -eq 0 ]
