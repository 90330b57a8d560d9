#!/usr/bin/env bash
# Times `quorvel run` of a generated pair with XLSX results against the same run with CSV
# results, taking turns (csv, xlsx, csv, xlsx, ...), and prints each round and the medians
# of wall time and peak memory (every process of the command together, sampled from
# /proc), with the XLSX run as a multiple of the CSV run. Also the size of matched.xlsx.
#
#   bench/xlsx_vs_csv.sh [ROWS] [THREADS]   (defaults: 1000000 rows, every core)
#
# ROUNDS sets the turns of each (default 3); BUILD the build folder (default: build);
# BEFORE names another engine (an older build, say) whose XLSX run takes its turn too.
# Then bench_xlsx_deflate deflates the last matched.xlsx's sheet at every ISA-L level, in
# the writer's pieces, on one thread and on the writer's four.
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
threads="${2:-$(nproc)}"
rounds="${ROUNDS:-3}"
source "$top/bench/common.sh"
bench_setup xlsx_vs_csv.sh "$build/quorvel-engine"
data="$out"
command -v pstree >/dev/null || { echo "xlsx_vs_csv.sh: pstree is missing (Debian package 'psmisc')." >&2; exit 2; }

# run LABEL ENGINE FORMAT: one run; appends "seconds megabytes" to $work/LABEL.
run() {
  local label="$1" engine="$2" format="$3" start end
  rm -rf "$work/out-$label"
  start=$(date +%s.%N)
  taskset -c "$cores" "$engine" run "$data/payouts.csv" "$data/bank.csv" "${PAIR_RUN_OPTIONS[@]}" \
    --format "$format" --out "$work/out-$label" >"$work/stdout" 2>"$work/stderr" &
  watch_peak $!
  end=$(date +%s.%N)
  if [ "$status" -ne 0 ]; then
    echo "$label failed (exit $status): $(head -n 1 "$work/stderr")" >&2
    exit 1
  fi
  local seconds
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  echo "$seconds $((peak / 1024))" >>"$work/$label"
  printf 'round %d  %-12s %6s s %6d MB\n' "$round" "$label" "$seconds" "$((peak / 1024))"
}

median() { # column of a file
  sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "$rows rows, $threads threads, $rounds rounds, load $(cut -d' ' -f1-3 /proc/loadavg)"
labels=(csv xlsx)
[ -n "${BEFORE:-}" ] && labels+=(before-xlsx)
for ((round = 1; round <= rounds; round++)); do
  run csv "$build/quorvel-engine" csv
  run xlsx "$build/quorvel-engine" xlsx
  [ -n "${BEFORE:-}" ] && run before-xlsx "$BEFORE" xlsx
done
csv_s=$(median "$work/csv" 1)
echo "medians (load $(cut -d' ' -f1-3 /proc/loadavg)):"
for label in "${labels[@]}"; do
  s=$(median "$work/$label" 1)
  printf '  %-12s %6s s %6s MB  %5.2fx the CSV run\n' "$label" "$s" "$(median "$work/$label" 2)" \
    "$(awk -v a="$s" -v b="$csv_s" 'BEGIN { print a / b }')"
done
for label in "${labels[@]}"; do
  [ "$label" = csv ] && continue
  echo "  $label matched.xlsx: $(stat -c %s "$work/out-$label/matched.xlsx") bytes"
done
sheet="$work/sheet1.xml"
python3 -c 'import sys, zipfile; open(sys.argv[2], "wb").write(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))' \
  "$work/out-xlsx/matched.xlsx" "$sheet"
# A piece is a chunk of 2,048 rows; the sheet's XML per row sets its size.
pieces_of=$(( $(stat -c %s "$sheet") / (rows + 1) * 2048 ))
echo "matched.xlsx's sheet at each level (pieces of $pieces_of bytes):"
"$build/bench/bench_xlsx_deflate" "$sheet" "$pieces_of" 4 | sed 's/^/  /'
