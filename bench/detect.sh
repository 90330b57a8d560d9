#!/usr/bin/env bash
# Times `quorvel detect --json` on the generated 100,000- and 1,000,000-row pairs in one
# run with the same cores, the two sizes taking turns for ROUNDS rounds. Detection's own
# time is the reply's "seconds"; the rest of the command's wall time is start-up and
# loading both files through the read workers. Reports the median of each and how much
# longer detection takes on the larger pair.
#
#   bench/detect.sh [ROUNDS] [THREADS]     (defaults: 3 rounds, every core)
#
# With BASE naming another engine program (an older build), every round runs it right
# after this build on the same pair, and both get their medians: on a shared machine
# whose load wanders, only figures taken in turn like this compare.
#
# The pairs are generated once by bench/gen_pair.py into bench/out/ (git-ignored).
# BUILD names the build folder (default: build).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rounds="${1:-3}"
threads="${2:-$(nproc)}"
rows=1000000
source "$top/bench/common.sh"
programs=("$build/quorvel-engine")
[ -n "${BASE:-}" ] && programs+=("$BASE")
bench_setup detect.sh "${programs[@]}"
big="$out"
small="$top/bench/out/100000"
if [ ! -f "$small/bank.csv" ]; then
  echo "generating 100000 rows into $small"
  python3 "$top/bench/gen_pair.py" 100000 "$small"
fi

# One run: "wall detection" in seconds.
detect_once() { # program folder
  /usr/bin/time -f "%e" -o "$work/time" taskset -c "$cores" "$1" detect \
    "$2/payouts.csv" "$2/bank.csv" --json >"$work/reply.json" 2>"$work/stderr" ||
    { echo "detect.sh: detect failed: $(head -n 1 "$work/stderr")" >&2; exit 3; }
  printf '%s %s\n' "$(cat "$work/time")" \
    "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["seconds"])' "$work/reply.json")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for p in "${!programs[@]}"; do : >"$work/small.$p" && : >"$work/big.$p"; done
for _ in $(seq "$rounds"); do
  for p in "${!programs[@]}"; do detect_once "${programs[$p]}" "$small" >>"$work/small.$p"; done
  for p in "${!programs[@]}"; do detect_once "${programs[$p]}" "$big" >>"$work/big.$p"; done
done

echo "pairs: $small and $big, $rounds rounds, $threads threads (medians)"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
for p in "${!programs[@]}"; do
  echo "program: ${programs[$p]}"
  printf '%-12s %10s %12s %16s\n' "rows" "wall" "detection" "load, start-up"
  for size in small big; do
    wall=$(cut -d' ' -f1 "$work/$size.$p" | median)
    found=$(cut -d' ' -f2 "$work/$size.$p" | median)
    label=$([ "$size" = small ] && echo 100000 || echo 1000000)
    printf '%-12s %8.2f s %10.2f s %14.2f s\n' "$label" "$wall" "$found" "$(echo "$wall - $found" | bc)"
  done
  small_s=$(cut -d' ' -f2 "$work/small.$p" | median)
  big_s=$(cut -d' ' -f2 "$work/big.$p" | median)
  echo "detection at 1,000,000 rows takes $(echo "scale=2; $big_s / $small_s" | bc)x its time at 100,000 rows"
done
