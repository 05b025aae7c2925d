#!/usr/bin/env python3
"""Save Optimized benchmark: colour JPEG 150 dpi quality 80 and black-and-white JBIG2 300 dpi
(pdfprobe optimize --images) over the corpus samples with images and a generated 300-dpi scanned
document, against qpdf --object-streams=generate --recompress-flate --compression-level=9 and
gs -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook. Size and time ratios per file and in total.

Run as: python3 bench_optimize.py BUILD_DIR [CORPUS_SAMPLES]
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
PROBE = os.path.join(BUILD, "bin", "pdfprobe")


def timed(args):
    start = time.perf_counter()
    ok = subprocess.run(args, capture_output=True).returncode == 0
    return time.perf_counter() - start, ok


def has_images(path):
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout
    return len(out.splitlines()) > 2


def scanned(work):
    page = os.path.join(work, "scan.png")
    subprocess.run(["convert", "-size", "2480x3508", "xc:white", "-font", "DejaVu-Serif", "-pointsize", "40",
                    "-annotate", "+240+400", "\n".join(["The scanned letter, line %d of the page." % i
                                                        for i in range(60)]),
                    "-monochrome", "-units", "PixelsPerInch", "-density", "300", page], check=True)
    pdf = os.path.join(work, "scanned.pdf")
    subprocess.run([PROBE, "combine", pdf, page, page, page], capture_output=True, check=True)
    return pdf


def main():
    with tempfile.TemporaryDirectory() as work:
        inputs = [f for f in sorted(glob.glob(os.path.join(SAMPLES, "**", "*.pdf"), recursive=True))
                  if subprocess.run(["qpdf", "--requires-password", f], capture_output=True).returncode in (2, 3)
                  and has_images(f)]
        inputs.append(scanned(work))
        totals = {"ours": [0, 0.0], "qpdf": [0, 0.0], "gs": [0, 0.0]}
        unclean = []
        for path in inputs:
            outs = {k: os.path.join(work, k + ".pdf") for k in totals}
            runs = {
                "ours": [PROBE, "optimize", path, outs["ours"], "--images"],
                "qpdf": ["qpdf", "--object-streams=generate", "--recompress-flate", "--compression-level=9", path,
                         outs["qpdf"]],
                "gs": ["gs", "-q", "-o", outs["gs"], "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook", path],
            }
            line = os.path.basename(path)
            sizes = {}
            for key, args in runs.items():
                if os.path.exists(outs[key]):
                    os.remove(outs[key])
                seconds, ok = timed(args)
                size = os.path.getsize(outs[key]) if os.path.exists(outs[key]) else 0
                sizes[key] = (size, seconds)
                if size:
                    totals[key][0] += size
                    totals[key][1] += seconds
            o, q, g = sizes["ours"], sizes["qpdf"], sizes["gs"]
            clean = o[0] and subprocess.run(["qpdf", "--check", outs["ours"]], capture_output=True).returncode == 0
            if not clean:
                unclean.append(line)
            print("%-40s ours %9d B %6.2f s | /qpdf size %.2f | /gs size %.2f time %.2f%s" % (
                line[:40], o[0], o[1], o[0] / q[0] if q[0] else 0, o[0] / g[0] if g[0] else 0,
                o[1] / g[1] if g[1] else 0, "" if clean else " | qpdf --check FAILED"))
        o, q, g = totals["ours"], totals["qpdf"], totals["gs"]
        print("total: ours %d B %.2f s, qpdf %d B %.2f s, gs %d B %.2f s" % (o[0], o[1], q[0], q[1], g[0], g[1]))
        print("size against qpdf %.2f (goal < 1), against gs %.2f (goal <= 1.2); time against gs %.2f (goal <= 1.0)" % (
            o[0] / q[0], o[0] / g[0] if g[0] else 0, o[1] / g[1] if g[1] else 0))
        print("our outputs failing qpdf --check: %s" % (", ".join(unclean) if unclean else "none"))


if __name__ == "__main__":
    main()
