#!/usr/bin/env python3
"""Redaction over the corpus: on every tenth page with text (the first three pages of each file,
unrotated), a mark over the first line is applied with `pdfprobe redact` and with `mutool run`
(page.applyRedactions()). The saved file passes qpdf --check when the original did, the words
pdftotext finds inside the mark are gone, and at least as many words outside it stay as mutool keeps.

Run as: corpus_redaction.py PDFPROBE CORPUS_DIR WORK_DIR
"""
import glob
import os
import re
import subprocess
import sys

PROBE, CORPUS, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)
SCRIPT = os.path.join(WORK, "redact.js")
with open(SCRIPT, "w") as f:
    f.write('var doc = new PDFDocument(scriptArgs[0]); var page = doc.loadPage(parseInt(scriptArgs[1]));\n'
            'page.createAnnotation("Redact").setRect([parseFloat(scriptArgs[2]), parseFloat(scriptArgs[3]), '
            'parseFloat(scriptArgs[4]), parseFloat(scriptArgs[5])]);\n'
            'page.applyRedactions(); doc.save(scriptArgs[6]);\n')


def run(args, timeout=1200):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout, errors="replace")
    except subprocess.TimeoutExpired:
        return None


def words(path, page):
    r = run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-"])
    text = r.stdout if r else ""
    return [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in
            re.findall(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>',
                       text)]


def checks_clean(path):
    r = run(["qpdf", "--check", path])
    return r is not None and r.returncode in (0, 3)


pages = []
for path in sorted(glob.glob(os.path.join(CORPUS, "**", "*.pdf"), recursive=True)):
    r = run(["pdfinfo", "-f", "1", "-l", "3", "-box", path], 30)
    if not r or r.returncode != 0 or re.search(r"Encrypted:\s+yes", r.stdout):
        continue
    for page in range(1, 4):
        boxes = {}
        for box in ("MediaBox", "CropBox"):
            m = re.search(r"Page\s+%d %s:\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)" % (page, box), r.stdout)
            if m:
                v = [float(x) for x in m.groups()]
                boxes[box] = (min(v[0], v[2]), max(v[1], v[3]))  # left, top
        rot = re.search(r"Page\s+%d rot:\s+(\d+)" % page, r.stdout)
        if len(boxes) == 2 and (not rot or rot.group(1) == "0"):
            pages.append((path, page, boxes))
failures, short, checked = [], [], 0
only = os.environ.get("CORPUS_REDACTION_ONLY")
for path, page, boxes in pages[::10]:
    if only and only not in path:
        continue
    found = words(path, page)
    if not found:
        continue
    first = found[0]
    line = [w for w in found if abs(w[1] - first[1]) < 1 and abs(w[3] - first[3]) < 1]
    x0, y0 = min(w[0] for w in line), min(w[1] for w in line)
    x1, y1 = max(w[2] for w in line), max(w[3] for w in line)
    ours, peer = os.path.join(WORK, "ours.pdf"), os.path.join(WORK, "peer.pdf")
    for old in (ours, peer):
        if os.path.exists(old):
            os.remove(old)
    # pdftotext measures from the media box's top-left corner, mutool from the crop box's.
    (left, top), (crop_left, crop_top) = boxes["MediaBox"], boxes["CropBox"]
    rect = "%g,%g,%g,%g" % (left + x0, top - y1, left + x1, top - y0)
    dx, dy = crop_left - left, top - crop_top
    r = run([PROBE, "redact", path, ours, "--page", str(page), "--rect", rect])
    name = "%s page %d" % (os.path.relpath(path, CORPUS), page)
    if r is None or r.returncode != 0 or not os.path.exists(ours):
        failures.append("%s: not written (%s)" % (name, (r.stderr.strip()[-200:] if r else "timeout")))
        continue
    checked += 1
    if checks_clean(path) and not checks_clean(ours):
        failures.append("%s: qpdf --check fails after the redaction" % name)
    # A word belongs to the mark when its middle lies in it (pdftotext's boxes run from the
    # font's descent to its ascent, so those of the next line may graze the mark).
    inside = lambda w: x0 <= (w[0] + w[2]) / 2 <= x1 and y0 <= (w[1] + w[3]) / 2 <= y1
    after = words(ours, page)
    kept = [w[4] for w in after if inside(w) and any(w[4] == l[4] for l in line)]
    if kept:
        failures.append("%s: words of the mark are still there: %s" % (name, " ".join(kept[:5])))
    run(["mutool", "run", SCRIPT, path, str(page - 1), str(x0 - dx), str(y0 - dy), str(x1 - dx), str(y1 - dy), peer])
    if os.path.exists(peer):
        ours_out = sum(1 for w in after if not inside(w))
        peer_out = sum(1 for w in words(peer, page) if not inside(w))
        if ours_out < peer_out:
            short.append("%s: %d words outside the mark, mutool keeps %d" % (name, ours_out, peer_out))
for line in failures + short:
    print("FAIL " + line)
print("%d pages checked, %d failures, %d short of mutool" % (checked, len(failures), len(short)))
sys.exit(1 if failures or short or checked == 0 else 0)
