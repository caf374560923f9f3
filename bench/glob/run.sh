#!/bin/sh
# Times Glob("**/*.pdf") against `find . -iname '*.pdf'` over a generated tree of 100,000 files
# in 1,111 directories (half of the files end in .pdf or .PDF), after checking that both
# find the same files. Usage: bench/glob/run.sh BUILD_DIR (with glob_bench built there).
set -eu
build=$(cd "$1" && pwd)
tree="$build/glob-tree"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
exts = [".pdf", ".txt", ".PDF", ".docx"]
n = 0
for a in range(10):
    for b in range(10):
        for c in range(10):
            d = os.path.join(root, f"a{a}", f"b{b}", f"c{c}")
            os.makedirs(d)
            for f in range(100):
                open(os.path.join(d, f"file{f}{exts[f % 4]}"), "w").close()
                n += 1
open(os.path.join(root, ".complete"), "w").close()
print(f"generated {n} files", file=sys.stderr)
PY
fi
cd "$tree"
"$build/bench/glob/glob_bench" '**/*.pdf' | sort > "$build/glob-bench-ours.txt"
find . -iname '*.pdf' | sed 's|^\./||' | sort > "$build/glob-bench-find.txt"
cmp "$build/glob-bench-ours.txt" "$build/glob-bench-find.txt"
echo "both find $(wc -l < "$build/glob-bench-ours.txt") files"
hyperfine --warmup 3 --runs "${RUNS:-30}" --export-json "$build/glob-bench.json" \
  "$build/bench/glob/glob_bench '**/*.pdf'" "find . -iname '*.pdf'"
python3 - "$build/glob-bench.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"median {r['median'] * 1000:7.1f} ms  {r['command']}")
PY
