"""What the Python benchmark scripts share: the build folder, a private data home, timing
one program run, and the table of medians and fastest rounds."""
import os
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD", os.path.join(TOP, "build"))


def environment(work):
    """The environment for every program: a data home in `work`, no development limits."""
    env = dict(os.environ, QUORVEL_HOME=os.path.join(work, "home"))
    for key in ("QUORVEL_MAX_MEMORY_MB", "QUORVEL_MAX_MINUTES", "QUORVEL_READ_DELAY_S"):
        env.pop(key, None)
    return env


def engines():
    """(label, program): this build's engine, and BEFORE when it names another one."""
    found = [("engine", os.path.join(BUILD, "quorvel-engine"))]
    if os.environ.get("BEFORE"):
        found.append(("before", os.environ["BEFORE"]))
    return found


def timed(command, env):
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed: {done.stderr.decode(errors='replace')[:300]}")
    return took


def measure(programs, rounds, env):
    """Runs every (label, command) once per round, in turn, and prints the table."""
    times = {label: [] for label, _ in programs}
    for _ in range(rounds):
        for label, command in programs:
            times[label].append(timed(command, env))
    width = max(len(label) for label, _ in programs) + 2
    print(f"{rounds} rounds, {len(os.sched_getaffinity(0))} threads, "
          f"load average {os.getloadavg()[0]:.1f}")
    print(f"{'':{width}} {'median':>8} {'fastest':>8}")
    for label, _ in programs:
        print(f"{label:{width}} {statistics.median(times[label]):7.3f}s "
              f"{min(times[label]):7.3f}s")
