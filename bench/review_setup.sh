#!/usr/bin/env bash
# From two files dropped on the start page to the match card painted, on a generated
# payout and bank export of ROWS rows each, in one run against what the engine needs for
# the same on its own (both conversions side by side, then the detection, each launch to
# exit, as the desktop runs them). The desktop's own share is the difference.
# The two take turns for ROUNDS rounds and the figures are the medians; every round
# starts with an empty cache, so both cleaned copies are made.
#
# With BASELINE naming another bench_review_setup (an earlier build's), it takes its turn
# in every round too, so the two desktops are compared under the same load.
#
#   bench/review_setup.sh [ROWS] [ROUNDS]          (default 100000 rows, 5 rounds)
#   BASELINE=/path/to/bench_review_setup bench/review_setup.sh
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-100000}"
rounds="${2:-5}"
build="$top/build"
engine="$build/quorvel-engine"
bench="$build/bench/bench_review_setup"
source "$top/bench/common.sh"
bench_require review_setup "$engine" "$bench"
out="$top/bench/out/review_setup/$rows"
if [ ! -f "$out/bank.csv" ]; then
  echo "generating $rows rows into $out"
  python3 "$top/bench/gen_pair.py" "$rows" "$out" >/dev/null
fi
left="$out/payouts.csv" right="$out/bank.csv"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUORVEL_HOME="$work/home" XDG_CONFIG_HOME="$work/config" QUORVEL_CLI="$engine"
export QUORVEL_RESULTS_DIR="$work/results" QT_QPA_PLATFORM=offscreen
now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

baseline="${BASELINE:-}"
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "review_setup: $baseline is missing." >&2; exit 2; }
echo "load before: $(uptime)"
engine_ms=() desktop_ms=() baseline_ms=()
for round in $(seq "$rounds"); do
  rm -rf "$work/copies" && mkdir -p "$work/copies"
  start=$(now_ns)
  "$engine" convert "$left" "$work/copies/a.parquet" >/dev/null &
  "$engine" convert "$right" "$work/copies/b.parquet" >/dev/null &
  wait
  "$engine" detect "$left" "$right" --json >/dev/null
  engine_ms+=($(( ($(now_ns) - start) / 1000000 )))

  if [ -n "$baseline" ]; then
    rm -rf "$work/cache"
    line=$(QUORVEL_CACHE_DIR="$work/cache" "$baseline" "$left" "$right")
    baseline_ms+=("${line#card_ms=}")
  fi

  rm -rf "$work/cache"
  line=$(QUORVEL_CACHE_DIR="$work/cache" "$bench" "$left" "$right")
  desktop_ms+=("${line#card_ms=}")
  echo "round $round: engine alone ${engine_ms[-1]} ms, drop to card ${desktop_ms[-1]} ms" \
    "${baseline:+(baseline ${baseline_ms[-1]} ms)}"
done
echo "load after: $(uptime)"
e=$(printf '%s\n' "${engine_ms[@]}" | median)
d=$(printf '%s\n' "${desktop_ms[@]}" | median)
echo "rows=$rows rounds=$rounds engine_alone_ms=$e drop_to_card_ms=$d desktop_share_ms=$((${d%.*} - ${e%.*}))"
if [ -n "$baseline" ]; then
  b=$(printf '%s\n' "${baseline_ms[@]}" | median)
  echo "baseline_drop_to_card_ms=$b"
fi
