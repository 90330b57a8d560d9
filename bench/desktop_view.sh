#!/usr/bin/env bash
# The desktop's data view over a cleaned copy of a generated 10-column file: opening it,
# sorting by a text and by an amount column, a search that finds 1 % of the rows, each
# until the view has painted its first page; jumps to rows anywhere (the page read alone,
# and with the scroll and paint); the peak memory with the file open and sorted. Beside
# each figure, DuckDB alone on the same settings building the plain numbered table that
# copies every cell (row_number() OVER (...), *), which the view avoids for Parquet.
#
#   bench/desktop_view.sh [ROWS]      (default: 1000000 rows)
#
# The CSV is generated once by bench/desktop_view_gen.py into bench/out/ (git-ignored)
# and made into a cleaned copy with `quorvel-engine convert`, as the desktop does.
# BUILD names the build folder (default: build).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$top/build}"
rows="${1:-1000000}"
for program in "$build/quorvel-engine" "$build/bench/bench_desktop_view"; do
  [ -x "$program" ] || { echo "desktop_view.sh: $program is missing; build first." >&2; exit 2; }
done
out="$top/bench/out/desktop_view/$rows"
mkdir -p "$out"
if [ ! -f "$out/bookings.csv" ]; then
  echo "generating $rows rows into $out"
  python3 "$top/bench/desktop_view_gen.py" "$rows" "$out/bookings.csv"
fi
if [ ! -f "$out/bookings.parquet" ]; then
  "$build/quorvel-engine" convert "$out/bookings.csv" "$out/bookings.parquet" >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QUORVEL_HOME="$work/home"
args=("$out/bookings.parquet" Customer Amount disputed)
"$build/bench/bench_desktop_view" "${args[@]}" 2>/dev/null >"$work/view"
"$build/bench/bench_desktop_view" --bare "${args[@]}" 2>/dev/null >"$work/bare"

echo "$rows rows, 10 columns; $(nproc) logical processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work/view" "$work/bare" <<'PY'
import sys

def figures(path):
    return dict((line.split()[0], float(line.split()[1])) for line in open(path) if line.strip())

view, bare = figures(sys.argv[1]), figures(sys.argv[2])
rows = [
    ("open, first page painted", "open_s", "s", "under 0.5 s"),
    ("sort by a text column", "sort_text_s", "s", "under 1 s"),
    ("sort by an amount column", "sort_amount_s", "s", "under 1 s"),
    ("search finding %d rows" % view["search_rows"], "search_s", "s", "under 1 s"),
    ("page read, median of 200 jumps", "page_fetch_median_s", "ms", "under 50 ms"),
    ("page read, slowest of 200 jumps", "page_fetch_max_s", "ms", "under 50 ms"),
    ("jump with scroll and paint, median", "scroll_paint_median_s", "ms", ""),
    ("jump with scroll and paint, slowest", "scroll_paint_max_s", "ms", ""),
    ("peak memory, open and sorted", "peak_mb", "MB", "under 300 MB"),
]
print("%-38s %12s %12s   %s" % ("", "view", "full copy", "target"))
for label, key, unit, target in rows:
    def shown(table):
        if key not in table:
            return "-"
        value = table[key] * (1000 if unit == "ms" else 1)
        return ("%.0f %s" if unit != "s" else "%.2f %s") % (value, unit)
    print("%-38s %12s %12s   %s" % (label, shown(view), shown(bare), target))
PY
