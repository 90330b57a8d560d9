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
import shutil
import sys
import tempfile

from bench_common import BUILD, engines, environment, measure

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 15

LEFT = ("Order ID,Net Payout,Payout Date\n" +
        "".join(f"A{i},{i}0.00,2024-01-0{i}\n" for i in range(1, 7)))
RIGHT = ("Referenz;Betrag;Buchungstag\n" +
         "".join(f"A{i};{i}0,{5 if i == 3 else 0}0;2024-01-0{i}\n" for i in range(1, 7)))
SMALL = "Ref;Amount;Date\nA1;1,50;2024-01-01\nA2;2,00;2024-01-02\nA3;3,25;2024-01-03\n"

def main():
    work = tempfile.mkdtemp(prefix="small-runs-")
    paths = {}
    for name, text in (("payouts.csv", LEFT), ("bank.csv", RIGHT), ("small.csv", SMALL)):
        paths[name] = os.path.join(work, name)
        with open(paths[name], "w") as out:
            out.write(text)
    env = environment(work)
    threads = str(len(os.sched_getaffinity(0)))
    programs = []
    for label, engine in engines():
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
    measure(programs, ROUNDS, env)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
