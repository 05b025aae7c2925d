#!/usr/bin/env python3
"""Engine speed against the usual command-line readers, one process per command.

Run by hand (never by CI), from a built tree:

    python3 bench/peers/engine_vs_peers.py --probe build/bin/pdfprobe [--runs 5] [--quick]

Needs hyperfine, mutool, pdftoppm, pdftotext, pdfinfo, qpdf, ImageMagick's convert and
/usr/bin/time. Every comparison is timed by hyperfine in the same run, side by side, with no
shell in between; peak memory comes from /usr/bin/time -v (largest resident set). The script
prints each ratio (ours / peer, below 1 is faster) and the geometric means.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

CORPUS = os.environ.get("PARDEEL_CORPUS_DIR", "/work/shared/corpus")

# Page 1 of one file of each kind. The 20-megapixel JPEG page is made by the script.
PAGE_FILES = [
    ("vector", "samples/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"),
    ("vector", "pdfjs/transparency_group.pdf"),
    ("text", "samples/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"),
    ("text", "samples/026-latex-multicolumn/multicolumn.pdf"),
    ("jpeg", "pdfjs/issue13931.pdf"),
    ("jpeg", "pdfjs/freeculture.pdf"),
    ("jpeg", "@jpeg20mp"),
    ("jpx", "pdfjs/issue5567.pdf"),
    ("jpx", "pdfjs/issue5481.pdf"),
    ("raw", "pdfjs/images.pdf"),
    ("ccitt", "pdfjs/issue5747.pdf"),
    ("ccitt", "pdfjs/issue4379.pdf"),
    ("jbig2", "pdfjs/bitmap-template1.pdf"),
    ("jbig2", "pdfjs/bitmap-symbol-symhuff-texthuff.pdf"),
    ("cjk", "pdfjs/issue8372.pdf"),
    ("cjk", "pdfjs/PDFJS-9279-reduced.pdf"),
]

MULTI_FILES = [
    "pdfjs/tracemonkey_freetext.pdf",
    "pdfjs/comments.pdf",
    "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf",
    "samples/026-latex-multicolumn/multicolumn.pdf",
    "samples/006-pdflatex-outline/pdflatex-outline.pdf",
]

TEXT_FILES = [
    "pdfjs/tracemonkey_freetext.pdf",
    "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf",
    "samples/026-latex-multicolumn/multicolumn.pdf",
    "samples/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
    "pdfjs/freeculture.pdf",
]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def make_jpeg_page(work):
    """A4 page filled by one 3648 x 5472 (20 Mpixel) photo-like JPEG."""
    jpg = os.path.join(work, "photo.jpg")
    run(["convert", "-size", "5472x3648", "gradient:#3060a0-#e0c080", "-rotate", "90",
         "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "85", jpg])
    data = open(jpg, "rb").read()
    w, h = 3648, 5472
    content = b"q 595 0 0 842 0 0 cm /Im0 Do Q"
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 0 R >> >>"
        b" /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB"
        b" /BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % (w, h, len(data))
        + data + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    path = os.path.join(work, "jpeg20mp.pdf")
    open(path, "wb").write(out)
    return path


def make_many_pages(work, pages=10000):
    """A file of `pages` pages, built with qpdf from a one-page text file."""
    one = os.path.join(CORPUS, "samples/001-trivial/minimal-document.pdf")
    hundred = os.path.join(work, "hundred.pdf")
    run(["qpdf", "--empty", "--pages"] + [one, "1"] * 100 + ["--", hundred])
    path = os.path.join(work, "pages%d.pdf" % pages)
    run(["qpdf", "--empty", "--pages"] + [hundred, "1-z"] * (pages // 100) + ["--", path])
    return path


LOAD_FLOOR_SOURCE = r"""
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!dlopen(argv[i], RTLD_LAZY | RTLD_LOCAL)) {
            fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
    return 0;
}
"""


def make_load_floor(work):
    """A program that only loads the libraries it is given, or None without a C compiler."""
    if not shutil.which("cc"):
        return None
    source, binary = os.path.join(work, "load-floor.c"), os.path.join(work, "load-floor")
    with open(source, "w") as f:
        f.write(LOAD_FLOOR_SOURCE)
    if subprocess.run(["cc", "-O2", source, "-o", binary, "-ldl"], capture_output=True).returncode != 0:
        return None
    return binary


# Mean processor seconds of each command of the last hyperfine run.
cpu = []


def hyperfine(commands, runs, work, name):
    """Median wall seconds of each command, timed side by side in one hyperfine run."""
    out = os.path.join(work, name + ".json")
    cmd = ["hyperfine", "-N", "--warmup", "1", "--runs", str(runs), "--export-json", out, "--style", "none",
           "--ignore-failure"]
    cmd += commands
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = json.load(open(out))["results"]
    # Processor time (user + system) beside the wall time: on a busy machine it is the steadier
    # figure of the two.
    cpu.append([r["user"] + r["system"] for r in results])
    return [r["median"] for r in results]


def peak_kb(command):
    """Largest resident set of one run, in kilobytes."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + command.split(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    lines = [l for l in r.stderr.strip().splitlines() if l.strip().isdigit()]
    return int(lines[-1]) if lines else 0


