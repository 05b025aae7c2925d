#!/usr/bin/env python3
"""Every entry of the export table through pdfprobe export and through the window's Export menu.

Run as: xvfb-private.py -a -s "-screen 0 1280x1024x24" python3 gui_exporttable.py PARDEEL_BINARY WORK_FOLDER
            CORPUS PDFPROBE
pdfprobe export --list gives the table. Each entry writes page 1 of a corpus file through
pdfprobe, and the same page through its menu entry in the real program (a shortcut set for the
entry's action in the settings group "KeyboardShortcuts", the path typed into the dialog's file
field, Return to export); printing to a file has no entry in that menu (File > Print is its road).
Each output is read with a reader of its own: the PNG header, Python's csv module, openpyxl,
python-docx, pdfinfo and pdftotext; the text and the table rows the window writes are those
pdfprobe writes.
"""
import csv
import glob
import os
import shutil
import struct
import subprocess
import sys

import gui_window as g
from gui_window import Home, check, wait_for, window_id

WORK = g.WORK
CORPUS = os.path.abspath(sys.argv[3])
PDFPROBE = os.path.abspath(sys.argv[4])

# The dialog each menu entry opens, by the entry's action.
TITLES = {"actionExportToImages": "Export to Image", "actionExportToText": "Export to text",
          "actionExportToExcel": "Export to Excel", "actionExportToCSV": "Export to CSV",
          "actionExportToWord": "Export to Word", "actionExport_all_images": "Save As..."}
# Extract all Images names its files from the name given, which it takes as it is typed.
NAMED_AS_TYPED = {"actionExport_all_images"}


def table():
    run = subprocess.run([PDFPROBE, "export", "--list"], capture_output=True, text=True)
    check(run.returncode == 0, "pdfprobe export --list: %s" % run.stderr.strip())
    entries = []
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 5:
            entries.append({"id": fields[0], "name": fields[1], "suffixes": fields[2].split(","),
                            "action": fields[3], "options": fields[4]})
    print("the table: " + ", ".join("%s (%s, %s)" % (e["id"], e["name"], "/".join(e["suffixes"])) for e in entries))
    return entries


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def python(code, path):
    run = subprocess.run(["/usr/bin/python3", "-c", code, path], capture_output=True, text=True)
    return run.stdout.strip() if run.returncode == 0 else "error: " + run.stderr.strip()[-200:]


