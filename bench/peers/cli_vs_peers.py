#!/usr/bin/env python3
"""Whole-document text, info, full save and start-up of the command-line tool against the peers
named for each, one process per command, interleaved round by round in the same run.

Run by hand (never by CI), from a built tree:

    python3 bench/peers/cli_vs_peers.py [--probe build/bin/pdfprobe] [--runs 5] [--only text,info,save,start]

  text   `pdfprobe text FILE` against `mutool draw -F txt` on the ten largest corpus files that
         both read and on files of 100, 1,000 and 10,000 text pages (assembled with qpdf)
  info   `pdfprobe info FILE` against `mutool info` on 1, 100, 1,000 and 10,000 pages (flat in the
         page count: the last row's time over the first row's)
  save   `pdfprobe save IN OUT` against `qpdf IN OUT`: time, peak memory and output size, on the
         ten largest corpus files, on one file assembled from the corpus and on small signed and
         encrypted files
  start  `pdfprobe-full` and `pdfprobe` on a one-page file against `mutool info`
  window (needs DISPLAY; not in the default set) the main window from its start to page 1
         painted (`bench_window --open FILE`) on five kinds of file (text, a 352-page book,
         scanned, CJK, form) against `mutool draw` of page 1 at 96 dpi: the page road of the
         lightweight X11 viewer without its window, so a lower bound of that viewer's time
         (bench/peers/window_vs_viewers.py watches the real windows of the desktop viewers)

Each figure is the median of the rounds; the commands of one row take turns within every round.
Wall time beside the processor time (user + system) of the child: on a busy machine the processor
time is the steadier of the two. Peak memory is the command's own, through GNU time where it is
installed. Prints ours / peer; below 1 is faster or smaller.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CORPUS = os.environ.get("PARDEEL_CORPUS_DIR", "/work/shared/corpus")


# Small files whose save starts more than it writes: signed (kept by an update, the signature
# checked first) and encrypted.
SMALL_SAVE_FILES = ["pdfjs/issue17069.pdf", "pdfjs/issue16553.pdf", "pdfjs/secHandler.pdf"]

WINDOW_FILES = [
    ("text", "samples/026-latex-multicolumn/multicolumn.pdf"),
    ("book (352 pages)", "pdfjs/freeculture.pdf"),
    ("scanned", "pdfjs/issue5747.pdf"),
    ("cjk", "pdfjs/issue8372.pdf"),
    ("form", "pdfjs/file_pdfjs_form.pdf"),
]


# The peak memory that wait4 gives for a child counts the pages of this Python process it was
# forked from until it starts its program (about 15 MB), which hides the memory of small runs.
# Where GNU time is installed it starts the command and reports the command's own peak (it runs
# from a small process); the processor time still comes from wait4, which counts the command.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(cmd):
    """Wall seconds, processor seconds, peak resident kB and exit code of one run."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null, tempfile.TemporaryFile() as report:
        wrapped = [GNU_TIME, "-o", "/dev/fd/%d" % report.fileno(), "-f", "%M %x"] + cmd if GNU_TIME else cmd
        p = subprocess.Popen(wrapped, stdout=null, stderr=null, pass_fds=(report.fileno(),))
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        peak, code = usage.ru_maxrss, os.waitstatus_to_exitcode(status)
        if GNU_TIME:
            report.seek(0)
            fields = report.read().decode("latin-1").split()
            if len(fields) >= 2:
                peak, code = int(fields[-2]), int(fields[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak, code


def interleaved(cmds, runs, ok_codes=(0,)):
    """Median wall, processor seconds and peak kB of each command, taking turns every round
    after one unmeasured round (file and font caches)."""
    for c in cmds:
        run_once(c)
    samples = [[] for _ in cmds]
    ok = [True] * len(cmds)
    for _ in range(runs):
        for i, c in enumerate(cmds):
            wall, cpu, kb, code = run_once(c)
            samples[i].append((wall, cpu, kb))
            ok[i] = ok[i] and code in ok_codes
    return [(statistics.median(s[0] for s in ss), statistics.median(s[1] for s in ss),
             max(s[2] for s in ss), good) for ss, good in zip(samples, ok)]


def geomean(values):
    values = [v for v in values if v > 0 and math.isfinite(v)]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def pages_of(path):
    try:
        out = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True).stdout
        return int(out.split()[0])
    except (ValueError, IndexError):
        return 0


def make_page_files(work):
    """Files of 100, 1,000 and 10,000 copies of one text page."""
    one = os.path.join(CORPUS, "samples/001-trivial/minimal-document.pdf")
    paths = {1: one}
    hundred = os.path.join(work, "p100.pdf")
    subprocess.run(["qpdf", "--empty", "--pages"] + [one, "1"] * 100 + ["--", hundred], check=True)
    paths[100] = hundred
    for n in (1000, 10000):
        path = os.path.join(work, "p%d.pdf" % n)
        subprocess.run(["qpdf", "--empty", "--pages"] + [hundred, "1-z"] * (n // 100) + ["--", path], check=True)
        paths[n] = path
    return paths


def largest_corpus_files(count, accept):
    files = []
    for root, _, names in os.walk(CORPUS):
        for n in names:
            if n.lower().endswith(".pdf"):
                p = os.path.join(root, n)
                files.append((os.path.getsize(p), p))
    files.sort(reverse=True)
    chosen = []
    for _, p in files:
        if accept(p):
            chosen.append(p)
        if len(chosen) == count:
            break
    return chosen


def reads(cmd):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def row(label, ours, peer, peer_name, extra=""):
    print("  %-34s ours %8.1f ms cpu %8.1f ms %7.1f MB | %-6s %8.1f ms cpu %8.1f ms %7.1f MB | "
          "wall %5.2fx cpu %5.2fx mem %5.2fx%s%s" %
          (label[:34], ours[0] * 1e3, ours[1] * 1e3, ours[2] / 1024, peer_name, peer[0] * 1e3, peer[1] * 1e3,
           peer[2] / 1024, ours[0] / peer[0], ours[1] / peer[1] if peer[1] else float("nan"), ours[2] / peer[2],
           extra, "" if ours[3] and peer[3] else "  (a run failed)"), flush=True)
    return ours[0] / peer[0], ours[1] / peer[1] if peer[1] else float("nan"), ours[2] / peer[2]


def summary(name, ratios):
    print("  geometric mean vs %s: wall %.2fx (worst %.2fx) cpu %.2fx mem %.2fx" %
          (name, geomean([r[0] for r in ratios]), max(r[0] for r in ratios), geomean([r[1] for r in ratios]),
           geomean([r[2] for r in ratios])))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", default="build/bin/pdfprobe")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default="text,info,save,start")
    args = ap.parse_args()
    runs = max(5, args.runs)
    probe = os.path.abspath(args.probe)
    full = os.path.join(os.path.dirname(probe), "pdfprobe-full")
    for tool in ("mutool", "qpdf"):
        if not shutil.which(tool):
            sys.exit("cli_vs_peers: %s is not installed" % tool)
    only = args.only.split(",")
    work = tempfile.mkdtemp(prefix="pardeel-cli-bench-")
    try:
        counted = make_page_files(work)
        if "text" in only:
            print("Whole-document text: pdfprobe text / mutool draw -F txt")
            ratios = []
            big = largest_corpus_files(10, lambda p: reads([probe, "text", p]) and reads(
                ["mutool", "draw", "-q", "-F", "txt", "-o", os.devnull, p]))
            for label, path in [(os.path.basename(p), p) for p in big] + \
                    [("%d pages" % n, counted[n]) for n in (100, 1000, 10000)]:
                res = interleaved([[probe, "text", path],
                                   ["mutool", "draw", "-q", "-F", "txt", "-o", os.devnull, path]], runs)
                ratios.append(row(label, res[0], res[1], "mutool"))
            summary("mutool draw -F txt", ratios)
        if "info" in only:
            print("Info: pdfprobe info / mutool info")
            ratios, ours_by_pages = [], {}
            for n in (1, 100, 1000, 10000):
                res = interleaved([[probe, "info", counted[n]], ["mutool", "info", counted[n]]], runs)
                ratios.append(row("%d page%s" % (n, "" if n == 1 else "s"), res[0], res[1], "mutool"))
                ours_by_pages[n] = res[0]
            summary("mutool info", ratios)
            print("  flat in the page count: 10,000 pages / 1 page: wall %.2fx cpu %.2fx" %
                  (ours_by_pages[10000][0] / ours_by_pages[1][0], ours_by_pages[10000][1] / ours_by_pages[1][1]))
        if "save" in only:
            print("Full save: pdfprobe save / qpdf IN OUT (time, peak memory, output size)")
            ratios, sizes = [], []
            assembled = os.path.join(work, "assembled.pdf")
            clean = largest_corpus_files(40, lambda p: subprocess.run(["qpdf", "--check", p], capture_output=True)
                                         .returncode == 0)
            subprocess.run(["qpdf", "--empty", "--pages"] + sum([[p, "1-z"] for p in clean], []) +
                           ["--", assembled], capture_output=True)
            cases = [(os.path.basename(p), p) for p in largest_corpus_files(
                10, lambda p: reads(["qpdf", "--check", p]))] + [("assembled (%d files)" % len(clean), assembled)]
            cases += [(os.path.basename(rel), os.path.join(CORPUS, rel)) for rel in SMALL_SAVE_FILES
                      if os.path.exists(os.path.join(CORPUS, rel))]
            for label, path in cases:
                ours_out, qpdf_out = os.path.join(work, "ours.pdf"), os.path.join(work, "qpdf.pdf")
                res = interleaved([[probe, "save", path, ours_out], ["qpdf", path, qpdf_out]], runs, (0, 3))
                size = os.path.getsize(ours_out) / max(1, os.path.getsize(qpdf_out))
                sizes.append(size)
                ratios.append(row(label, res[0], res[1], "qpdf", "  size %5.2fx" % size))
            summary("qpdf", ratios)
            print("  output size geometric mean %.2fx (largest %.2fx)" % (geomean(sizes), max(sizes)))
        if "start" in only:
            print("Start-up: a one-page file, pdfprobe-full info and pdfprobe info / mutool info")
            one = counted[1]
            res = interleaved([[full, "info", one], [probe, "info", one], ["mutool", "info", one]], runs)
            row("pdfprobe-full info", res[0], res[2], "mutool")
            row("pdfprobe info", res[1], res[2], "mutool")
            libs = subprocess.run(["ldd", full], capture_output=True, text=True).stdout.count("=>")
            print("  pdfprobe-full loads %d shared libraries" % libs)
        if "window" in only:
            print("Window: process start to page 1 painted / mutool draw page 1 at 96 dpi")
            window = os.path.join(os.path.dirname(probe), "bench_window")
            ratios = []
            for label, rel in WINDOW_FILES:
                path = os.path.join(CORPUS, rel)
                res = interleaved([[window, "--open", path],
                                   ["mutool", "draw", "-q", "-r", "96", "-o", os.path.join(work, "w.png"), path, "1"]],
                                  runs)
                ratios.append(row(label, res[0], res[1], "mutool"))
            summary("mutool draw page 1", ratios)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
