#!/usr/bin/env python3
"""Where the time and the memory of one `quorvel run` go: the run of bench/run.sh on a
generated pair, with --json, each phase timed from its progress events as they arrive
and the resident memory of the engine and of each of its read workers sampled every
50 ms. Engines take turns, so that a busy computer weighs on each alike.

    python3 bench/run_phases.py [ROWS] [ROUNDS]      (defaults: 1000000 rows, 1 round)

Per run it prints when each phase started and ended, the peak of the engine and its
workers together (and of the load alone, with each process's part of it), and that peak
per byte of input. BUILD names the build folder (default: build); BEFORE may name another
engine to run in turn. The pair comes from bench/out/ROWS (bench/run.sh generates it).
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD", os.path.join(TOP, "build"))


def resident_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as listed:
            return [int(child) for child in listed.read().split()]
    except OSError:
        return []


def one_run(engine, data, home):
    out = tempfile.mkdtemp(prefix="phases-")
    command = [engine, "run", os.path.join(data, "payouts.csv"), os.path.join(data, "bank.csv"),
               "--key", "Order ID=Referenz", "--key-normalize", "alnum_nozero",
               "--compare", "Net Payout=Betrag", "--compare-date", "Payout Date=Buchungstag:3d",
               "--decimal-right", "comma", "--dayfirst-right", "yes",
               "--left-label", "Marketplace", "--right-label", "Bank",
               "--out", os.path.join(out, "results"), "--json"]
    environment = dict(os.environ, QUORVEL_HOME=home)
    start = time.time()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True, env=environment)
    samples, done = [], threading.Event()

    def sample():
        while not done.is_set():
            samples.append((time.time() - start, resident_kb(process.pid),
                            [resident_kb(child) for child in children(process.pid)]))
            time.sleep(0.05)

    sampler = threading.Thread(target=sample)
    sampler.start()
    phases = []
    for line in process.stdout:
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("event") != "progress":
            continue
        name = event["phase"] + (" " + event["file"] if "file" in event else "")
        now = time.time() - start
        if phases and phases[-1][0] == name:
            phases[-1][2] = now
        else:
            phases.append([name, now, now])
    code = process.wait()
    total = time.time() - start
    done.set()
    sampler.join()
    subprocess.run(["rm", "-rf", out])
    return code, total, phases, samples


def peak(samples, until=None):
    kept = [s for s in samples if until is None or s[0] <= until]
    if not kept:
        return 0, 0.0
    best = max(kept, key=lambda s: s[1] + sum(s[2]))
    return (best[1] + sum(best[2])) // 1024, best[0]


def shares(samples, at):
    """The engine's and each worker's memory at the sample taken at `at`, as text."""
    for when, engine_kb, workers_kb in samples:
        if when == at:
            workers = " + ".join(f"{kb // 1024}" for kb in workers_kb) or "none"
            return f"engine {engine_kb // 1024} MB, workers {workers} MB"
    return ""


def main():
    rows = sys.argv[1] if len(sys.argv) > 1 else "1000000"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    data = os.path.join(TOP, "bench", "out", rows)
    if not os.path.isfile(os.path.join(data, "bank.csv")):
        sys.exit(f"run_phases.py: {data} holds no pair; bench/run.sh {rows} generates it.")
    engines = [("quorvel run", os.path.join(BUILD, "quorvel-engine"))]
    if os.environ.get("BEFORE"):
        engines.append(("before", os.environ["BEFORE"]))
    input_mb = sum(os.path.getsize(os.path.join(data, f)) for f in ("payouts.csv", "bank.csv"))
    input_mb /= 1048576
    with open("/proc/loadavg") as load:
        print(f"{rows} rows, {input_mb:.0f} MB of input, load {' '.join(load.read().split()[:3])}")
    home = tempfile.mkdtemp(prefix="phases-home-")
    try:
        for _ in range(rounds):
            for label, engine in engines:
                code, total, phases, samples = one_run(engine, data, home)
                loaded = max((end for name, _, end in phases if name.startswith("loading")),
                             default=0.0)
                whole, at = peak(samples)
                load_peak, load_at = peak(samples, loaded + 0.05)
                print(f"{label}: exit {code}, {total:.2f} s, loaded at {loaded:.2f} s; peak "
                      f"{whole} MB at {at:.2f} s ({whole / input_mb:.1f}x the input), during "
                      f"the load {load_peak} MB at {load_at:.2f} s "
                      f"({shares(samples, load_at)})")
                for name, begin, end in phases:
                    print(f"    {begin:6.2f} .. {end:6.2f}  {name}")
    finally:
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
