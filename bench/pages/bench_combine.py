#!/usr/bin/env python3
"""Combine benchmark: the file appender (pdfprobe combine, bookmarks on) against qpdf.

Run as: python3 bench_combine.py BUILD_DIR [CORPUS_SAMPLES] [RUNS]
Takes the first 20 PDF files of the samples folder (sorted by path) that open without a
password, combines them with each tool in interleaved runs and reports the best time of each, the
time ratio (goal at most 1.0), the output-size ratio (goal at most 1.1) and whether both outputs
pass qpdf --check.
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "shared", "corpus", "samples")
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
PROBE = os.path.join(BUILD, "bin", "pdfprobe")


def opens(path):
    result = subprocess.run(["qpdf", "--requires-password", path], capture_output=True)
    # Exit 2: not encrypted; 3: encrypted without a password needed.
    return result.returncode in (2, 3) and subprocess.run(["pdfinfo", path], capture_output=True).returncode == 0


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, capture_output=True)
    return time.perf_counter() - start


def main():
    files = [f for f in sorted(glob.glob(os.path.join(SAMPLES, "**", "*.pdf"), recursive=True)) if opens(f)][:20]
    pages = 0
    for f in files:
        info = subprocess.run(["pdfinfo", f], capture_output=True, text=True).stdout
        pages += int(next((l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")), "0"))
    with tempfile.TemporaryDirectory() as work:
        ours_out = os.path.join(work, "ours.pdf")
        peer_out = os.path.join(work, "qpdf.pdf")
        ours, peer = [], []
        for _ in range(RUNS):
            for out in (ours_out, peer_out):
                if os.path.exists(out):
                    os.remove(out)
            ours.append(timed([PROBE, "combine", ours_out] + files))
            peer.append(timed(["qpdf", "--empty", "--pages"] + files + ["--", peer_out]))
        ours_ok = subprocess.run(["qpdf", "--check", ours_out], capture_output=True).returncode in (0, 3)
        peer_ok = subprocess.run(["qpdf", "--check", peer_out], capture_output=True).returncode in (0, 3)
        size_ours, size_peer = os.path.getsize(ours_out), os.path.getsize(peer_out)
        print("files %d, pages %d" % (len(files), pages))
        print("time: ours %.3f s, qpdf %.3f s, ratio %.2f (goal <= 1.0)" % (min(ours), min(peer), min(ours) / min(peer)))
        print("size: ours %d, qpdf %d, ratio %.2f (goal <= 1.1)" % (size_ours, size_peer, size_ours / size_peer))
        print("qpdf --check: ours %s, qpdf %s" % ("clean" if ours_ok else "FAILED", "clean" if peer_ok else "FAILED"))


if __name__ == "__main__":
    main()
