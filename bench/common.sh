# What the benchmark scripts share; sourced after `set -euo pipefail` with `top`, `rows`
# and `threads` set.
#
#   bench_setup NAME PROGRAM...   checks that the build holds each PROGRAM (and GNU time),
#                                 generates the pair of $rows rows once into bench/out/,
#                                 and sets `build`, `out`, `cores` and a private `work`
#                                 folder that holds the data home and goes at exit.
bench_setup() {
  local name="$1"
  shift
  bench_require "$name" "$@"
  [ -x /usr/bin/time ] || { echo "$name: /usr/bin/time is missing (Debian package 'time')." >&2; exit 2; }
  out="$top/bench/out/$rows"
  if [ ! -f "$out/bank.csv" ]; then
    echo "generating $rows rows into $out"
    python3 "$top/bench/gen_pair.py" "$rows" "$out"
  fi
  # The same cores for every program measured.
  cores="0-$((threads - 1))"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  export QUORVEL_HOME="$work/home"
  unset QUORVEL_MAX_MEMORY_MB QUORVEL_MAX_MINUTES QUORVEL_MAX_MEMORY_FLOOR_MB QUORVEL_READ_DELAY_S
}

# bench_require NAME PROGRAM...   stops with a sentence when the build lacks a PROGRAM.
bench_require() {
  local name="$1" program
  shift
  for program in "$@"; do
    [ -x "$program" ] || { echo "$name: $program is missing; build first." >&2; exit 2; }
  done
}

# The reconciliation of a generated pair that the run benchmarks time: one key, one amount
# and one date comparison. Followed by the two files and any further options.
PAIR_RUN_OPTIONS=(--key "Order ID=Referenz" --key-normalize alnum_nozero
  --compare "Net Payout=Betrag" --compare-date "Payout Date=Buchungstag:3d"
  --decimal-right comma --dayfirst-right yes --left-label Marketplace --right-label Bank)

# tree_rss PID: the resident memory of a process and all its descendants, in kB.
tree_rss() {
  local total=0 pid kb
  for pid in $(pstree -p -T "$1" 2>/dev/null | grep -o '([0-9]*)' | tr -d '()'); do
    kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# watch_peak PID: waits for PID, sampling the memory of it and its descendants every
# 50 ms; sets `peak` (kB) and `status` (its exit code).
watch_peak() {
  local pid="$1" now
  peak=0 status=0
  while kill -0 "$pid" 2>/dev/null; do
    now=$(tree_rss "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.05
  done
  wait "$pid" || status=$?
}
