# Sourced by the file tool's benchmarks: `timed CMD ARGS...` runs the
# command with its output dropped and prints its wall time in seconds.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
