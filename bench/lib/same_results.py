"""Checks that combined extraction outputs hold the same results: the same objects, whatever
their order, spacing or member order, and numbers compared by value (12 and 12.0 are one value).

Usage: same_results.py EXPECTED.json OTHER.json...
Exit status 0 when every OTHER matches EXPECTED; otherwise 1, naming the first file that differs.
"""

import json
import sys


def by_filename(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    results = json.loads(text) if text.strip() else []
    table = {}
    for r in results:
        if r["filename"] in table:
            raise SystemExit(f"{path}: {r['filename']} appears twice")
        table[r["filename"]] = r
    return table


def main():
    expected = by_filename(sys.argv[1])
    if not expected:
        raise SystemExit(f"{sys.argv[1]}: no results to compare")
    ok = True
    for path in sys.argv[2:]:
        other = by_filename(path)
        if other.keys() != expected.keys():
            missing = sorted(expected.keys() - other.keys())[:3]
            extra = sorted(other.keys() - expected.keys())[:3]
            print(f"{path}: other files than {sys.argv[1]} (missing {missing}, extra {extra})")
            ok = False
            continue
        for name, result in expected.items():
            if other[name] != result:
                print(f"{path}: the result for {name} differs from {sys.argv[1]}:")
                print(json.dumps(result, sort_keys=True))
                print(json.dumps(other[name], sort_keys=True))
                ok = False
                break
    sys.exit(0 if ok else 1)


main()
