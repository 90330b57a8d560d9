#!/usr/bin/env python3
"""Times what a person waits for on small inputs, against bare programs, in one run.

Each round runs, one after another: the engine's `inspect` of a three-row file, the
bare DuckDB read of it (bench_bare_read), the engine's `run` of a six-row pair, and the
bare DuckDB reconciliation of it (bench_bare_run). Rounds repeat so that a busy
computer shows in every program alike; the median and the fastest round are printed.

    python3 bench/small_runs.py [ROUNDS]          (default 15)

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
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 15

LEFT = ("Order ID,Net Payout,Payout Date\n" +
        "".join(f"A{i},{i}0.00,2024-01-0{i}\n" for i in range(1, 7)))
RIGHT = ("Referenz;Betrag;Buchungstag\n" +
         "".join(f"A{i};{i}0,{5 if i == 3 else 0}0;2024-01-0{i}\n" for i in range(1, 7)))
SMALL = "Ref;Amount;Date\nA1;1,50;2024-01-01\nA2;2,00;2024-01-02\nA3;3,25;2024-01-03\n"


def timed(command, env):
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed: {done.stderr.decode(errors='replace')[:300]}")
    return took


def main():
    work = tempfile.mkdtemp(prefix="small-runs-")
    paths = {}
    for name, text in (("payouts.csv", LEFT), ("bank.csv", RIGHT), ("small.csv", SMALL)):
        paths[name] = os.path.join(work, name)
        with open(paths[name], "w") as out:
            out.write(text)
    env = dict(os.environ, QUORVEL_HOME=os.path.join(work, "home"))
    for key in ("QUORVEL_MAX_MEMORY_MB", "QUORVEL_MAX_MINUTES", "QUORVEL_READ_DELAY_S"):
        env.pop(key, None)
    threads = str(len(os.sched_getaffinity(0)))
    engines = [("engine", os.path.join(BUILD, "quorvel-engine"))]
    if os.environ.get("BEFORE"):
        engines.append(("before", os.environ["BEFORE"]))
    programs = []
    for label, engine in engines:
        programs.append((f"{label} inspect", [engine, "inspect", paths["small.csv"]]))
        programs.append((f"{label} run", [
            engine, "run", paths["payouts.csv"], paths["bank.csv"],
            "--key", "Order ID=Referenz", "--compare", "Net Payout=Betrag",
            "--compare-date", "Payout Date=Buchungstag:2d", "--decimal-right", "comma",
            "--out", os.path.join(work, label + "-out")]))
    programs.append(("bare read", [os.path.join(BUILD, "bench", "bench_bare_read"),
                                   paths["small.csv"], threads]))
    programs.append(("bare run", [os.path.join(BUILD, "bench", "bench_bare_run"),
                                  paths["payouts.csv"], paths["bank.csv"],
                                  os.path.join(work, "bare-out"), threads]))
    times = {label: [] for label, _ in programs}
    for _ in range(ROUNDS):
        for label, command in programs:
            times[label].append(timed(command, env))
    print(f"{ROUNDS} rounds, {threads} threads, load average {os.getloadavg()[0]:.1f}")
    print(f"{'':18} {'median':>8} {'fastest':>8}")
    for label, _ in programs:
        print(f"{label:18} {statistics.median(times[label]):7.3f}s {min(times[label]):7.3f}s")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
