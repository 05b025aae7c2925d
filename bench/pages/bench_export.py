#!/usr/bin/env python3
"""Export benchmark: the first 100 pages of the longest corpus sample as PNG at 150 dpi through the
road of Pages to Images (pdfprobe export-images) against pdftoppm -png -r 150 -f 1 -l 100 and
against the engine's own render command on the same pages (pdfprobe render --pages 1-100, its
default jobs).

Run as: python3 bench_export.py BUILD_DIR [CORPUS_SAMPLES] [RUNS] [PAGES] [DPI]
Reports the median time of each (interleaved runs), the time ratios (goals: at most 1.0 against
pdftoppm, at most 1.2 against pdfprobe render) and the total size ratio.
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "shared", "corpus", "samples")
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
PAGES = int(sys.argv[4]) if len(sys.argv) > 4 else 100
DPI = sys.argv[5] if len(sys.argv) > 5 else "150"
PROBE = os.path.join(BUILD, "bin", "pdfprobe")


def pages_of(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return int(next((l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")), "0"))


def folder_size(folder):
    return sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))


def main():
    files = sorted(glob.glob(os.path.join(SAMPLES, "**", "*.pdf"), recursive=True))
    longest = max(files, key=pages_of)
    last = min(PAGES, pages_of(longest))
    times = {"ours": [], "pdftoppm": [], "render": []}
    with tempfile.TemporaryDirectory() as work:
        dirs = {name: os.path.join(work, name) for name in times}
        commands = {
            "ours": [PROBE, "export-images", longest, dirs["ours"], "--format", "png", "--dpi", DPI,
                     "--pages", "1-%d" % last],
            "pdftoppm": ["pdftoppm", "-png", "-r", DPI, "-f", "1", "-l", str(last), longest,
                         os.path.join(dirs["pdftoppm"], "p")],
            "render": [PROBE, "render", longest, "--dpi", DPI, "--pages", "1-%d" % last, "--out", dirs["render"]],
        }
        for _ in range(RUNS):
            for name, command in commands.items():
                shutil.rmtree(dirs[name], ignore_errors=True)
                os.makedirs(dirs[name])
                start = time.perf_counter()
                subprocess.run(command, capture_output=True)
                times[name].append(time.perf_counter() - start)
        median = {name: statistics.median(t) for name, t in times.items()}
        print("%s, pages 1-%d at %s dpi: ours %d files, pdftoppm %d, pdfprobe render %d" % (
            os.path.basename(longest), last, DPI, len(os.listdir(dirs["ours"])), len(os.listdir(dirs["pdftoppm"])),
            len(os.listdir(dirs["render"]))))
        print("time: ours %.2f s, pdftoppm %.2f s, ratio %.2f (goal <= 1.0)" % (
            median["ours"], median["pdftoppm"], median["ours"] / median["pdftoppm"]))
        print("time: ours %.2f s, pdfprobe render %.2f s, ratio %.2f (goal <= 1.2)" % (
            median["ours"], median["render"], median["ours"] / median["render"]))
        print("size: ours %d, pdftoppm %d, ratio %.2f" % (folder_size(dirs["ours"]), folder_size(dirs["pdftoppm"]),
              folder_size(dirs["ours"]) / folder_size(dirs["pdftoppm"])))

if __name__ == "__main__":
    main()
