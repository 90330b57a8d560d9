#!/usr/bin/env bash
# The spreadsheet and PDF benchmark, in one run with the same cores:
#   - a ROWS x 8 XLSX written by libxlsxwriter in constant memory, loaded by the engine's
#     `inspect`, against openpyxl in read-only mode reading every cell of the same file;
#   - the same rows as CSV through `inspect` (the memory yardstick);
#   - the workbook pre-read check alone (its share of the XLSX inspect), as the engine runs
#     it and with expat alone as before, and the unpacking of the parts it reads by itself
#     (ISA-L, as the engine unpacks them, and libzip with zlib alone, as before ISA-L);
#   - a statement PDF of about 200 pages through `inspect`, and a long one of PDF_PAGES
#     pages (default 4000, about 184,000 rows);
#   - the read worker's limits on the large workbook and the long statement: exit 5 at a
#     small memory limit and 6 at a short time limit, each falling in the middle of the
#     read (a development build, which lets the memory floor drop).
#
#   bench/spreadsheet.sh [ROWS] [THREADS]     (defaults: 1000000 rows, 8 cores)
#
# Files are generated once into bench/out/ (git-ignored). BUILD names the build folder.
# ROUNDS (default 1) repeats the XLSX, openpyxl, CSV and check runs, one after another in
# each round, and the summary takes their medians. BASE_ENGINE names another engine (say,
# one built from main in a second build folder) whose XLSX inspect runs alternately with
# this one's in every round, so that both meet the same load.
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
threads="${2:-8}"
engine="$build/quorvel-engine"
for program in "$engine" "$build/bench/bench_gen_workbook" "$build/bench/bench_workbook_check"; do
  [ -x "$program" ] || { echo "spreadsheet.sh: $program is missing; build first." >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "spreadsheet.sh: /usr/bin/time is missing (Debian package 'time')." >&2; exit 2; }
out="$top/bench/out/sheet-$rows"
mkdir -p "$out"
if [ ! -f "$out/payouts.xlsx" ]; then
  echo "generating $rows rows into $out"
  "$build/bench/bench_gen_workbook" "$rows" "$out/payouts.xlsx" "$out/payouts.csv"
fi
if [ ! -f "$out/statement.pdf" ]; then
  pages="$(/usr/bin/python3 "$top/tessary/testdata/make_pdfs.py" "$out" 200)"
  echo "$pages" >"$out/statement.pages"
fi
long_pages="${PDF_PAGES:-4000}"
long_pdf="$top/bench/out/statement-$long_pages.pdf"
if [ ! -f "$long_pdf" ]; then
  echo "generating a statement of $long_pages pages into $long_pdf"
  /usr/bin/python3 "$top/tessary/testdata/make_statement.py" "$long_pdf" "$long_pages" >/dev/null
fi
cores="0-$((threads - 1))"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUORVEL_HOME="$work/home"
unset QUORVEL_MAX_MEMORY_MB QUORVEL_MAX_MINUTES QUORVEL_MAX_MEMORY_FLOOR_MB QUORVEL_READ_DELAY_S

# measure LABEL COMMAND...: wall seconds and peak resident memory (the largest process of
# the command, the read worker included) into $wall and $mb, and one line of the table.
measure() {
  local label="$1" kb code=0
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$cores" "$@" >"$work/stdout" 2>"$work/stderr" || code=$?
  read -r wall kb < <(tail -n 1 "$work/time")
  mb=$((kb / 1024))
  printf '%-34s %8.2f s %7d MB   exit %d\n' "$label" "$wall" "$mb" "$code"
  last_code=$code
}

# median VALUES...: the middle value (the upper one of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }

