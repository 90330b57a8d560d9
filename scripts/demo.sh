#!/usr/bin/env bash
# The demo: what a person would do first with the two example files.
set -euo pipefail
engine="$1"
top="$(cd "$(dirname "$0")/.." && pwd)"
export QUORVEL_HOME="${QUORVEL_HOME:-$top/build/demo-home}"
for f in "$top"/examples/payouts.csv "$top"/examples/bank.csv; do
  "$engine" inspect "$f"
  echo
done
