"""Turns the figures that bench/run collected into its one table, then lists the raw figures.

Usage: report.py FIGURES [--smoke]
FIGURES holds "KEY VALUE" lines; a key given several times is one value per run, and the table
shows its median. Exit status 1 when a figure is missing (a row produced no number) or, outside
--smoke, when any goal is missed; --smoke judges no timing.
"""

import collections
import math
import statistics
import sys

path = sys.argv[1]
smoke = "--smoke" in sys.argv[2:]
figures = collections.defaultdict(list)
with open(path, encoding="utf-8") as f:
    for line in f:
        key, value = line.split()
        figures[key].append(float(value))

missing = []


def runs(key):
    if not figures.get(key):
        missing.append(key)
        return [math.nan]
    return figures[key]


def median(key):
    return statistics.median(runs(key))


def num(x, digits=1):
    return "n/a" if math.isnan(x) else f"{x:,.{digits}f}"


rows = []


def row(name, work, ours, reference, ratio, goal, passed):
    mark = "—" if passed is None else ("PASS" if passed else "FAIL")
    rows.append((name, work, ours, reference, ratio, goal, mark))


files = int(median("batch.files"))
latency = int(median("batch.latency_ms"))

# Batch, latency-bound: wall time against the ideal schedule and against the peers.
ideal = median("latency.ideal_ms")
wall = median("latency.pelko.wall_ms")
row("batch latency-bound", f"extract, {files} files, {latency} ms per request: wall",
    f"{num(wall, 0)} ms", f"ideal {num(ideal, 0)} ms", f"{wall / ideal:.3f}", "≤ 1.05",
    wall <= 1.05 * ideal)
for peer, label in (("sh", "curl peer"), ("py", "Python peer")):
    other = median(f"latency.{peer}.wall_ms")
    row("", "", "", f"{label} {num(other, 0)} ms", f"{wall / other:.3f}", "", None)

# Batch, CPU-bound: CPU per file against the peers, and the exact instruction count.
cpu = median("cpu.pelko.cpu_ms") / files
for peer, label, factor in (("sh", "curl peer", 20), ("py", "Python peer", 5)):
    other = median(f"cpu.{peer}.cpu_ms") / files
    row("batch CPU-bound" if peer == "sh" else "",
        f"extract, {files} files, no latency: CPU (user+sys) per file" if peer == "sh" else "",
        f"{num(cpu, 3)} ms" if peer == "sh" else "", f"{label} {num(other, 3)} ms",
        f"{other / cpu:.1f}× less", f"≥ {factor}× less", other >= factor * cpu)
if "callgrind.skipped" in figures:
    row("", "callgrind instructions per file", "skipped (sanitized build)", "", "", "", None)
else:
    instructions = median("callgrind.instructions") / files
    row("", "callgrind instructions per file", f"{num(instructions / 1e6, 2)} M", "", "", "",
        None)
for peer, label in (("pelko", "pelko"), ("sh", "curl peer"), ("py", "Python peer")):
    row("", f"wall, no latency ({label})", f"{num(median(f'cpu.{peer}.wall_ms'), 0)} ms", "", "",
        "", None)

# Memory: peak RSS against what the files in flight need.
large = int(median("memory.files"))
in_flight = min(large, 30)
limit = 1.2 * in_flight * 5 + 20
rss = median("memory.pelko.rss_kb") / 1024
row("memory", f"read -m, {large} files of 5 MB: peak RSS", f"{num(rss)} MB",
    f"1.2 × {in_flight} × 5 MB + 20 MB = {num(limit)} MB", f"{rss / limit:.3f}", "≤ 1.0",
    rss <= limit)

# Large files: memory bounded whatever the file size, and uploads at the speed of the network.
huge = int(median("huge.files"))
huge_mb = int(median("huge.mb"))
uploads = median("huge.curl.wall_ms")
for key, work in (("read", "read -m -f pdf"), ("extract", "extract -m -f json")):
    rss = median(f"huge.{key}.rss_kb") / 1024
    row("large files" if key == "read" else "", f"{work}, {huge} files of {huge_mb} MB: peak RSS",
        f"{num(rss)} MB", "64 MB", f"{rss / 64:.3f}", "≤ 1.0", rss <= 64)
    wall = median(f"huge.{key}.wall_ms")
    row("", f"{work}: wall", f"{num(wall, 0)} ms",
        f"{huge} parallel curl uploads {num(uploads, 0)} ms", f"{wall / uploads:.3f}", "≤ 1.1",
        wall <= 1.1 * uploads)