def geomean(values):
    values = [v for v in values if v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


class Table:
    def __init__(self, title, peers):
        self.title, self.peers, self.rows = title, peers, []

    def add(self, label, ours, peer_times, ours_kb, peer_kbs):
        cpus = cpu[-1]
        self.rows.append((label, ours, peer_times, ours_kb, peer_kbs, cpus))
        ratios = " ".join("%6.2fx %-9s" % (ours / t, p) for p, t in zip(self.peers, peer_times))
        cpu_ratios = " ".join("%5.2fx" % (cpus[0] / c if c else float("nan")) for c in cpus[1:len(self.peers) + 1])
        mems = " ".join("%5.2fx" % (ours_kb / k if k else float("nan")) for k in peer_kbs)
        print("  %-40s %7.1f ms  %s  cpu %s  mem %6.1f MB %s" %
              (label[:40], ours * 1000, ratios, cpu_ratios, ours_kb / 1024, mems), flush=True)

    def summary(self):
        for i, p in enumerate(self.peers):
            times = [r[1] / r[2][i] for r in self.rows]
            mems = [r[3] / r[4][i] for r in self.rows if r[4][i]]
            cpus = [r[5][0] / r[5][i + 1] for r in self.rows if r[5][i + 1]]
            worst = max(zip(times, self.rows), key=lambda t: t[0]) if times else (float("nan"), ("-",))
            print("  geometric mean vs %-9s wall %.2fx (worst %.2fx %s)  cpu %.2fx  peak memory %.2fx" %
                  (p, geomean(times), worst[0], worst[1][0], geomean(cpus), geomean(mems)))


def load_floor(probe, work, outdir, runs):
    """How much of a small page's render is the start of the raster library alone: the bitmap
    device paints with Qt's raster engine, so every page render loads QtGui and what it needs."""
    floor = make_load_floor(work)
    if not floor:
        print("  raster library floor: no C compiler, skipped")
        return
    path = os.path.join(CORPUS, "pdfjs/issue8372.pdf")
    cmds = [floor, floor + " libQt5Gui.so.5",
            "%s render %s --dpi 72 --pages 1-1 --out %s" % (probe, path, outdir),
            "mutool draw -q -r 72 -o %s/m-%%d.png %s 1-1" % (outdir, path)]
    empty, gui, ours, mutool = hyperfine(cmds, max(runs, 10), work, "floor")
    print("  raster library floor: loading libQt5Gui.so.5 and its libraries, nothing else, takes %.1f ms "
          "(an empty process %.1f ms); page 1 of issue8372.pdf: ours %.1f ms, mutool %.1f ms. The load alone "
          "is %.2fx mutool's whole render; ours without it would be %.2fx." %
          (gui * 1e3, empty * 1e3, ours * 1e3, mutool * 1e3, (gui - empty) / mutool, (ours - gui + empty) / mutool))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", default="build/bin/pdfprobe")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--dpi", default="72,150,300")
    ap.add_argument("--quick", action="store_true", help="page renders only")
    ap.add_argument("--kinds", default="", help="page renders of these kinds only (jpeg,text,...)")
    args = ap.parse_args()
    probe = os.path.abspath(args.probe)
    for tool in ("hyperfine", "mutool", "pdftoppm", "pdftotext", "pdfinfo", "qpdf", "convert"):
        if not shutil.which(tool):
            sys.exit("engine_vs_peers: %s is not installed" % tool)
    work = tempfile.mkdtemp(prefix="pardeel-bench-")
    outdir = os.path.join(work, "out")
    os.mkdir(outdir)
    files = []
    for kind, rel in PAGE_FILES:
        if args.kinds and kind not in args.kinds.split(","):
            continue
        path = make_jpeg_page(work) if rel == "@jpeg20mp" else os.path.join(CORPUS, rel)
        files.append((kind, path))

    def render_cmds(path, dpi, pages):
        first, last = pages
        ours = "%s render %s --dpi %s --pages %d-%d --out %s" % (probe, path, dpi, first, last, outdir)
        mutool = "mutool draw -q -r %s -o %s/m-%%d.png %s %d-%d" % (dpi, outdir, path, first, last)
        poppler = "pdftoppm -png -r %s -f %d -l %d %s %s/p" % (dpi, first, last, path, outdir)
        return [ours, mutool, poppler]

    for dpi in args.dpi.split(","):
        print("Page 1 at %s dpi (ours / peer, time and peak memory)" % dpi)
        table = Table("page", ["mutool", "pdftoppm"])
        for kind, path in files:
            cmds = render_cmds(path, dpi, (1, 1))
            times = hyperfine(cmds, args.runs, work, "render")
            kbs = [peak_kb(c) for c in cmds]
            table.add("%s %s" % (kind, os.path.basename(path)), times[0], times[1:], kbs[0], kbs[1:])
        table.summary()
        if dpi == "72":
            load_floor(probe, work, outdir, args.runs)
    if args.quick:
        return

    print("Start-up: a one-page text file at 72 dpi, one process each")
    table = Table("start", ["mutool", "pdftoppm"])
    path = os.path.join(CORPUS, "samples/001-trivial/minimal-document.pdf")
    cmds = render_cmds(path, 72, (1, 1))
    times = hyperfine(cmds, args.runs, work, "start")
    kbs = [peak_kb(c) for c in cmds]
    table.add("minimal-document page 1", times[0], times[1:], kbs[0], kbs[1:])
    table.summary()

    print("All pages at 150 dpi")
    table = Table("pages", ["mutool", "pdftoppm"])
    speedups = []
    for rel in MULTI_FILES:
        path = os.path.join(CORPUS, rel)
        count = int([l for l in run(["pdfinfo", path]).stdout.decode().splitlines()
                     if l.startswith("Pages:")][0].split()[1])
        cmds = render_cmds(path, 150, (1, count))
        serial = cmds[0] + " --jobs 1"
        times = hyperfine(cmds + [serial], args.runs, work, "pages")
        kbs = [peak_kb(c) for c in cmds]
        table.add("%s (%d pages)" % (os.path.basename(path), count), times[0], times[1:3], kbs[0], kbs[1:])
        speedups.append(times[0] / times[3])
        print("    all cores / one: %.2fx" % speedups[-1])
    table.summary()
    print("  geometric mean, all cores / one: %.2fx (on %d cores)" % (geomean(speedups), os.cpu_count()))

    print("Whole-document text")
    table = Table("text", ["pdftotext"])
    for rel in TEXT_FILES:
        path = os.path.join(CORPUS, rel)
        cmds = ["%s text %s" % (probe, path), "pdftotext -enc UTF-8 %s %s/t.txt" % (path, outdir)]
        times = hyperfine(cmds, args.runs, work, "text")
        kbs = [peak_kb(c) for c in cmds]
        table.add(os.path.basename(path), times[0], times[1:], kbs[0], kbs[1:])
    table.summary()

    print("Document information")
    table = Table("info", ["pdfinfo"])
    for pages in (1, 10000):
        path = os.path.join(CORPUS, "samples/001-trivial/minimal-document.pdf") if pages == 1 \
            else make_many_pages(work, pages)
        cmds = ["%s info %s" % (probe, path), "pdfinfo %s" % path]
        times = hyperfine(cmds, args.runs, work, "info")
        kbs = [peak_kb(c) for c in cmds]
        table.add("%d page%s" % (pages, "" if pages == 1 else "s"), times[0], times[1:], kbs[0], kbs[1:])
    table.summary()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
