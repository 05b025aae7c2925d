#!/usr/bin/env python3
"""The pdfprobe commands that run on the document model alone: each runs with
PDFPROBE_REFUSE_WIDGETS set, under which a command that starts the widget application (and so
any widget: none can exist without it) ends at once with exit code 3. Each must finish, and
what it writes must be sound (qpdf --check, the decorations read back, the images decoded by
ImageMagick's identify, the pages' turns, sizes and words as pdfinfo and pdftotext read them, the
table and Word exports' cells and text read back, the combined and extracted files' pages,
bookmarks and fields read by qpdf, the recognised words of a scan read back by pdftotext).
Save Optimized's image pass runs as well: the images come back recompressed and resampled.

Run as: python3 probe_model_commands.py PDFPROBE SOURCE.pdf WORK
"""
import csv
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_model_redact import redact_rows  # noqa: E402

PROBE, SOURCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
ENV = dict(os.environ, PDFPROBE_REFUSE_WIDGETS="1", QT_QPA_PLATFORM="offscreen")
failures = []


def probe(*args):
    return subprocess.run([PROBE, *args], capture_output=True, text=True, env=ENV)


def check(name, run, *outputs):
    if run.returncode != 0:
        failures.append(f"{name}: exit {run.returncode}: {run.stderr.strip()[-300:]}")
        return False
    for out in outputs:
        if not os.path.exists(out):
            failures.append(f"{name}: {out} was not written")
            return False
        if out.endswith(".pdf"):
            qpdf = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
            if qpdf.returncode != 0:
                failures.append(f"{name}: qpdf --check: {qpdf.stdout.strip()[-300:]}")
                return False
    return True

# A one-page file with a ruled table of 4 rows and 3 columns ("Cell R.C" in each) under a heading.
def write_table_pdf(path):
    ops = ["0 0 0 RG 1 w"]
    for r in range(5):
        ops.append(f"72 {600 - r * 30} m 522 {600 - r * 30} l S")
    for c in range(4):
        ops.append(f"{72 + c * 150} 600 m {72 + c * 150} 480 l S")
    ops.append("BT /F1 11 Tf")
    for r in range(4):
        for c in range(3):
            ops.append(f"1 0 0 1 {78 + c * 150} {580 - r * 30} Tm (Cell {r + 1}.{c + 1}) Tj")
    ops.append("1 0 0 1 72 700 Tm (A heading above the table) Tj ET")
    content = "\n".join(ops).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
               b"/Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    write_pdf(path, objects)


# A PDF file of the objects' bodies, numbered from 1 (the first the catalog), with its xref table.
def write_pdf(path, objects):
    data, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(data)


# The texts of an Office file's XML parts whose names start with `prefix`.
def office_texts(path, prefix):
    texts = []
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.startswith(prefix) and name.endswith(".xml"):
                texts += [t.strip() for t in ET.fromstring(z.read(name)).itertext() if t.strip()]
    return texts


CELLS = [f"Cell {r}.{c}" for r in range(1, 5) for c in range(1, 4)]


# The table and Word exports and the table listing on the model's own engine pages.
def check_table_exports(out):
    table = out("table.pdf")
    write_table_pdf(table)
    target = out("table.csv")
    if check("export csv", probe("export", table, target, "--format", "csv", "--separator", ";"), target):
        with open(target, newline="", encoding="utf-8-sig") as f:
            rows = [[c.strip() for c in row] for row in csv.reader(f, delimiter=";")]
        found = [c for row in rows for c in row if c]
        if found != CELLS:
            failures.append(f"export csv: cells {found}, not {CELLS}")
    target = out("table.xlsx")
    if check("export xlsx", probe("export", table, target, "--format", "xlsx"), target):
        texts = office_texts(target, "xl/")
        missing = [c for c in CELLS if c not in texts]
        if missing:
            failures.append(f"export xlsx: cells {missing} missing from {texts[:20]}")
    target = out("table.docx")
    if check("export docx", probe("export", table, target, "--format", "docx"), target):
        text = " ".join(office_texts(target, "word/document"))
        if "A heading above the table" not in text or any(c not in text for c in CELLS):
            failures.append(f"export docx: text {text[:300]!r}")
    # A write that fails says so and leaves nothing behind.
    missing = out("no-folder/table.docx")
    run = probe("export", table, missing, "--format", "docx")
    if run.returncode != 1 or "Can't save to the file" not in run.stderr or os.path.exists(missing):
        failures.append(f"export into a missing folder: exit {run.returncode}: {run.stderr.strip()[-300:]}")
    listed = probe("tables", table, "--page", "1")
    if check("tables", listed):
        tables = json.loads(listed.stdout).get("tables", [])
        if [t.get("cellCount") for t in tables] != [12]:
            failures.append(f"tables: {[t.get('cellCount') for t in tables]} cells, not one table of 12")


