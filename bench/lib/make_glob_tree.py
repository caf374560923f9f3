"""Makes the file-selection tree: 10^LEVELS directories (a0/b0/c0 ... for three levels), each
with 100 empty files, a quarter each ending in .pdf, .txt, .PDF and .docx. Writes .complete at
the end, so a tree cut short by an interrupt is never taken for a finished one.

Usage: make_glob_tree.py DIR LEVELS
"""

import itertools
import os
import sys

root, levels = sys.argv[1], int(sys.argv[2])
exts = [".pdf", ".txt", ".PDF", ".docx"]
for digits in itertools.product(range(10), repeat=levels):
    d = os.path.join(root, *(f"{'abcdefgh'[i]}{n}" for i, n in enumerate(digits)))
    os.makedirs(d)
    for f in range(100):
        open(os.path.join(d, f"file{f}{exts[f % 4]}"), "w").close()
open(os.path.join(root, ".complete"), "w").close()
