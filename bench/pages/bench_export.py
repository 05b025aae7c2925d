#!/usr/bin/env python3
"""Export benchmark: the first 100 pages of the longest corpus sample as PNG at 150 dpi through the
road of Pages to Images (pdfprobe export-images) against pdftoppm -png -r 150 -f 1 -l 100.

Run as: python3 bench_export.py BUILD_DIR [CORPUS_SAMPLES] [RUNS] [PAGES]
Reports the best time of each (interleaved runs), the time ratio (goal at most 1.0) and the total
size ratio.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "shared", "corpus", "samples")
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
PAGES = int(sys.argv[4]) if len(sys.argv) > 4 else 100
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
    ours_t, peer_t = [], []
    with tempfile.TemporaryDirectory() as work:
        ours_dir, peer_dir = os.path.join(work, "ours"), os.path.join(work, "peer")
        for _ in range(RUNS):
            for d in (ours_dir, peer_dir):
                shutil.rmtree(d, ignore_errors=True)
                os.makedirs(d)
            start = time.perf_counter()
            subprocess.run([PROBE, "export-images", longest, ours_dir, "--format", "png", "--dpi", "150",
                            "--pages", "1-%d" % last], capture_output=True)
            ours_t.append(time.perf_counter() - start)
            start = time.perf_counter()
            subprocess.run(["pdftoppm", "-png", "-r", "150", "-f", "1", "-l", str(last), longest,
                            os.path.join(peer_dir, "p")], capture_output=True)
            peer_t.append(time.perf_counter() - start)
        print("%s, pages 1-%d: ours %d files, pdftoppm %d files" % (os.path.basename(longest), last,
              len(os.listdir(ours_dir)), len(os.listdir(peer_dir))))
        print("time: ours %.2f s, pdftoppm %.2f s, ratio %.2f (goal <= 1.0)" % (min(ours_t), min(peer_t),
              min(ours_t) / min(peer_t)))
        print("size: ours %d, pdftoppm %d, ratio %.2f" % (folder_size(ours_dir), folder_size(peer_dir),
              folder_size(ours_dir) / folder_size(peer_dir)))


if __name__ == "__main__":
    main()
