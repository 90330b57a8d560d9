#!/usr/bin/env bash
# The demo: what a person would do first with the two example files. It shows how each
# file is read, then reconciles the marketplace's payouts against the bank export and
# says where the results are.
#
#   scripts/demo.sh ENGINE [OUT_FOLDER]     (default results folder: build/demo-out)
set -euo pipefail
engine="$1"
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${2:-$top/build/demo-out}"
export QUORVEL_HOME="${QUORVEL_HOME:-$top/build/demo-home}"
payouts="$top/examples/payouts.csv"
bank="$top/examples/bank.csv"
for f in "$payouts" "$bank"; do
  "$engine" inspect "$f"
  echo
done

# The bank writes "ord 1001" where the marketplace writes "ORD-1001" (the default key
# rule compares letters and digits only), amounts with a decimal comma and dates day
# first, and books a payout up to two days after the marketplace paid it.
"$engine" run "$payouts" "$bank" \
  --key "Order ID=Referenz" \
  --compare "Net Payout=Betrag:0.01" \
  --compare-date "Payout Date=Buchungstag:2d" \
  --decimal-right comma --dayfirst-right yes \
  --left-label Marketplace --right-label Bank \
  --out "$out"

echo
echo "The results are in $out: open report.html in a browser, or the pile files"
echo "(matched, different, left_only, right_only) in a spreadsheet."
