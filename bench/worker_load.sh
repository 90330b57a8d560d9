#!/usr/bin/env bash
# Weighs what reading in a worker costs: one large CSV file loaded through the read
# worker against the same reader in-process (bench_load_inproc), in one run, on the same
# cores, so DuckDB picks the same thread count in every process. The engine's `inspect`
# command is timed alongside as the whole path a person waits for.
#
#   bench/worker_load.sh [ROWS] [THREADS] [REPEAT]   (defaults: 1000000 rows, every core, 3)
#
# Wall time and peak resident memory come from GNU time (/usr/bin/time -v), whose peak is
# the largest of every process of the command; the bench program adds the peaks of its
# own process and of its worker. The three commands take turns REPEAT times; the median of
# each is shown, and the ratio of the worker's wall time to the in-process one (target: at
# most 1.3).
# The file is generated once by bench/gen_pair.py into bench/out/ (git-ignored).
# BUILD names the build folder (default: build).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
threads="${2:-$(nproc)}"
repeat="${3:-3}"
source "$top/bench/common.sh"
bench_setup worker_load.sh "$build/quorvel-engine" "$build/bench/bench_load_inproc"
file="$out/payouts.csv"

# One timed run: prints "wall_s peak_mb load_s self_mb worker_mb threads" (the last four
# are "-" for the engine, which does not print them).
measure_once() {
  if ! /usr/bin/time -v -o "$work/time" taskset -c "$cores" "$@" >"$work/stdout" 2>"$work/stderr"; then
    echo "worker_load.sh: $* failed: $(head -n 1 "$work/stderr")" >&2
    exit 1
  fi
  local wall kb load threads_used self child
  wall="$(awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")"
  kb="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")"
  if grep -q '^rows ' "$work/stdout"; then
    # rows N seconds S threads T self_mb A worker_mb B
    read -r _ _ _ load _ threads_used _ self _ child <"$work/stdout"
    echo "$wall $((kb / 1024)) $load $self $child $threads_used"
  else
    echo "$wall $((kb / 1024)) - - - -"
  fi
}

# The median line of a file of measured lines, by wall time.
median() {
  sort -n -k1,1 "$1" | sed -n "$(((repeat + 1) / 2))p"
}

echo "file: $file ($(du -h "$file" | cut -f1)), $rows rows, cores $cores, median of $repeat"
# The three take turns, so that a busy moment of a shared machine weighs on each alike.
for _ in $(seq "$repeat"); do
  measure_once "$build/bench/bench_load_inproc" "$file" worker >>"$work/worker"
  measure_once "$build/bench/bench_load_inproc" "$file" local >>"$work/local"
  measure_once "$build/quorvel-engine" inspect "$file" --rows 0 >>"$work/engine"
done
worker="$(median "$work/worker")"
local_="$(median "$work/local")"
engine="$(median "$work/engine")"

printf '%-22s %8s %9s %8s %12s %12s %8s\n' "" "wall s" "peak MB" "load s" "process MB" "worker MB" "threads"
row() { # label, measured line
  local wall peak load self child threads_used
  read -r wall peak load self child threads_used <<<"$2"
  printf '%-22s %8s %9s %8s %12s %12s %8s\n' "$1" "$wall" "$peak" "$load" "$self" "$child" "$threads_used"
}
row "through the worker" "$worker"
row "in-process" "$local_"
row "engine inspect" "$engine"
awk -v w="${worker%% *}" -v l="${local_%% *}" \
  'BEGIN { r = w / l; printf "worker / in-process wall time: %.2fx (target at most 1.30x)%s\n", r, (r > 1.3 ? "  OVER TARGET" : "") }'
