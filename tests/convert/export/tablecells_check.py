"""Checks the CSV and workbook of one exported page against the page itself.

Arguments: pdf page(1-based) tables.json out.csv out.xlsx separator; or --sheet out.xlsx to print
the first sheet's cells.
The cells are the ones `pdfprobe tables` reports (pixels of the page image, top-left origin). A cell's expected
text is what `pdftotext -bbox` finds inside its rules: the words whose centre lies in the cell,
line by line from the top, left to right within a line. Grid rows and columns are the distinct
rule positions the cells' edges stand on. Prints one JSON object with the figures.
"""
import csv
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

if sys.argv[1] == "--sheet":
    pass
else:
    pdf, page, tables_json, out_csv, out_xlsx, sep = sys.argv[1:7]
    page = int(page)


def norm(text):
    return " ".join((text or "").split())


def page_words():
    html = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True, check=True).stdout
    size = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', html)
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>',
                         html):
        x0, y0, x1, y1 = map(float, m.groups()[:4])
        text = m.group(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace(
            "&quot;", '"').replace("&apos;", "'")
        words.append((x0, y0, x1, y1, text))
    return words, float(size.group(1)), float(size.group(2))


def cell_text(rect, words):
    x0, y0, x1, y1 = rect
    inside = [w for w in words if x0 <= (w[0] + w[2]) / 2 <= x1 and y0 <= (w[1] + w[3]) / 2 <= y1]
    inside.sort(key=lambda w: (w[1] + w[3]) / 2)
    lines = []
    for w in inside:
        mid = (w[1] + w[3]) / 2
        if lines and abs(mid - lines[-1][0]) < 0.5 * (w[3] - w[1]):
            lines[-1][1].append(w)
        else:
            lines.append([mid, [w]])
    return " ".join(" ".join(w[4] for w in sorted(ws, key=lambda w: w[0])) for _, ws in lines)


def positions(values, tolerance):
    out = []
    for v in sorted(values):
        if not out or v - out[-1] > tolerance:
            out.append(v)
    return out


def index_of(ps, v, tolerance):
    return min(range(len(ps)), key=lambda i: abs(ps[i] - v))


def read_xlsx(path):
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
                shared.append("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    values = {}
    for c in sheet.iter("{%s}c" % ns["m"]):
        ref = c.get("r")
        col = 0
        letters = re.match(r"[A-Z]+", ref).group(0)
        for ch in letters:
            col = col * 26 + ord(ch) - 64
        row = int(ref[len(letters):])
        v = c.find("m:v", ns)
        t = c.find("m:is", ns)
        text = None
        if c.get("t") == "s" and v is not None:
            text = shared[int(v.text)]
        elif t is not None:
            text = "".join(x.text or "" for x in t.iter("{%s}t" % ns["m"]))
        elif v is not None:
            text = v.text
        values[(row - 1, col - 1)] = text
    merges = []
    for m in sheet.iter("{%s}mergeCell" % ns["m"]):
        merges.append(m.get("ref"))
    return values, merges


def span_ref(r0, c0, r1, c1):
    def col(c):
        s = ""
        c += 1
        while c:
            c, rem = divmod(c - 1, 26)
            s = chr(65 + rem) + s
        return s
    return "%s%d:%s%d" % (col(c0), r0 + 1, col(c1 - 1), r1)


if sys.argv[1] == "--sheet":
    # The first sheet of a workbook: {"cells": {"row,column": text}, "merged": [...]} (0-based).
    values, merges = read_xlsx(sys.argv[2])
    print(json.dumps({"cells": {"%d,%d" % k: v for k, v in values.items() if v is not None}, "merged": merges}))
    sys.exit(0)

with open(tables_json, encoding="utf-8") as f:
    found = json.load(f)
tables = found.get("tables", [])
result = {"tables": len(tables), "cells": 0, "textMatches": 0, "csvMatches": 0, "xlsxMatches": 0,
          "agree": 0, "mergesRight": True, "mismatches": []}
if tables:
    words, width, height = page_words()
    image_width, image_height = found["imageSize"]
    # pdftotext gives the unrotated page size but the words where the rotated page shows them.
    if (image_width > image_height) != (width > height):
        width, height = height, width
    sx, sy = width / image_width, height / image_height
    cells = []
    for corners in tables[0]["cells"]:
        xs = [p[0] * sx for p in corners]
        ys = [p[1] * sy for p in corners]
        cells.append((min(xs), min(ys), max(xs), max(ys)))
    # Neighbouring cells stop either side of the rule between them.
    tolerance = 5.0
    cols = positions([c[0] for c in cells] + [c[2] for c in cells], tolerance)
    rows = positions([c[1] for c in cells] + [c[3] for c in cells], tolerance)
    with open(out_csv, newline="", encoding="utf-8") as f:
        grid = list(csv.reader(f, delimiter=sep))
    values, merges = read_xlsx(out_xlsx)
    expected_merges = set()
    result["cells"] = len(cells)
    for rect in cells:
        r0, r1 = index_of(rows, rect[1], tolerance), index_of(rows, rect[3], tolerance)
        c0, c1 = index_of(cols, rect[0], tolerance), index_of(cols, rect[2], tolerance)
        if r1 - r0 > 1 or c1 - c0 > 1:
            expected_merges.add(span_ref(r0, c0, r1, c1))
        want = norm(cell_text(rect, words))
        in_csv = norm(grid[r0][c0]) if r0 < len(grid) and c0 < len(grid[r0]) else ""
        in_xlsx = norm(values.get((r0, c0)))
        result["csvMatches"] += in_csv == want
        result["xlsxMatches"] += in_xlsx == want
        result["textMatches"] += in_csv == want and in_xlsx == want
        result["agree"] += in_csv == in_xlsx
        if (in_csv != want or in_xlsx != want) and len(result["mismatches"]) < 8:
            result["mismatches"].append({"row": r0, "column": c0, "want": want, "csv": in_csv, "xlsx": in_xlsx})
    result["mergesRight"] = expected_merges == set(merges)
    if not result["mergesRight"]:
        result["merges"] = {"want": sorted(expected_merges), "got": sorted(merges)}
print(json.dumps(result))
