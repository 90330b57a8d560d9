# What the benchmark scripts share; sourced after `set -euo pipefail` with `top`, `rows`
# and `threads` set.
#
#   bench_setup NAME PROGRAM...   checks that the build holds each PROGRAM (and GNU time),
#                                 generates the pair of $rows rows once into bench/out/,
#                                 and sets `build`, `out`, `cores` and a private `work`
#                                 folder that holds the data home and goes at exit.
bench_setup() {
  local name="$1"
  shift
  bench_require "$name" "$@"
  [ -x /usr/bin/time ] || { echo "$name: /usr/bin/time is missing (Debian package 'time')." >&2; exit 2; }
  out="$top/bench/out/$rows"
  if [ ! -f "$out/bank.csv" ]; then
    echo "generating $rows rows into $out"
    python3 "$top/bench/gen_pair.py" "$rows" "$out"
  fi
  # The same cores for every program measured.
  cores="0-$((threads - 1))"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  export QUORVEL_HOME="$work/home"
  unset QUORVEL_MAX_MEMORY_MB QUORVEL_MAX_MINUTES QUORVEL_MAX_MEMORY_FLOOR_MB QUORVEL_READ_DELAY_S
}

# bench_require NAME PROGRAM...   stops with a sentence when the build lacks a PROGRAM.
bench_require() {
  local name="$1" program
  shift
  for program in "$@"; do
    [ -x "$program" ] || { echo "$name: $program is missing; build first." >&2; exit 2; }
  done
}
