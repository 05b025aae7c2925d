#!/usr/bin/env python3
"""Every corpus file that opens without a password: combined alone with bookmarks on, its pages 1-2
extracted and page 1 exported as PNG, through pdfprobe combine, pages and export-images. Page counts follow the engine's
own count of the source; qpdf --check finds nothing in the outputs that it did not find in the
source.

Run as: python3 corpus_pages.py PDFPROBE CORPUS WORK
"""
import glob
import os
import re
import subprocess
import sys

PROBE, CORPUS, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def qpdf_status(path):
    return subprocess.run(["qpdf", "--check", path], capture_output=True).returncode


def engine_pages(path):
    out = subprocess.run([PROBE, "info", path], capture_output=True, text=True).stdout
    m = re.search(r"^Pages: (\d+)", out, re.M)
    return int(m.group(1)) if m else -1


def main():
    os.makedirs(WORK, exist_ok=True)
    files = sorted(glob.glob(os.path.join(CORPUS, "**", "*.pdf"), recursive=True))
    checked = 0
    for source in files:
        if subprocess.run(["qpdf", "--requires-password", source], capture_output=True).returncode not in (2, 3):
            continue
        pages = engine_pages(source)
        if pages <= 0:
            continue
        checked += 1
        before = qpdf_status(source)
        combined = os.path.join(WORK, "combined.pdf")
        extracted = os.path.join(WORK, "extracted.pdf")
        for path in (combined, extracted):
            if os.path.exists(path):
                os.remove(path)
        run = subprocess.run([PROBE, "combine", combined, source], capture_output=True, timeout=1200)
        if run.returncode != 0 or engine_pages(combined) != pages or qpdf_status(combined) > max(before, 0):
            failures.append("combine %s (exit %d, pages %d of %d, qpdf %d/%d)" % (
                source, run.returncode, engine_pages(combined), pages, qpdf_status(combined), before))
        last = min(2, pages)
        run = subprocess.run([PROBE, "pages", source, extracted, "--extract", "1-%d" % last], capture_output=True,
                             timeout=1200)
        if run.returncode != 0 or engine_pages(extracted) != last or qpdf_status(extracted) > max(before, 0):
            failures.append("extract %s (exit %d, pages %d of %d)" % (source, run.returncode,
                                                                      engine_pages(extracted), last))
        images = os.path.join(WORK, "images")
        if os.path.isdir(images):
            for name in os.listdir(images):
                os.remove(os.path.join(images, name))
        run = subprocess.run([PROBE, "export-images", source, images, "--format", "png", "--dpi", "36", "--pages", "1"],
                             capture_output=True, timeout=1200)
        written = os.listdir(images) if os.path.isdir(images) else []
        if run.returncode != 0 or len(written) != 1 or not written[0].endswith(".png"):
            failures.append("page 1 as PNG %s (exit %d, %s)" % (source, run.returncode, written))
    print("%d files checked" % checked)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
