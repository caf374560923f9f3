"""Runs one command and prints "WALL_MS CPU_MS MAXRSS_KB": wall time, user+sys CPU time of the
command and of every descendant it waited for, and the largest resident set of any of them.
Figures come from wait4's rusage (microseconds), finer than /usr/bin/time's hundredths.

Usage: measure.py [--stdout FILE] [--cwd DIR] -- COMMAND [ARG...]
The command's standard output goes to FILE (default: this program's standard error, so it never
mixes with the figures). When the command fails, nothing is printed and its status is returned.
"""

import os
import subprocess
import sys
import time


def main():
    args = sys.argv[1:]
    stdout_path = None
    cwd = None
    while args and args[0] != "--":
        flag, value, args = args[0], args[1], args[2:]
        if flag == "--stdout":
            stdout_path = value
        elif flag == "--cwd":
            cwd = value
        else:
            raise SystemExit(f"measure.py: unknown flag {flag}")
    command = args[1:]
    stdout = open(stdout_path, "wb") if stdout_path else sys.stderr
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=stdout, cwd=cwd)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        print(f"measure.py: {command[0]} exited with {code}", file=sys.stderr)
        sys.exit(code if code > 0 else 128 - code)
    cpu = usage.ru_utime + usage.ru_stime
    print(f"{wall * 1000:.3f} {cpu * 1000:.3f} {usage.ru_maxrss}")


main()
