# Sourced by the scripts: runs one stage with its output in a log, and says
# what it does, where its log is, how far it is and how long it took.
# `stage_total` (set by the caller) numbers the stages "[2/7]".
stage_total=${stage_total:-0}
stage_number=0

# How far a running stage is, read from its log: make's "[ 45%]" or CTest's "12/140".
stage_progress() {  # stage_progress <log>
  local percent tests
  percent=$(grep -o '^\[ *[0-9]*%\]' "$1" 2>/dev/null | tail -1 | tr -d '[] ')
  tests=$(grep -oE '^ *[0-9]+/[0-9]+ Test' "$1" 2>/dev/null | tail -1 | tr -d ' ' | sed 's/Test$/ tests/')
  echo "${percent:+$percent built}${percent:+${tests:+, }}$tests"
}

stage_clock() {  # stage_clock <seconds>
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# stage <title> <log> <command...>: a line every 30 s while it runs; on a
# failure the log's last 60 lines, its name, and the script stops.
stage() {
  local title=$1 log=$2
  shift 2
  stage_number=$((stage_number + 1))
  local count=""
  [ "$stage_total" -gt 0 ] && count="[$stage_number/$stage_total] "
  echo "== $count$title (log: $log)"
  local start=$SECONDS next=$((SECONDS + 30)) pid status=0
  "$@" > "$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    if [ "$SECONDS" -ge "$next" ] && kill -0 "$pid" 2>/dev/null; then
      local far
      far=$(stage_progress "$log")
      echo "   ... $(stage_clock $((SECONDS - start)))${far:+, $far}"
      next=$((SECONDS + 30))
    fi
  done
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -60 "$log"
    echo "== $count$title failed after $(stage_clock $((SECONDS - start))) (exit $status); the whole log: $log"
    exit 1
  fi
  echo "   done in $(stage_clock $((SECONDS - start)))"
}
