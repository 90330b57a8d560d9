#!/usr/bin/env bash
# Pictures of a results window on the example pair, light and dark, English and German:
# the review, every pile, a search, and the compare panel on the pair that differs. The
# program's own screenshot mode takes all but the last, which needs a chosen row.
#
#   desktop/tests/results/screenshots.sh [BUILD_FOLDER]   (pictures in BUILD/results-shots)
set -euo pipefail
# Numbers are shown in the system locale's style, so each language is pictured with the
# locale a person using it would have.
locale_of() { case "$1" in de) echo de_DE.UTF-8 ;; fr) echo fr_FR.UTF-8 ;; *) echo en_US.UTF-8 ;; esac; }
top="$(cd "$(dirname "$0")/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
out="$build/results-shots"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for lang in en de; do
  QUORVEL_HOME="$work/home" "$build/quorvel-engine" run "$top/examples/payouts.csv" \
    "$top/examples/bank.csv" --key "Order ID=Referenz" --compare "Net Payout=Betrag:0.01" \
    --compare-date "Payout Date=Buchungstag:2d" --decimal-right comma --dayfirst-right yes \
    --left-label Marketplace --right-label Bank --format parquet --lang "$lang" \
    --out "$work/results-$lang" >/dev/null
done

shoot() { # name, language, appearance, program and arguments...
  local name="$1" lang="$2" look="$3"
  shift 3
  rm -rf "$work/cfg" && mkdir -p "$work/cfg"
  XDG_CONFIG_HOME="$work/cfg/config" XDG_CACHE_HOME="$work/cfg/cache" \
    QUORVEL_CACHE_DIR="$work/cfg/cache/quorvel" QUORVEL_LANG="$lang" LANG="$(locale_of "$lang")" QUORVEL_APPEARANCE="$look" \
    QUORVEL_HIDE_TIMESTAMPS=1 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1400x900x24" "$@" 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; echo "screenshots: $name ($lang, $look) failed" >&2; exit 1; }
  echo "$out/$name-$lang-$look.png"
}

for lang in en de; do
  for look in light dark; do
    results="$work/results-$lang"
    for tab in 0 1 2 3; do
      shoot "pile$tab" "$lang" "$look" "$build/quorvel-desktop" --results "$results" \
        --tab "$tab" --screenshot "$out/pile$tab-$lang-$look.png"
    done
    shoot search "$lang" "$look" "$build/quorvel-desktop" --results "$results" --tab 3 \
      --search "ORD-100" --screenshot "$out/search-$lang-$look.png"
    shoot compare "$lang" "$look" "$build/desktop/results_compare_shot" "$results" \
      "$out/compare-$lang-$look.png" 0 0
  done
done