def qpdf_json(path, key):
    run = subprocess.run(["qpdf", "--json", "--json-key=" + key, path], capture_output=True, text=True)
    return json.loads(run.stdout)[key] if run.returncode == 0 else None


def combine_rows(out):
    # Combine: one bookmark per input leading to its first page, followed by the input's own
    # bookmarks of the pages its range took; the ranges' pages in order.
    target = out("combined.pdf")
    if check("combine", probe("combine", target, SOURCE, SOURCE + ":2-3"), target):
        pages = subprocess.run(["qpdf", "--show-npages", target], capture_output=True, text=True).stdout.strip()
        marks = [(o["title"], o["destpageposfrom1"]) for o in qpdf_json(target, "outlines") or []]
        name = os.path.splitext(os.path.basename(SOURCE))[0]
        own = [("Blank Page", 1), ("Blank Page", 2), ("Blank Page", 3)]
        if pages != "5" or marks != [(name, 1), *own, (name, 4), *[(t, p + 2) for t, p in own[1:]]]:
            failures.append(f"combine: {pages} page(s), bookmarks {marks}")
    # A form combined with itself keeps both fields, apart.
    form = os.path.join(os.path.dirname(SOURCE), "file_pdfjs_form.pdf")
    target = out("combined-form.pdf")
    if check("combine form", probe("combine", target, form, form + ":1", "--no-bookmarks"), target):
        fields = [f["fullname"] for f in (qpdf_json(target, "acroform") or {}).get("fields", [])]
        if len(fields) != 2 or len(set(fields)) != 2 or qpdf_json(target, "outlines"):
            failures.append(f"combine form: fields {fields}, bookmarks {qpdf_json(target, 'outlines')}")
    # Refusals: nothing is written.
    refusals = {
        "missing input": ([SOURCE, out("absent.pdf")], "the file does not exist."),
        "range past the end": ([SOURCE + ":2-9"], "number 9 out of range"),
    }
    for name, (inputs, reason) in refusals.items():
        target = out("refused.pdf")
        run = probe("combine", target, *inputs)
        if run.returncode != 1 or reason not in run.stderr or "Nothing was written." not in run.stderr \
                or os.path.exists(target):
            failures.append(f"combine {name}: exit {run.returncode}, {run.stderr.strip()[-300:]}")
    # A file another copy of the program holds open (its lock file locked by a live process) is
    # not written over.
    held = out("held.pdf")
    shutil.copyfile(SOURCE, held)
    with open(held + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        run = probe("combine", held, SOURCE)
    with open(held, "rb") as written, open(SOURCE, "rb") as original:
        untouched = written.read() == original.read()
    if run.returncode != 1 or not untouched:
        failures.append(f"combine over a held file: exit {run.returncode}, untouched {untouched}, "
                        f"{run.stderr.strip()[-300:]}")


# A one-page scan: two lines of words drawn at 300 dpi into a one-bit image (Group 4, by
# ImageMagick and tiff2pdf, as a scanner's software writes it).
OCR_WORDS = ["Quarterly", "invoice", "number", "4711", "Please", "return", "the", "form"]


def write_scan_pdf(folder):
    png, tif, pdf = (os.path.join(folder, n) for n in ("scan.png", "scan.tif", "scan.pdf"))
    subprocess.run(["convert", "-size", "1800x500", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "48",
                    "-fill", "black", "-annotate", "+150+200", " ".join(OCR_WORDS[:4]),
                    "-annotate", "+150+350", " ".join(OCR_WORDS[4:]), "-type", "Grayscale", png], check=True)
    subprocess.run(["convert", png, "-monochrome", "-units", "PixelsPerInch", "-density", "300",
                    "-compress", "Group4", tif], check=True)
    subprocess.run(["tiff2pdf", "-o", pdf, tif], check=True, capture_output=True)
    return pdf


def ocr_rows(out):
    folder = out("ocr")
    os.makedirs(folder, exist_ok=True)
    scan = write_scan_pdf(folder)
    turned = os.path.join(folder, "turned.pdf")
    subprocess.run(["qpdf", "--rotate=+90", scan, turned], check=True)

    def words(path):
        return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout.split()

    def images(path, name):
        prefix = os.path.join(folder, name)
        subprocess.run(["pdfimages", "-png", path, prefix], check=True)
        with open(prefix + "-000.png", "rb") as f:
            return f.read()

    # The words of the page's image, laid over it invisibly, also on a page turned a quarter.
    for name, source in (("ocr", scan), ("ocr turned", turned)):
        target = os.path.join(folder, name.replace(" ", "-") + ".pdf")
        run = probe("ocr", source, target)
        if check(name, run, target):
            if words(target) != OCR_WORDS or f"\n{len(OCR_WORDS)} words in 1 page images\n" not in "\n" + run.stdout:
                failures.append(f"{name}: read {words(target)}, said {run.stdout.strip()[:200]}")
    # A second run over the result replaces the first run's words instead of adding to them (a
    # word drawn twice at one place reads once in pdftotext: the page's text objects are counted).
    def shown_texts(path):
        pages = qpdf_json(path, "pages") or []
        count = 0
        for ref in pages[0]["contents"] if pages else []:
            data = subprocess.run(["qpdf", "--show-object=" + ref.split()[0], "--filtered-stream-data", path],
                                  capture_output=True).stdout
            count += len(re.findall(rb"T[Jj]\s", data))
        return count

    again = os.path.join(folder, "again.pdf")
    if check("ocr again", probe("ocr", os.path.join(folder, "ocr.pdf"), again), again):
        if words(again) != OCR_WORDS or shown_texts(again) != len(OCR_WORDS):
            failures.append(f"ocr again: read {words(again)} in {shown_texts(again)} text objects")
    # Editable: visible words, and the words erased from the image written back.
    editable = os.path.join(folder, "editable.pdf")
    if check("ocr --editable", probe("ocr", scan, editable, "--editable"), editable):
        if words(editable) != OCR_WORDS or images(editable, "erased") == images(scan, "scanned"):
            failures.append(f"ocr --editable: read {words(editable)}, image rewritten "
                            f"{images(editable, 'erased') != images(scan, 'scanned')}")
    # A page range outside the document writes nothing.
    missing = os.path.join(folder, "missing.pdf")
    run = probe("ocr", scan, missing, "--pages", "2")
    if run.returncode != 1 or "not in the document" not in run.stderr or os.path.exists(missing):
        failures.append(f"ocr --pages 2: exit {run.returncode}, written {os.path.exists(missing)}: "
                        f"{run.stderr.strip()[-300:]}")


def extract_rows(out, page_facts):
    # Extracting pages: the pages of the range in order, with the source's bookmarks of those
    # pages leading to their new places; a range past the last page and a folder that does not
    # exist are refused and write nothing.
    target = out("extracted.pdf")
    if check("pages extract", probe("pages", SOURCE, target, "--extract", "2-3"), target):
        got = page_facts(target)
        marks = [(o["title"], o["destpageposfrom1"]) for o in qpdf_json(target, "outlines") or []]
        if got[2] != ["Document 1:Page 2", "Document 1:Page 3"] or marks != [("Blank Page", 1), ("Blank Page", 2)]:
            failures.append(f"pages extract: wrote {got}, bookmarks {marks}")
    refusals = {
        "past the last page": (out("extract-refused.pdf"), "2,9", "The operation could not be carried out"),
        "into a missing folder": (out("missing/extracted.pdf"), "1", "Save failed: cannot write"),
    }
    for name, (target, pages, reason) in refusals.items():
        run = probe("pages", SOURCE, target, "--extract", pages)
        if run.returncode != 1 or reason not in run.stderr or os.path.exists(target):
            failures.append(f"pages extract {name}: exit {run.returncode}, written {os.path.exists(target)}: "
                            f"{run.stderr.strip()[-300:]}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    out = lambda name: os.path.join(WORK, name)
    decorations = {
        "header": ["--header", "Page <<1>> of <<2>>"],
        "watermark": ["--watermark", "DRAFT", "--opacity", "40"],
        "background": ["--background", "#ffeecc", "--pages", "1"],
        "bates": ["--bates", "AB,5,6", "--position", "br"],
    }
    for kind, options in decorations.items():
        target = out(kind + ".pdf")
        if not check("decorate " + kind, probe("decorate", SOURCE, target, *options), target):
            continue
        listed = probe("decorations", target)
        if check("decorations " + kind, listed) and f'"kind": "{kind}"' not in listed.stdout:
            failures.append(f"decorations {kind}: not listed in {listed.stdout.strip()[:300]}")
    undecorated = out("undecorated.pdf")
    if check("undecorate", probe("undecorate", out("watermark.pdf"), undecorated), undecorated):
        left = probe("decorations", undecorated)
        if check("decorations after undecorate", left) and '"kind"' in left.stdout:
            failures.append(f"undecorate left decorations: {left.stdout.strip()[:300]}")

    # Pages to Images: one file a page, and one multi-page TIFF.
    for fmt, suffix, extra in (("png", "png", []), ("jpeg", "jpg", []), ("tiff", "tif", ["--multipage"])):
        folder = out("images-" + fmt)
        run = probe("export-images", SOURCE, folder, "--format", fmt, "--dpi", "30", *extra)
        if not check("export-images " + fmt, run):
            continue
        name = os.path.splitext(os.path.basename(SOURCE))[0]
        files = sorted(os.listdir(folder))
        expected = [f"{name}.tiff"] if extra else [f"{name}_{n}.{suffix}" for n in (1, 2, 3)]
        if files != expected:
            failures.append(f"export-images {fmt}: wrote {files}, not {expected}")
            continue
        for f in files:
            ident = subprocess.run(["identify", os.path.join(folder, f)], capture_output=True, text=True)
            frames = len(ident.stdout.strip().splitlines())
            if ident.returncode != 0 or frames != (3 if extra else 1):
                failures.append(f"export-images {fmt}: {f} does not decode as {3 if extra else 1} image(s)")

    # Page operations: each written file has the pages, turns and order asked for, as pdfinfo and
    # pdftotext read them.
    def page_facts(path):
        info = subprocess.run(["pdfinfo", "-f", "1", "-l", "99", path], capture_output=True, text=True).stdout
        turns = [int(line.split()[-1]) for line in info.splitlines() if line.startswith("Page") and " rot:" in line]
        sizes = [line.split("size:")[1].split("pts")[0].strip() for line in info.splitlines() if line.startswith("Page") and " size:" in line]
        texts = []
        for n in range(1, len(turns) + 1):
            text = subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), path, "-"], capture_output=True,
                                  text=True).stdout.split()
            texts.append(" ".join(text))
        return turns, sizes, texts

    letter = "612 x 792"
    pages = {
        "rotate": (["--rotate", "1,3,90"], [90, 0, 90], [letter] * 3, ["Document 1:Page 1", "Document 1:Page 2",
                                                                         "Document 1:Page 3"]),
        "delete": (["--delete", "2"], [0, 0], [letter] * 2, ["Document 1:Page 1", "Document 1:Page 3"]),
        "move": (["--move", "3,1"], [0, 0, 0], [letter] * 3, ["Document 1:Page 1", "Document 1:Page 3",
                                                               "Document 1:Page 2"]),
        "insert-blank": (["--insert-blank", "2,1,300,400"], [0] * 4, [letter, "300 x 400", letter, letter],
                         ["Document 1:Page 1", "", "Document 1:Page 2", "Document 1:Page 3"]),
    }
    for name, (options, turns, sizes, texts) in pages.items():
        target = out("pages-" + name + ".pdf")
        if not check("pages " + name, probe("pages", SOURCE, target, *options), target):
            continue
        got = page_facts(target)
        if got != (turns, sizes, texts):
            failures.append(f"pages {name}: wrote {got}, not {(turns, sizes, texts)}")
    # Deleting every page stops with the window's reason and writes nothing.
    target = out("pages-delete-all.pdf")
    run = probe("pages", SOURCE, target, "--delete", "1-3")
    if run.returncode != 1 or "All pages of a document cannot be deleted." not in run.stderr or os.path.exists(target):
        failures.append(f"pages --delete 1-3: exit {run.returncode}, written {os.path.exists(target)}: "
                        f"{run.stderr.strip()[-300:]}")
    extract_rows(out, page_facts)
    # Printing to a PDF file: the model's pages through the printing modes, one page a sheet and
    # two pages a sheet; the sheets are counted and their text read back.
    for name, options, sheets in (("print", [], 3), ("print multiple", ["--per-sheet", "2"], 2)):
        target = out(name.replace(" ", "-") + ".pdf")
        run = probe("print", SOURCE, target, *options)
        if not check(name, run, target):
            continue
        if f"Printed 3 page(s) of {SOURCE} as {sheets} sheet(s)" not in run.stdout:
            failures.append(f"{name}: said {run.stdout.strip()[:300]}")
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True).stdout
        if not any(line.split() == ["Pages:", str(sheets)] for line in info.splitlines()):
            failures.append(f"{name}: not {sheets} sheets: {info.strip()[:300]}")
        source_text = subprocess.run(["pdftotext", SOURCE, "-"], capture_output=True, text=True).stdout.split()
        printed_text = subprocess.run(["pdftotext", target, "-"], capture_output=True, text=True).stdout.split()
        if not source_text or source_text[:5] != printed_text[:5]:
            failures.append(f"{name}: text {printed_text[:5]} is not the document's {source_text[:5]}")

    check_table_exports(out)

    combine_rows(out)

    # Save Optimized with the first-use choices: unused elements removed, fields flattened.
    form = os.path.join(os.path.dirname(SOURCE), "file_pdfjs_form.pdf")
    for name, source in (("optimize", SOURCE), ("optimize form", form)):
        target = out(name.replace(" ", "-") + ".pdf")
        if check(name, probe("optimize", source, target), target):
            pages = subprocess.run(["qpdf", "--show-npages", target], capture_output=True, text=True).stdout.strip()
            before = subprocess.run(["qpdf", "--show-npages", source], capture_output=True, text=True).stdout.strip()
            fields = (qpdf_json(target, "acroform") or {}).get("fields", [])
            if pages != before or fields:
                failures.append(f"{name}: {pages} of {before} page(s), fields left {fields}")

    ocr_rows(out)
    # Redaction on the model's pages.
    redact_rows(probe, check, failures, write_table_pdf, write_pdf, form, out)

    # Save Optimized with the image pass (colour JPEG at 150 dpi, black and white JBIG2 at 300
    # dpi) on a page of large colour images, Flate and JPEG: every image comes back as JPEG,
    # resampled to fewer pixels, and the page count stays.
    def page_images(path):
        return [(i["filter"], i["width"] * i["height"]) for page in qpdf_json(path, "pages") or [] for i in page["images"]]
    photos = os.path.join(os.path.dirname(SOURCE), "issue1905.pdf")
    target = out("optimized-images.pdf")
    if check("optimize --images", probe("optimize", photos, target, "--images"), target):
        before, after = page_images(photos), page_images(target)
        if len(after) != len(before) or any(f != ["/DCTDecode"] for f, _ in after) \
                or sum(n for _, n in after) >= sum(n for _, n in before):
            failures.append(f"optimize --images: images {before} became {after}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
