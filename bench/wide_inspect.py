#!/usr/bin/env python3
"""Times `inspect` of wide files against DuckDB's bare read of them, in one run.

Files of 2,000 columns (1,000 rows, and 3 rows) and of 1,000 columns × 3 rows are
generated into a private folder; each round runs the engine's `inspect` and the bare
read (bench_bare_read) of every file. Prints the median and the fastest round.

    python3 bench/wide_inspect.py [ROUNDS]          (default 5)

BUILD names the build folder (default: build). BEFORE may name another engine program
(an older build) to time beside this one.
"""
import os
import shutil
import sys
import tempfile

from bench_common import BUILD, engines, environment, measure

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
SHAPES = [(2000, 1000), (2000, 3), (1000, 3)]


def write_wide(path, columns, rows):
    with open(path, "w") as out:
        out.write(",".join(f"column {c}" for c in range(columns)) + "\n")
        for r in range(rows):
            out.write(",".join(str((r * c) % 97) for c in range(columns)) + "\n")




def main():
    work = tempfile.mkdtemp(prefix="wide-inspect-")
    env = environment(work)
    threads = str(len(os.sched_getaffinity(0)))
    programs = []
    for columns, rows in SHAPES:
        path = os.path.join(work, f"wide-{columns}x{rows}.csv")
        write_wide(path, columns, rows)
        shape = f"{columns}x{rows}"
        for label, engine in engines():
            programs.append((f"{label} inspect {shape}", [engine, "inspect", path]))
        programs.append((f"bare read {shape}",
                         [os.path.join(BUILD, "bench", "bench_bare_read"), path, threads]))
    measure(programs, ROUNDS, env)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