# Slow link: uploads at the speed of a shared uplink, whatever their length.
slow_files = int(median("slow.files"))
limit = median("slow.limit_ms")
wall = median("slow.pelko.wall_ms")
row("slow link",
    f"extract, {slow_files} files of {int(median('slow.mb'))} MB over a "
    f"{int(median('slow.rate_mb'))} MB/s shared uplink: wall", f"{num(wall, 0)} ms",
    f"limit {num(limit, 0)} ms", f"{wall / limit:.3f}", "≤ 1.05", wall <= 1.05 * limit)
curl_wall = median("slow.curl.wall_ms")
row("", "", "", f"{slow_files} parallel curl -T {num(curl_wall, 0)} ms",
    f"{wall / curl_wall:.3f}", "", None)

# Start-up.
version = median("startup.version_ms")
row("start-up", "pelko --version", f"{num(version, 2)} ms", "2 ms", f"{version / 2:.3f}",
    "≤ 1.0", version <= 2)
listing = median("startup.list_ms")
pair = median("startup.curl_pair_ms")
row("", "pelko list documents (loopback)", f"{num(listing, 2)} ms",
    f"two curl processes {num(pair, 2)} ms", f"{listing / pair:.3f}", "≤ 1.0", listing <= pair)

# File selection.
globbed = median("glob.pelko_ms")
found = median("glob.find_ms")
row("file selection", f"Glob(\"**/*.pdf\") over {int(median('glob.files')):,} files",
    f"{num(globbed, 1)} ms", f"find -iname {num(found, 1)} ms", f"{globbed / found:.3f}",
    "≤ 1.0", globbed <= found)

# Requests, every pelko batch run counted.
tokens = runs("requests.token_requests")
connections = runs("requests.service_connections")
row("requests", f"token requests per {files}-file run (all runs)",
    "/".join(str(int(t)) for t in tokens), "1", "", "= 1", all(t == 1 for t in tokens))
row("", f"TCP connections per {files}-file run (all runs)",
    "/".join(str(int(c)) for c in connections), "30", "", "≤ 30",
    all(c <= 30 for c in connections))

# Shared account: several runs waiting for slots on one account against one run of all the files.
shared_runs = int(median("shared.runs"))
shared_files = int(median("shared.files"))
single = median("shared.single.wall_ms")
together = median("shared.wall_ms")
row("shared account", f"{shared_runs} runs of {shared_files} files with --wait-for-slots, "
    f"{latency} ms per request: wall until the last ends", f"{num(together, 0)} ms",
    f"one run of {shared_runs * shared_files} files {num(single, 0)} ms",
    f"{together / single:.3f}", "≤ 1.15", together <= 1.15 * single)
failed = runs("shared.failed_runs")
row("", "runs that failed (all runs)", "/".join(str(int(f)) for f in failed), "0", "", "= 0",
    all(f == 0 for f in failed))
held = runs("shared.held_max")
row("", "documents held at most (all runs)", "/".join(str(int(h)) for h in held), "30", "",
    "≤ 30", all(h <= 30 for h in held))
shares = " / ".join(f"{num(median(f'shared.share.{i}'), 1)} %" for i in range(1, shared_runs + 1))
row("", "each run's share of the documents held while all ran", shares, "", "", "", None)
row("", "Jain's fairness index of those shares", num(median("shared.fairness"), 3), "", "", "",
    None)

header = ("Row", "Work", "pelko", "Limit or peer", "Ratio", "Goal", "Mark")
print("| " + " | ".join(header) + " |")
print("|" + "|".join("---" for _ in header) + "|")
for r in rows:
    if smoke and r[6] != "—":
        r = r[:6] + ("not judged",)
    print("| " + " | ".join(r) + " |")

print("\nRaw figures (one value per run):")
for key in sorted(figures):
    print(f"  {key:32} " + " ".join(f"{v:g}" for v in figures[key]))

if missing:
    print(f"\nno figure for: {', '.join(sorted(set(missing)))}", file=sys.stderr)
    sys.exit(1)
if not smoke and any(r[6] == "FAIL" for r in rows):
    sys.exit(1)