rounds="${ROUNDS:-1}"
base="${BASE_ENGINE:-}"
echo "workbook: $(du -h "$out/payouts.xlsx" | cut -f1), csv: $(du -h "$out/payouts.csv" | cut -f1), $rows rows x 8, cores $cores, $rounds round(s)"
xlsx_walls=() xlsx_mbs=() base_walls=() base_mbs=() openpyxl_walls=() csv_mbs=() csv_walls=() checks=()
expat_checks=() unpacks=() zlib_unpacks=()
for ((round = 1; round <= rounds; round++)); do
  echo "round $round, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ -n "$base" ]; then
    measure "inspect XLSX, BASE_ENGINE" "$base" inspect "$out/payouts.xlsx"
    base_walls+=("$wall") base_mbs+=("$mb")
  fi
  measure "inspect XLSX" "$engine" inspect "$out/payouts.xlsx"
  xlsx_walls+=("$wall") xlsx_mbs+=("$mb")
  measure "openpyxl read-only, every cell" /usr/bin/python3 "$top/bench/openpyxl_read.py" "$out/payouts.xlsx"
  openpyxl_walls+=("$wall")
  measure "inspect CSV (same rows)" "$engine" inspect "$out/payouts.csv"
  csv_walls+=("$wall") csv_mbs+=("$mb")
  checks+=("$(taskset -c "$cores" "$build/bench/bench_workbook_check" "$out/payouts.xlsx" quick)")
  printf '%-34s %8.2f s\n' "pre-read check alone" "${checks[-1]}"
  expat_checks+=("$(taskset -c "$cores" "$build/bench/bench_workbook_check" "$out/payouts.xlsx" expat)")
  printf '%-34s %8.2f s\n' "pre-read check, expat alone" "${expat_checks[-1]}"
  unpacks+=("$(taskset -c "$cores" "$build/bench/bench_workbook_check" "$out/payouts.xlsx" unpack)")
  printf '%-34s %8.2f s\n' "unpacking the parts alone" "${unpacks[-1]}"
  zlib_unpacks+=("$(taskset -c "$cores" "$build/bench/bench_workbook_check" "$out/payouts.xlsx" zlib)")
  printf '%-34s %8.2f s\n' "unpacking, libzip and zlib alone" "${zlib_unpacks[-1]}"
done
xlsx_wall="$(median "${xlsx_walls[@]}")" xlsx_mb="$(median "${xlsx_mbs[@]}")"
openpyxl_wall="$(median "${openpyxl_walls[@]}")"
csv_mb="$(median "${csv_mbs[@]}")"
check_s="$(median "${checks[@]}")"
expat_s="$(median "${expat_checks[@]}")"
unpack_s="$(median "${unpacks[@]}")"
zlib_unpack_s="$(median "${zlib_unpacks[@]}")"
echo
echo "medians: inspect XLSX $xlsx_wall s, $xlsx_mb MB; openpyxl $openpyxl_wall s; inspect CSV $(median "${csv_walls[@]}") s, $csv_mb MB; check $check_s s (expat alone $expat_s s, unpacking $unpack_s s, with zlib alone $zlib_unpack_s s)"
if [ -n "$base" ]; then
  echo "medians: inspect XLSX with BASE_ENGINE $(median "${base_walls[@]}") s, $(median "${base_mbs[@]}") MB"
fi
echo "statement PDF: $(cat "$out/statement.pages") pages"
measure "inspect PDF" "$engine" inspect "$out/statement.pdf"
measure "inspect PDF, $long_pages pages" "$engine" inspect "$long_pdf"

echo
awk -v a="$openpyxl_wall" -v b="$xlsx_wall" 'BEGIN { printf "XLSX inspect is %.1fx faster than openpyxl (target: at least 10x)\n", a / b }'
awk -v a="$xlsx_mb" -v b="$csv_mb" 'BEGIN { printf "XLSX peak memory is %.2fx the CSV load (target: at most 1.5x)\n", a / b }'
awk -v a="$check_s" -v b="$xlsx_wall" -v u="$unpack_s" -v e="$expat_s" 'BEGIN {
  printf "pre-read check %.2f s, %.0f%% of the XLSX inspect (target: under 15%%); with expat alone %.2f s\n", a, 100 * a / b, e
  printf "  unpacking alone %.2f s (the check unpacks on a second thread beside its scan); the check beyond that %.2f s, %.0f%% of the inspect\n", u, a - u, 100 * (a - u) / b }'

echo
echo "limits (want exit 5 at the memory limit, 6 at the time limit):"
# Limits that stop each read in its middle: the workbook's read grows far past 128 MB and
# takes about two seconds (1.2 s is its middle); the long statement's read grows past 48 MB a few seconds in (its rows
# are held until the last page) and takes about ten.
for case in "$out/payouts.xlsx:128:0.02" "$long_pdf:48:0.05"; do
  IFS=: read -r file mb minutes <<<"$case"
  QUORVEL_MAX_MEMORY_FLOOR_MB=1 measure "$(basename "$file") --max-memory-mb $mb" "$engine" inspect "$file" --max-memory-mb "$mb"
  measure "$(basename "$file") --max-minutes $minutes" "$engine" inspect "$file" --max-minutes "$minutes"
done
