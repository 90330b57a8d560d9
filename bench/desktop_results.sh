#!/usr/bin/env bash
# The results window on a run of two generated files of ROWS rows each: first paint,
# switching to every pile, stepping row by row in the compare panel and the desktop's
# peak memory, for Parquet and CSV piles. Targets at 1,000,000 rows: first paint and
# every switch under 1 s, a step under 50 ms, peak memory under 300 MB.
#
#   bench/desktop_results.sh [ROWS] [THREADS]     (defaults: 1000000 rows, every core)
#
# The pair is generated once by bench/gen_pair.py into bench/out/ (git-ignored).
# BUILD names the build folder (default: build).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
threads="${2:-$(nproc)}"
source "$top/bench/common.sh"
bench_setup desktop_results.sh "$build/quorvel-engine" "$build/bench/desktop_results_bench"

for format in parquet csv; do
  results="$out/results-$format"
  if [ ! -f "$results/summary.json" ]; then
    echo "reconciling into $results"
    "$build/quorvel-engine" run "$out/payouts.csv" "$out/bank.csv" \
      --key "Order ID=Referenz" --key-normalize alnum_nozero \
      --compare "Net Payout=Betrag" --compare-date "Payout Date=Buchungstag:3d" \
      --decimal-right comma --dayfirst-right yes \
      --left-label Marketplace --right-label Bank --format "$format" --out "$results" >/dev/null
  fi
  echo "$format piles, $rows x $rows rows, $threads threads:"
  QT_QPA_PLATFORM=offscreen taskset -c "$cores" "$build/bench/desktop_results_bench" "$results"
done
