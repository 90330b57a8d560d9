#!/usr/bin/env bash
# The desktop's start-up figures on a generated file of 1,000,000 rows and 10 columns, in
# one run against the engine's conversion of the same file alone:
#   convert alone          quorvel-engine convert FILE OUT, launch to exit
#   first rows             quorvel-desktop's start to the first painted rows of FILE
#                          (the desktop's own share is first rows - convert alone)
#   reopen                 the same unchanged file opened again: its copy is reused
#   cold start             start to the first painted window, no file
#   sorts and peak memory  with the file open, sorted by a text and by an amount column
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
for program in "$engine" "$bench"; do
  [ -x "$program" ] || { echo "desktop_open: $program is missing; build first." >&2; exit 2; }
done
out="$top/bench/out/desktop-$rows"
file="$out/ten_columns.csv"
if [ ! -f "$file" ]; then
  echo "generating $rows rows into $file"
  mkdir -p "$out"
  python3 - "$rows" "$file" <<'PY'
import random, sys
rows, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(7)
names = ["Müller GmbH", "Dupont SARL", "Smith & Co", "Nordlicht AG", "García y Hijos", "O'Brien Ltd"]
with open(path, "w", encoding="utf-8", newline="") as f:
    f.write("Order ID,Date,Customer,Amount,Fee,Net,Currency,Country,Status,Note\n")
    for i in range(rows):
        gross = rng.randint(100, 500000) / 100
        fee = round(gross * 0.03, 2)
        f.write(f"ORD-{i:07d},2026-{1 + i % 12:02d}-{1 + i % 28:02d},{rng.choice(names)},{gross:.2f},"
                f"{fee:.2f},{gross - fee:.2f},EUR,{rng.choice(['DE', 'FR', 'AT', 'BE'])},"
                f"{rng.choice(['paid', 'refunded', 'adjusted'])},batch {i % 977}\n")
PY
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
