#!/usr/bin/env bash
# Renders the real desktop program under a virtual X server and saves pictures of its
# pages, light and dark, in English and German, to look at before calling a change to
# the windows done.
#
#   scripts/screenshots.sh [BUILD_FOLDER]     (pictures in BUILD_FOLDER/screenshots)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
desktop="$build/quorvel-desktop"
out="$build/screenshots"
[ -x "$desktop" ] || { echo "screenshots: $desktop is missing; build first (make build)." >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing; run scripts/setup.sh." >&2; exit 1; }
mkdir -p "$out"
# A development build runs the engine of the same build; a packaged one finds its own.
export QUORVEL_CLI="${QUORVEL_CLI:-$build/quorvel-engine}"

# Every run gets settings and a cache of its own, so nothing of the person's own
# settings shows up in the pictures and nothing of the runs stays behind.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

shoot() { # name, language, appearance, desktop arguments...
  local name="$1" lang="$2" look="$3"
  shift 3
  rm -rf "$work/home" && mkdir -p "$work/home"
  XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
    QUORVEL_CACHE_DIR="$work/home/cache/quorvel" QUORVEL_RESULTS_DIR="$work/home/results" \
    QUORVEL_LANG="$lang" QUORVEL_APPEARANCE="$look" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1400x900x24" \
    "$desktop" --screenshot "$out/$name-$lang-$look.png" "$@" 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; echo "screenshots: $name ($lang, $look) failed" >&2; exit 1; }
  [ -s "$out/$name-$lang-$look.png" ] || { echo "screenshots: $name ($lang, $look) wrote no picture" >&2; exit 1; }
  echo "$out/$name-$lang-$look.png"
}

for lang in en de; do
  for look in light dark; do
    shoot start "$lang" "$look"
    shoot files "$lang" "$look" "$top/examples/payouts.csv"
    shoot files-search "$lang" "$look" --search "ORD-100" "$top/examples/payouts.csv"
    shoot settings "$lang" "$look" --page 5
  done
done

# The start page's review form: two files dropped with the match card shown, the more
# options open, and a form that cannot run yet. A generated pair that the engine detects
# without doubt, small enough to be ready before the picture is taken.
python3 "$top/bench/gen_pair.py" 300 "$work/pair" >/dev/null
for lang in en de; do
  for look in light dark; do
    shoot review-card "$lang" "$look" --form card "$work/pair/payouts.csv" "$work/pair/bank.csv"
    shoot review-more "$lang" "$look" --form more "$work/pair/payouts.csv" "$work/pair/bank.csv"
    shoot review-error "$lang" "$look" --form error "$work/pair/payouts.csv" "$work/pair/bank.csv"
  done
done