def csv_rows(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return [[c.strip() for c in row] for row in csv.reader(f, delimiter=";")]


def outputs(entry, out):
    """The files an export to `out` wrote (tables and images name theirs from it)."""
    stem = os.path.splitext(out)[0] if os.path.splitext(out)[1] == "." + entry["suffixes"][0] else out
    if os.path.exists(out):
        return [out]
    return sorted(glob.glob(stem + "_*." + entry["suffixes"][0]))


def read(entry, files, where):
    """Checks the files with a reader of their kind; returns what they hold for comparing."""
    label = "%s through %s" % (entry["id"], where)
    check(bool(files), "%s wrote %s" % (label, files))
    if not files:
        return None
    path = files[0]
    kind = entry["suffixes"][0]
    if kind == "png":
        size = png_size(path)
        check(size is not None and size[0] > 100 and size[1] > 100, "%s: a PNG image %s" % (label, size))
        if entry["action"] in NAMED_AS_TYPED:
            # The images placed on the page are written as they are: the same bytes either way.
            with open(path, "rb") as f:
                return f.read()
        return size
    if kind == "txt":
        with open(path, encoding="utf-8") as f:
            text = f.read()
        check("FONT: courier" in text, "%s: the page's text: %r" % (label, text[:60]))
        return text
    if kind == "csv":
        rows = csv_rows(path)
        cells = [c for row in rows for c in row if c]
        check(len(cells) > 20, "%s: the table's cells in CSV: %d" % (label, len(cells)))
        return rows
    if kind == "xlsx":
        names = python("import openpyxl,sys; print(' '.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))", path)
        check(names == "Table1", "%s: openpyxl reads the workbook: %s" % (label, names))
        return names
    if kind == "docx":
        text = python("import docx,sys; print(' '.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))", path)
        check("courier" in text, "%s: python-docx reads the text: %r" % (label, text[:60]))
        return text
    if kind == "pdf":
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
        text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
        check("Pages:           1\n" in info and "FONT: courier" in text,
              "%s: pdfinfo reads one page, pdftotext its text: %r" % (label, text[:60]))
        return text
    check(False, "%s: no reader for .%s" % (label, kind))
    return None


def run_menu(home, pdf, entries, keys, probed):
    """Opens pdf in the program and runs each entry through its shortcut and dialog."""
    process = g.launch(home, [pdf])
    try:
        for entry in entries:
            title = TITLES.get(entry["action"], "")
            dialog = g.dialog_by_key("ctrl+shift+F%d" % keys[entry["action"]], title)
            check(dialog is not None, "%s opens \"%s\"" % (entry["action"], title))
            if dialog is None:
                continue
            # Keys typed before the dialog has drawn and taken the focus are lost on a loaded machine.
            g.settle()
            out = os.path.join(home.root, "window-%s" % entry["id"])
            if entry["action"] not in NAMED_AS_TYPED:
                out += "." + entry["suffixes"][0]
            subprocess.run(["xdotool", "mousemove", "400", "60"])
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
            subprocess.run(["xdotool", "type", "--delay", "20", out])
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
            wait_for(lambda: window_id(title) is None and outputs(entry, out), 300)
            # A file that is still being written is read once its size holds.
            sizes = []
            wait_for(lambda: sizes.append([os.path.getsize(f) for f in outputs(entry, out)]) or
                     (len(sizes) > 2 and sizes[-1] == sizes[-3]), 60)
            shown = read(entry, outputs(entry, out), "the window's menu")
            if entry["suffixes"][0] in ("txt", "csv", "png"):
                check(shown == probed.get(entry["id"]), "%s: the window wrote what pdfprobe wrote" % entry["id"])
    finally:
        g.stop(process)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK, exist_ok=True)
    page = os.path.join(WORK, "fonts-1.pdf")
    subprocess.run(["qpdf", "--empty", "--pages", os.path.join(CORPUS, "pdfjs", "standard_fonts.pdf"), "1", "--",
                    page], check=True)
    # The page has text and ruled tables but no image: the images placed on pages come from a
    # second small file.
    pictures = os.path.join(CORPUS, "pdfjs", "issue6931_reduced.pdf")
    source = {"all-images": pictures}
    entries = table()
    check({"images", "text", "xlsx", "csv", "docx", "all-images", "print"} <= {e["id"] for e in entries},
          "the table holds images, text, xlsx, csv, docx, all-images and print")

    probed = {}
    for entry in entries:
        folder = os.path.join(WORK, "probe-" + entry["id"])
        os.makedirs(folder)
        out = os.path.join(folder, "out." + entry["suffixes"][0])
        # At the image dialog's resolution, so that both images are the same size.
        extra = ["--dpi", "300"] if entry["id"] == "images" else []
        run = subprocess.run([PDFPROBE, "export", source.get(entry["id"], page), out, "--format", entry["id"]] + extra,
                             capture_output=True, text=True)
        check(run.returncode == 0, "pdfprobe export --format %s: %s" % (entry["id"], run.stderr.strip()[-200:]))
        probed[entry["id"]] = read(entry, outputs(entry, out), "pdfprobe")

    menu = [e for e in entries if e["action"]]
    check({e["action"] for e in menu} == set(TITLES), "the menu's export entries are in the table: %s"
          % [e["action"] for e in menu])
    keys = {e["action"]: i + 3 for i, e in enumerate(menu)}
    # The image dialog writes the format of the settings (the suffix typed gives way to it).
    home = Home("window", {"KeyboardShortcuts": {a: "Ctrl+Shift+F%d" % n for a, n in keys.items()},
                           "General": {"export_image_image_format": "png"}})
    for pdf in sorted(set(source.get(e["id"], page) for e in menu), key=lambda p: p != page):
        run_menu(home, pdf, [e for e in menu if source.get(e["id"], page) == pdf], keys, probed)
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
