#!/usr/bin/python3
"""Pages we draw (nearly) blank where a reference renderer draws content.

Run by hand after the corpus render comparison has filled its folder (it keeps the reference
renders and ours side by side):

    /usr/bin/python3 tests/engine/render/corpus_render.py build/bin/pdfprobe CORPUS TOOLS WORK --dpi 50
    /usr/bin/python3 bench/render/blank_pages.py WORK/dpi50 [--ours ours]

A page's ink is the share of its pixels that differ by more than 48 grey levels from the
page's most common grey. A page is listed when our ink is below 0.2% while mutool's or
pdftoppm's is above 1%, or when we drew no page where a reference did. The last line is
"RESULT pages=N blank=B".
"""
import argparse
import os
import sys

import numpy as np
from PIL import Image


def ink(path):
    a = np.asarray(Image.open(path).convert("L"), dtype=np.int16)
    values, counts = np.unique(a, return_counts=True)
    background = values[np.argmax(counts)]
    return float(np.mean(np.abs(a - background) > 48))


def index(folder):
    out = {}
    if os.path.isdir(folder):
        for n in os.listdir(folder):
            base, ext = os.path.splitext(n)
            if ext.lower() == ".png":
                out[base] = os.path.join(folder, n)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("work")
    ap.add_argument("--ours", default="ours")
    ap.add_argument("--ours-max", type=float, default=0.002)
    ap.add_argument("--ref-min", type=float, default=0.01)
    a = ap.parse_args()
    refs = [index(os.path.join(a.work, "mutool")), index(os.path.join(a.work, "poppler"))]
    ours = index(os.path.join(a.work, a.ours))
    names = sorted(set(refs[0]) | set(refs[1]))
    blank = 0
    for name in names:
        ref_ink = max(ink(r[name]) for r in refs if name in r)
        if ref_ink <= a.ref_min:
            continue
        if name not in ours:
            print(f"NOPAGE {name} reference ink {100 * ref_ink:.2f}%")
            blank += 1
            continue
        our_ink = ink(ours[name])
        if our_ink < a.ours_max:
            print(f"BLANK {name} ours {100 * our_ink:.3f}% reference {100 * ref_ink:.2f}%")
            blank += 1
    print(f"RESULT pages={len(names)} blank={blank}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
