#!/usr/bin/env bash
# The desktop's start-up figures on a generated file of 1,000,000 rows and 10 columns, in
# one run against the engine's conversion of the same file alone:
#   convert alone          quorvel-engine convert FILE OUT, launch to exit
#   first rows             quorvel-desktop's start to the first painted rows of FILE
#                          (the desktop's own share is first rows - convert alone)
#   reopen                 the same unchanged file opened again: its copy is reused
#   cold start             start to the first painted window, no file
#   sorts and peak memory  with the file open, sorted by a text (Customer) and by an
#                          amount column (Amount)
#
# The conversion alone and the desktop take turns for ROUNDS rounds, so that a busy
# machine weighs on both alike; the figures are the medians.
#
#   bench/desktop_open.sh [ROWS] [ROUNDS]          (default 1000000 rows, 3 rounds)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
rows="${1:-1000000}"
rounds="${2:-3}"
build="$top/build"
engine="$build/quorvel-engine"
bench="$build/bench/bench_desktop_open"
source "$top/bench/common.sh"
bench_require desktop_open "$engine" "$bench"
# The data-view benchmark's 10-column file of bookings, generated once.
out="$top/bench/out/desktop_view/$rows"
file="$out/bookings.csv"
if [ ! -f "$file" ]; then
  echo "generating $rows rows into $file"
  mkdir -p "$out"
  python3 "$top/bench/desktop_view_gen.py" "$rows" "$file"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUORVEL_HOME="$work/home" XDG_CONFIG_HOME="$work/config" QUORVEL_CACHE_DIR="$work/cache"
export QUORVEL_CLI="$engine" QT_QPA_PLATFORM=offscreen
now_ns() { date +%s%N; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { sed -E "s/.*$1=([0-9]+).*/\1/"; }

: >"$work/convert" && : >"$work/open" && : >"$work/window"
for _ in $(seq "$rounds"); do
  t0=$(now_ns)
  "$engine" convert "$file" "$work/alone.parquet" --work-dir="$work" >/dev/null
  echo $(( ($(now_ns) - t0) / 1000000 )) >>"$work/convert"
  rm -f "$work/alone.parquet"
  BENCH_T0_NS=$(now_ns) "$bench" open "$file" >>"$work/open"
  BENCH_T0_NS=$(now_ns) "$bench" window >>"$work/window"
done

convert_ms=$(median <"$work/convert")
echo "rows=$rows rounds=$rounds (medians)"
echo "convert_alone_ms=$convert_ms"
line=""
for key in first_rows_ms reopen_ms sort_text_ms sort_amount_ms peak_rss_mb; do
  line+="$key=$(field "$key" <"$work/open" | median) "
done
echo "$line"
first_rows_ms="$(field first_rows_ms <"$work/open" | median)"
echo "desktop_adds_ms=$(( first_rows_ms - convert_ms ))"
echo "first_window_ms=$(field first_window_ms <"$work/window" | median)"
