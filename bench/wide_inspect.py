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
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD", os.path.join(TOP, "build"))
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
SHAPES = [(2000, 1000), (2000, 3), (1000, 3)]


def write_wide(path, columns, rows):
    with open(path, "w") as out:
        out.write(",".join(f"column {c}" for c in range(columns)) + "\n")
        for r in range(rows):
            out.write(",".join(str((r * c) % 97) for c in range(columns)) + "\n")


def timed(command, env):
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed: {done.stderr.decode(errors='replace')[:300]}")
    return took


def main():
    work = tempfile.mkdtemp(prefix="wide-inspect-")
    env = dict(os.environ, QUORVEL_HOME=os.path.join(work, "home"))
    for key in ("QUORVEL_MAX_MEMORY_MB", "QUORVEL_MAX_MINUTES", "QUORVEL_READ_DELAY_S"):
        env.pop(key, None)
    threads = str(len(os.sched_getaffinity(0)))
    engines = [("engine", os.path.join(BUILD, "quorvel-engine"))]
    if os.environ.get("BEFORE"):
        engines.append(("before", os.environ["BEFORE"]))
    programs = []
    for columns, rows in SHAPES:
        path = os.path.join(work, f"wide-{columns}x{rows}.csv")
        write_wide(path, columns, rows)
        shape = f"{columns}x{rows}"
        for label, engine in engines:
            programs.append((f"{label} inspect {shape}", [engine, "inspect", path]))
        programs.append((f"bare read {shape}",
                         [os.path.join(BUILD, "bench", "bench_bare_read"), path, threads]))
    times = {label: [] for label, _ in programs}
    for _ in range(ROUNDS):
        for label, command in programs:
            times[label].append(timed(command, env))
    print(f"{ROUNDS} rounds, {threads} threads, load average {os.getloadavg()[0]:.1f}")
    print(f"{'':28} {'median':>8} {'fastest':>8}")
    for label, _ in programs:
        print(f"{label:28} {statistics.median(times[label]):7.3f}s {min(times[label]):7.3f}s")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
