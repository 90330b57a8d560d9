#!/usr/bin/env bash
# Times loading one large CSV file three ways, in one run with the same cores and thread
# count: the engine's `inspect` command, the engine's loader in-process
# (bench_load_file), and DuckDB's bare read_csv(..., all_varchar=true) (bench_bare_read).
# Reports wall time and peak resident memory of each.
#
#   bench/inspect.sh [ROWS] [THREADS]     (defaults: 1000000 rows, every core)
#
# The file is generated once by bench/gen_pair.py into bench/out/ (git-ignored).
# BUILD names the build folder (default: build).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
threads="${2:-$(nproc)}"
source "$top/bench/common.sh"
# The two bench programs also set DuckDB's threads.
bench_setup inspect.sh "$build/quorvel-engine" "$build/bench/bench_bare_read" \
  "$build/bench/bench_load_file"
file="$out/payouts.csv"

measure() { # label, command...
  local label="$1"
  shift
  if /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$cores" "$@" >"$work/stdout" 2>"$work/stderr"; then
    read -r wall kb <"$work/time"
    printf '%-24s %8.2f s %8d MB\n' "$label" "$wall" "$((kb / 1024))"
  else
    printf '%-24s failed: %s\n' "$label" "$(grep -v '^Command exited' "$work/stderr" | head -n 1)"
  fi
}

echo "file: $file ($(du -h "$file" | cut -f1)), $rows rows, $threads threads"
printf '%-24s %10s %11s\n' "" "wall" "peak RSS"
measure "engine inspect" "$build/quorvel-engine" inspect "$file"
measure "engine loader" "$build/bench/bench_load_file" "$file" "$threads"
measure "bare DuckDB read_csv" "$build/bench/bench_bare_read" "$file" "$threads"
