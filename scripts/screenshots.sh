#!/usr/bin/env bash
# Renders the real desktop program under a virtual X server and saves pictures of its
# pages, light and dark, in English and German, to look at before calling a change to
# the windows done.
#
#   scripts/screenshots.sh [BUILD_FOLDER]     (pictures in BUILD_FOLDER/screenshots)
set -euo pipefail
# Numbers are shown in the system locale's style, so each language is pictured with the
# locale a person using it would have.
locale_of() { case "$1" in de) echo de_DE.UTF-8 ;; fr) echo fr_FR.UTF-8 ;; *) echo en_US.UTF-8 ;; esac; }
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
desktop="$build/quorvel-desktop"
out="$build/screenshots"
[ -x "$desktop" ] || { echo "screenshots: $desktop is missing; build first (make build)." >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing; run scripts/setup.sh." >&2; exit 1; }
mkdir -p "$out"
# A development build runs the engine of the same build; a packaged one finds its own.
export QUORVEL_CLI="${QUORVEL_CLI:-$build/quorvel-engine}"

# Every run gets settings, a data home and a cache of its own, so nothing of the person's own
# settings shows up in the pictures and nothing of the runs stays behind.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

shoot() { # name, language, appearance, desktop arguments...
  local name="$1" lang="$2" look="$3"
  shift 3
  rm -rf "$work/home" && mkdir -p "$work/home"
  [ -z "${fixture:-}" ] || cp -a "$fixture/." "$work/home/"
  QUORVEL_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
    QUORVEL_CACHE_DIR="$work/home/cache/quorvel" QUORVEL_RESULTS_DIR="$work/home/results" \
    QUORVEL_LANG="$lang" LANG="$(locale_of "$lang")" QUORVEL_APPEARANCE="$look" QT_QPA_PLATFORM=xcb \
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

# The Reviews, Recipes and Settings pages and the run-all dialog need saved recipes,
# earlier reviews and a folder of files for a batch: the engine of this build makes them.
fixture="$work/fixture"
make_fixture() {
  local data="$fixture/data" results="$fixture/results" files="$work/files"
  mkdir -p "$data" "$results" "$files"
  python3 - "$files" <<'PY'
import sys, random
random.seed(7)
out = sys.argv[1]
rows = 40000
with open(f"{out}/left.csv", "w") as left, open(f"{out}/right.csv", "w") as right:
    left.write("Order ID,Customer,Gross\n")
    right.write("Reference,Payee,Amount\n")
    for i in range(rows):
        amount = f"{random.randint(100, 99999) / 100:.2f}"
        left.write(f"ORD-{i},Customer {i % 97},{amount}\n")
        if i % 50 == 0:
            continue
        paid = amount if i % 37 else f"{float(amount) + 1:.2f}"
        right.write(f"ORD-{i},Customer {i % 97},{paid}\n")
PY
  local engine="$build/quorvel-engine" n=0
  for name in "Stripe payouts vs bank" "Shopify vs ledger" "PayPal vs bank" "Marketplace fees"; do
    n=$((n + 1))
    QUORVEL_HOME="$data" "$engine" run "$files/left.csv" "$files/right.csv" --key "Order ID=Reference" \
      --compare "Gross=Amount" --left-label Shop --right-label Bank --save "$name" \
      --out "$results/review-$n" >/dev/null
    touch -d "-$(( (n - 1) * 4 )) days" "$results/review-$n/summary.json"
  done
  mkdir -p "$work/batch"
  for slug in stripe-payouts-vs-bank shopify-vs-ledger marketplace-fees; do
    mkdir -p "$work/batch/$slug" && cp "$files/left.csv" "$work/batch/$slug/"
    [ "$slug" = marketplace-fees ] || cp "$files/right.csv" "$work/batch/$slug/"
  done
}
make_fixture

for lang in en de fr; do
  for look in light dark; do
    shoot reviews "$lang" "$look" --page 1
    shoot recipes "$lang" "$look" --page 2
    shoot settings "$lang" "$look" --page 5
    rm -rf "$work/home" && mkdir -p "$work/home" && cp -a "$fixture/." "$work/home/"
    # The engine reads the small batch faster than the busy dialog takes to show, so each
    # read waits a little, and the picture during the run has the dialog in it.
    QUORVEL_READ_DELAY_S=0.3 QUORVEL_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
      XDG_CACHE_HOME="$work/home/cache" QUORVEL_CACHE_DIR="$work/home/cache/quorvel" \
      QUORVEL_RESULTS_DIR="$work/home/results" QUORVEL_LANG="$lang" LANG="$(locale_of "$lang")" QUORVEL_APPEARANCE="$look" \
      QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" "$build/desktop_runall_shots" \
      "$work/batch" "$out/runall-during-$lang-$look.png" "$out/runall-after-$lang-$look.png" \
      2>"$work/stderr" || { cat "$work/stderr" >&2; echo "screenshots: run-all ($lang, $look) failed" >&2; exit 1; }
    echo "$out/runall-during-$lang-$look.png"
    echo "$out/runall-after-$lang-$look.png"
  done
done
