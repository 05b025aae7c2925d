#!/usr/bin/env python3
"""pardeel-thumbnailer against command-line peers: the first page of every corpus file at 256
pixels, one process per file, the programs interleaved file by file in one run.

Run by hand (never by CI), from a built tree:

    python3 bench/shell/thumbnailer_vs_peers.py --thumbnailer build/bin/pardeel-thumbnailer [--size 256]

Peers: `pdftoppm -singlefile -scale-to SIZE -png` (poppler-utils), and `evince-thumbnailer -s SIZE`
where it is installed. Each process's wall time is measured around its start and end, and its peak
memory (largest resident set) comes from wait4(). Printed: the ratio of total times (ours / peer,
goal at most 1.0) and of the median and largest peak memory (goal for the median: at most 1.2).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CORPUS = os.environ.get("PARDEEL_CORPUS_DIR", "/work/shared/corpus")


def run(args):
    """Wall seconds and peak resident set (MB) of one process."""
    start = time.perf_counter()
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_maxrss / 1024.0, process.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--thumbnailer", required=True)
    parser.add_argument("--size", type=int, default=256)
    parser.add_argument("--corpus", default=CORPUS)
    options = parser.parse_args()

    files = sorted(os.path.join(root, name) for root, _, names in os.walk(options.corpus)
                   for name in names if name.lower().endswith(".pdf"))
    size = str(options.size)
    out = tempfile.mkdtemp(prefix="thumbnail-bench-")
    programs = [("pardeel-thumbnailer", lambda f, o: [options.thumbnailer, size, f, o + ".png"]),
                ("pdftoppm", lambda f, o: ["pdftoppm", "-singlefile", "-scale-to", size, "-png", f, o])]
    if shutil.which("evince-thumbnailer"):
        programs.append(("evince-thumbnailer", lambda f, o: ["evince-thumbnailer", "-s", size, f, o + ".png"]))
    results = {name: {"time": 0.0, "memory": [], "failed": 0} for name, _ in programs}
    for index, path in enumerate(files):
        for name, command in programs:
            elapsed, memory, code = run(command(path, os.path.join(out, "%s-%d" % (name, index))))
            results[name]["time"] += elapsed
            results[name]["memory"].append(memory)
            results[name]["failed"] += 1 if code != 0 else 0
    shutil.rmtree(out, ignore_errors=True)

    print("%d files at %s pixels" % (len(files), size))
    ours = results["pardeel-thumbnailer"]
    for name, _ in programs:
        r = results[name]
        print("%-20s total %7.2f s  median peak %6.1f MB  largest peak %6.1f MB  no thumbnail %d"
              % (name, r["time"], statistics.median(r["memory"]), max(r["memory"]), r["failed"]))
    for name, _ in programs[1:]:
        peer = results[name]
        print("against %s: time %.2f (goal <= 1.0), median peak memory %.2f (goal <= 1.2), largest %.2f"
              % (name, ours["time"] / peer["time"], statistics.median(ours["memory"]) / statistics.median(peer["memory"]),
                 max(ours["memory"]) / max(peer["memory"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
