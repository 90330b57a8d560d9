#!/usr/bin/env bash
# Times a whole `quorvel run` of a generated pair (one key, one amount and one date
# comparison) against a bare DuckDB pipeline over the same files (bench_bare_run: read
# both as text, normalise keys, parse one amount, join, write the four piles as CSV),
# in one run with the same cores. Reports wall time and the peak memory of every process
# of each command together (the engine's read workers included), sampled from /proc, also
# as bytes of memory per byte of the two input files.
#
#   bench/run.sh [ROWS] [THREADS] [FORMAT]   (defaults: 1000000 rows, every core, csv)
#
# The pair is generated once by bench/gen_pair.py into bench/out/ (git-ignored).
# BUILD names the build folder (default: build). BEFORE names another engine (an older
# build, say) measured in the same rounds, alternating with this one; ROUNDS repeats
# the measurements (default 1). KEEP names a folder that receives each engine's results
# of the last round (engine/ and before/), to compare them.
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
threads="${2:-$(nproc)}"
format="${3:-csv}"
rounds="${ROUNDS:-1}"
source "$top/bench/common.sh"
bench_setup run.sh "$build/quorvel-engine" "$build/bench/bench_bare_run"
data="$out"

measure() { # label, command...
  local label="$1" start end
  shift
  start=$(date +%s.%N)
  taskset -c "$cores" "$@" >"$work/stdout" 2>"$work/stderr" &
  watch_peak $!
  end=$(date +%s.%N)
  if [ "$status" -eq 0 ]; then
    printf '%-24s %8.2f s %8d MB %9s\n' "$label" "$(echo "$end - $start" | bc)" "$((peak / 1024))" \
      "$(echo "scale=2; $peak * 1024 / $input_bytes" | bc)"
  else
    printf '%-24s failed (exit %d): %s\n' "$label" "$status" "$(head -n 1 "$work/stderr")"
  fi
}

command -v pstree >/dev/null || { echo "run.sh: pstree is missing (Debian package 'psmisc')." >&2; exit 2; }
command -v bc >/dev/null || { echo "run.sh: bc is missing (Debian package 'bc')." >&2; exit 2; }

input_bytes=$(($(stat -c %s "$data/payouts.csv") + $(stat -c %s "$data/bank.csv")))
echo "files: $data/payouts.csv and bank.csv ($(du -ch "$data"/*.csv | tail -n 1 | cut -f1)), $rows rows, $threads threads, $format results, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-24s %10s %11s %9s\n' "" "wall" "peak memory" "per byte"
run_engine() { # label, engine, out folder
  measure "$1" "$2" run "$data/payouts.csv" "$data/bank.csv" "${PAIR_RUN_OPTIONS[@]}" \
    --format "$format" --out "$3"
}
for ((round = 1; round <= rounds; round++)); do
  rm -rf "$work/run-out" "$work/before-out" "$work/bare-out"
  run_engine "quorvel run" "$build/quorvel-engine" "$work/run-out"
  if [ -n "${BEFORE:-}" ]; then
    run_engine "before: quorvel run" "$BEFORE" "$work/before-out"
  fi
  measure "bare DuckDB" "$build/bench/bench_bare_run" "$data/payouts.csv" "$data/bank.csv" \
    "$work/bare-out" "$threads"
done
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  rm -rf "$KEEP/engine" "$KEEP/before"
  cp -r "$work/run-out" "$KEEP/engine"
  [ -d "$work/before-out" ] && cp -r "$work/before-out" "$KEEP/before"
fi
