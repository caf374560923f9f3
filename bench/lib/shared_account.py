"""Starts several pelko runs together on one emulator account and watches how they share its
document slots.

Usage: shared_account.py CONTROL_URL DIR... -- PELKO [ARG...]
Each DIR is one run's working directory; the run is PELKO ARG... started there, all of them at
the same moment. Every document a run uploads must have a size of its own (DIR's files are padded
so), which is how the account's documents are told apart: while the runs go on, the emulator's
state is read every 50 ms and its documents counted per run.

Prints "KEY VALUE" figures on standard output:
  shared.wall_ms            from the start until the last run ended
  shared.failed_runs        runs that did not exit with status 0
  shared.share.N            run N's mean share of the documents held, in %, while all ran
  shared.fairness           Jain's index of those shares (1: equal shares, 1/runs: one run took all)
and on standard error each run's share, second by second, and its end.
"""

import json
import os
import subprocess
import sys
import time
import urllib.request


def held_by_size(control):
    with urllib.request.urlopen(control + "/state", timeout=10) as answer:
        state = json.load(answer)
    counts = {}
    for doc in state["documents"]:
        counts[doc["size"]] = counts.get(doc["size"], 0) + 1
    return counts


def main():
    args = sys.argv[1:]
    split = args.index("--")
    control, dirs, command = args[0], args[1:split], args[split + 1:]
    sizes = []
    for d in dirs:
        found = {os.path.getsize(os.path.join(d, f)) for f in os.listdir(d) if f.endswith(".txt")}
        if len(found) != 1:
            raise SystemExit(f"shared_account.py: the inputs of {d} differ in size")
        sizes.append(found.pop())
    if len(set(sizes)) != len(sizes):
        raise SystemExit("shared_account.py: two runs upload files of the same size")

    start = time.perf_counter()
    runs = [subprocess.Popen(command, cwd=d, stdout=subprocess.DEVNULL) for d in dirs]
    ended = [None] * len(runs)
    samples = []  # (seconds since start, documents held per run)
    while None in ended:
        counts = held_by_size(control)
        samples.append((time.perf_counter() - start, [counts.get(s, 0) for s in sizes]))
        for i, run in enumerate(runs):
            if ended[i] is None and run.poll() is not None:
                ended[i] = time.perf_counter() - start
        time.sleep(0.05)
    wall = max(ended)
    failed = sum(1 for run in runs if run.returncode != 0)

    # Shares while every run still ran, so that a run's end does not count as unfairness.
    together = [held for t, held in samples if t < min(ended)]
    totals = [sum(held[i] for held in together) for i in range(len(runs))]
    whole = sum(totals) or 1
    shares = [100 * t / whole for t in totals]
    fairness = sum(shares) ** 2 / (len(shares) * sum(s * s for s in shares)) if whole else 0

    print(f"shared.wall_ms {wall * 1000:.0f}")
    print(f"shared.failed_runs {failed}")
    for i, share in enumerate(shares):
        print(f"shared.share.{i + 1} {share:.1f}")
    print(f"shared.fairness {fairness:.3f}")

    print("shares of the documents held, per second (run 1..%d: mean held, %% of held):"
          % len(runs), file=sys.stderr)
    second = 0
    while second < wall:
        window = [held for t, held in samples if second <= t < second + 1]
        if window:
            means = [sum(h[i] for h in window) / len(window) for i in range(len(runs))]
            total = sum(means) or 1
            cells = "  ".join(f"{m:4.1f} ({100 * m / total:3.0f}%)" for m in means)
            print(f"  {second:3d}-{second + 1:<3d} s  {cells}  held {sum(means):4.1f}",
                  file=sys.stderr)
        second += 1
    print("  runs ended at " + ", ".join(f"{e:.2f} s" for e in ended), file=sys.stderr)


main()
