#!/usr/bin/env python3
"""Page organisation in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_pages.py PARDEEL PDFPROBE WORK_FOLDER [PART...]
combine: a.pdf (with an outline) starts the program with "--combine", a second start adds b.png,
    a third start "--combine" adds what the Explorer list file names (c.tif, two pages); Return
    saves the combined file, which opens in a new tab. pdfinfo, pdfprobe outline and a render
    comparison of page 1 judge it.
pages: on an open document, Ctrl+Shift+N inserts the remembered blank A5 pages after the last,
    Ctrl+R twice turns page 1 by 180 degrees, Ctrl+Shift+E extracts the current page, Ctrl+S
    saves; pdfinfo -box, qpdf --json and pdftotext show each change. Ctrl+Z three times takes
    the turns and the blank pages back, Ctrl+Y brings the pages again. Ctrl+N makes a new tab of
    three blank pages.
replaceform: Document > Replace Pages puts the page of a form file whose field has a parent
    ("A.NOM") in place of page 1 of an open document, Ctrl+S saves; qpdf --json (the form's
    field tree reaches the widget), pdfprobe fields (the field keeps its full name and value),
    qpdf --check and pdftotext judge the saved file.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

import gui_waitlog

PROGRAM = os.path.abspath(sys.argv[1])
PROBE = os.path.abspath(sys.argv[2])
WORK = os.path.abspath(sys.argv[3])
failures = []
# Wait bounds are for hangs only; a loaded machine stretches short ones (see gui_window.py).
WAIT_SCALE = float(os.environ.get("PARDEEL_TEST_WAIT_SCALE", "4"))


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


def run(args):
    return subprocess.run(args, capture_output=True, text=True).stdout


class Home:
    def __init__(self, name, settings):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.config = os.path.join(self.root, "config")
        self.logs = os.path.join(self.root, "logs")
        self.runtime = os.path.join(self.root, "runtime")
        self.tmp = os.path.join(self.root, "tmp")
        for folder in (self.config, self.logs, self.runtime, self.tmp, os.path.join(self.config, "Tolvane")):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        with open(os.path.join(self.config, "Tolvane", "Pardeel 5.conf"), "w") as f:
            f.write("[General]\nfile_logging=true\nlogfiles_path=%s\nIsMaximizedMainForm=true\n" % self.logs)
            f.write("restore_last_session_app=false\n")
            for key, value in settings.items():
                f.write("%s=%s\n" % (key, value))

    def env(self):
        env = dict(os.environ)
        env.update(HOME=self.root, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.runtime,
                   XDG_DATA_HOME=os.path.join(self.root, "data"), XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   TMPDIR=self.tmp)
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def log(self):
        text = ""
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                text += f.read()
        return text



def wait_for(condition, seconds):
    started = time.time()
    end = started + max(seconds, min(seconds * WAIT_SCALE, 300))
    held = False
    while time.time() < end:
        if condition():
            held = True
            break
        time.sleep(0.2)
    held = held or condition()
    gui_waitlog.report(held, started)
    return held


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                         capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def key(*keys):
    # Without a window manager the keyboard follows the pointer; windows sit at the top left.
    subprocess.run(["xdotool", "mousemove", "200", "200"])
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys))


def dialog_by_key(shortcut, title, seconds=60):
    """Presses the shortcut until the dialog is on screen (the window may still be loading)."""
    end = time.time() + seconds
    while time.time() < end:
        key(shortcut)
        if wait_for(lambda: window_id(title) is not None, 5):
            return True
    return False


def stop(process):
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()


def make_inputs():
    a = os.path.join(WORK, "a.pdf")
    # A two-page PDF with an outline, written by pdfprobe from a generated file.
    objects = [b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               b"/Resources << /Font << /F1 9 0 R >> >> >>",
               None,
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
               b"/Resources << /Font << /F1 9 0 R >> >> >>",
               None,
               b"<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
               b"<< /Title (Second page) /Parent 7 0 R /Dest [5 0 R /XYZ 0 792 0] >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    streams = {3: b"BT /F1 36 Tf 72 700 Td (Alpha page) Tj ET", 5: b"BT /F1 36 Tf 72 700 Td (Beta page) Tj ET"}
    write_pdf(os.path.join(WORK, "a-src.pdf"), objects, streams)
    subprocess.run(["qpdf", os.path.join(WORK, "a-src.pdf"), a], check=True)
    b = os.path.join(WORK, "b.png")
    subprocess.run(["convert", "-size", "300x200", "xc:orange", "-units", "PixelsPerInch", "-density", "72", b],
                   check=True)
    one = os.path.join(WORK, "c1.tif")
    two = os.path.join(WORK, "c2.tif")
    subprocess.run(["convert", "-size", "200x100", "xc:white", "-depth", "1", "-type", "bilevel",
                    "-compress", "group4", one], check=True)
    subprocess.run(["convert", "-size", "100x200", "xc:black", "-depth", "1", "-type", "bilevel",
                    "-compress", "group4", two], check=True)
    c = os.path.join(WORK, "c.tif")
    subprocess.run(["tiffcp", one, two, c], check=True)
    return a, b, c


def write_pdf(path, objects, streams):
    """A classic PDF of `objects` (object 1 the catalog); a None body is the stream of that index."""
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        if body is None:
            data = streams[i]
            body = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def combine(a, b, c):
    out_folder = os.path.join(WORK, "combined")
    shutil.rmtree(out_folder, ignore_errors=True)
    os.makedirs(out_folder, exist_ok=True)
    home = Home("combine", {"ExportPagesPath": out_folder + "/", "ImportFilePath": WORK,
                            "CombineFilesDlg\\showCreationDate": "false"})
    first = subprocess.Popen([PROGRAM, "--combine", a], env=home.env(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: "Initialization finished" in home.log(), 90), "the program starts with --combine")
        check(wait_for(lambda: window_id("Create a new document from files") is not None, 60),
              "the From Files dialog shows")
        subprocess.run([PROGRAM, b], env=home.env(), timeout=300)
        check(wait_for(lambda: "Try open file: " + b in home.log(), 30), "a second start hands over b.png")
        private = [d for d in os.listdir(home.tmp) if d.startswith("pardeel-")]
        check(private, "the private temporary folder exists: %s" % private)
        if private:
            with open(os.path.join(home.tmp, private[0], "jxv_selected_files.bin"), "w") as f:
                f.write(c + "\n")
        subprocess.run([PROGRAM, "--combine"], env=home.env(), timeout=300)
        check(wait_for(lambda: "Files to combine: " + c in home.log(), 30), "--combine hands over the list file")
        time.sleep(1)
        shot = os.path.join(WORK, "combine-dialog.png")
        subprocess.run(["import", "-window", "root", shot])
        # The dialog sits at the top left without a window manager (800 x 600): the two bookmark
        # check boxes are ticked with the mouse, then Return saves.
        for y in (505, 534):
            subprocess.run(["xdotool", "mousemove", "30", str(y), "click", "1"])
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", shot])
        subprocess.run(["xdotool", "mousemove", "400", "300"])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        out = os.path.join(out_folder, "untitled.pdf")
        check(wait_for(lambda: os.path.exists(out), 60), "Save writes the combined file")
        check(wait_for(lambda: window_id(".*untitled.pdf.*") is not None, 60), "the combined file opens in a tab")
        time.sleep(2)
        subprocess.run(["import", "-window", "root", os.path.join(WORK, "combined-tab.png")])
        if os.path.exists(out):
            info = run(["pdfinfo", out])
            check("Pages:           5" in info, "pdfinfo shows 2 + 1 + 2 pages")
            # The list keeps the order the files came in until the user sorts it: a, b, c.
            outline = run([PROBE, "outline", out])
            check("a\tpage 1" in outline and "Second page\tpage 2" in outline,
                  "the outline holds the file's bookmark and its own: %r" % outline)
            check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0, "qpdf --check")
            text = run(["pdftotext", "-f", "1", "-l", "1", out, "-"])
            check("Alpha page" in text, "page 1 holds a.pdf's first page")
            sizes = run(["pdfinfo", "-f", "1", "-l", "5", out])
            check("Page    4 size:  48 x 24 pts" in sizes and "Page    3 size:  300" in sizes,
                  "the TIFF pages and the image page keep their sizes")
            render = os.path.join(WORK, "combined-page1")
            os.makedirs(render, exist_ok=True)
            run([PROBE, "render", out, "--dpi", "72", "--pages", "4-4", "--out", render])
            check(os.path.isdir(render) and os.listdir(render), "pdfprobe renders page 4")
    finally:
        stop(first)


def pages():
    doc = os.path.join(WORK, "pages", "doc.pdf")
    home = Home("pages", {"new_page_width": "420", "new_page_height": "595", "new_page_num_pages": "3",
                          "new_page_position": "after_last", "ExportPagesPath": os.path.join(WORK, "pages") + "/"})
    os.makedirs(os.path.dirname(doc), exist_ok=True)
    shutil.copy(os.path.join(WORK, "a.pdf"), doc)
    process = subprocess.Popen([PROGRAM, doc], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: "Initialization finished" in home.log(), 90), "the program starts with doc.pdf")
        check(wait_for(lambda: window_id(".*doc.pdf.*") is not None, 60), "the document shows")
        check(dialog_by_key("ctrl+shift+n", "Insert Blank Pages"), "Ctrl+Shift+N opens Insert Blank Pages")
        key("Return")
        check(wait_for(lambda: window_id("Insert Blank Pages") is None, 30), "OK inserts the pages")
        time.sleep(1)
        subprocess.run(["import", "-window", "root", os.path.join(WORK, "after-insert.png")])
        for turn in range(2):
            check(dialog_by_key("ctrl+r", "Rotate Pages"), "Ctrl+R opens Rotate Pages")
            key("Return")
            check(wait_for(lambda: window_id("Rotate Pages") is None, 30), "OK rotates page 1")
        extracted = os.path.join(WORK, "pages", "page1.pdf")
        check(dialog_by_key("ctrl+shift+e", "Extract Pages"), "Ctrl+Shift+E opens Extract Pages")
        key("ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "20", extracted])
        key("Return")
        check(wait_for(lambda: os.path.exists(extracted), 30), "Export writes the extracted file")
        before = os.path.getmtime(doc)
        key("ctrl+s")
        check(wait_for(lambda: os.path.getmtime(doc) != before, 30), "Ctrl+S saves the document")
        time.sleep(1)
        box = run(["pdfinfo", "-f", "1", "-l", "5", "-box", doc])
        check("Pages:           5" in box, "two pages and three blank pages")
        check("Page    1 rot:   180" in box, "page 1 turned by 180 degrees")
        check("Page    5 size:  420 x 595 pts (A5)" in box, "the last page is A5")
        pages_json = json.loads(run(["qpdf", "--json", doc])).get("pages", [])
        check(len(pages_json) == 5, "qpdf --json lists five pages")
        check("Beta page" in run(["pdftotext", "-f", "2", "-l", "2", doc, "-"]), "page 2 keeps its text")
        if os.path.exists(extracted):
            check("Pages:           1" in run(["pdfinfo", extracted]), "the extracted file has the current page")
        # Each page operation is a step of Undo: two turns and the inserted pages go back, Redo
        # brings the pages again.
        def saved_after(keys, what):
            # The window takes the keys in order: the save writes what the keys before it made.
            stamp = os.path.getmtime(doc)
            key(*(list(keys) + ["ctrl+s"]))
            check(wait_for(lambda: os.path.getmtime(doc) != stamp, 30), "Ctrl+S saves the %s document" % what)

        saved_after(["ctrl+z"] * 3, "undone")
        box = run(["pdfinfo", "-f", "1", "-l", "5", doc])
        check("Pages:           2" in box, "three times Ctrl+Z takes the blank pages away again")
        check(re.search(r"Page\s+1 rot:\s+0\n", box) is not None, "and turns page 1 back: %s" % box[-200:])
        check("Alpha page" in run(["pdftotext", "-f", "1", "-l", "1", doc, "-"]), "page 1 is the first page again")
        saved_after(["ctrl+y"], "redone")
        check("Pages:           5" in run(["pdfinfo", doc]), "Ctrl+Y inserts the blank pages again")
        check(subprocess.run(["qpdf", "--check", doc], capture_output=True).returncode == 0,
              "qpdf --check passes the saved file")
        check(dialog_by_key("ctrl+n", "Create a new blank PDF"), "Ctrl+N opens Create a new blank PDF")
        key("Return")
        check(wait_for(lambda: window_id(".*untitled.*") is not None, 30), "a new untitled tab opens")
        subprocess.run(["import", "-window", "root", os.path.join(WORK, "new-tab.png")])
    finally:
        stop(process)


def write_form(path):
    """One page whose text field NOM sits under the field A, so its full name is "A.NOM"."""
    appearance = b"/Tx BMC BT /F1 10 Tf 2 6 Td (Alpha Value) Tj ET EMC"
    objects = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DA (/F1 10 Tf 0 g) "
               b"/DR << /Font << /F1 5 0 R >> >> >> >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> >> /Annots [7 0 R] >>",
               None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /T (A) /Kids [7 0 R] >>",
               b"<< /Type /Annot /Subtype /Widget /Parent 6 0 R /T (NOM) /FT /Tx /V (Alpha Value) "
               b"/Rect [100 600 300 620] /P 3 0 R /F 4 /DA (/F1 10 Tf 0 g) /AP << /N 8 0 R >> >>",
               b"<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /F1 5 0 R >> >> "
               b"/Length %d >>\nstream\n" % len(appearance) + appearance + b"\nendstream"]
    write_pdf(path, objects, {3: b"BT /F1 24 Tf 72 700 Td (Form page) Tj ET"})


def open_menu_entry(title, steps):
    """Opens a menu-bar menu by the keyboard (Alt, then Right along the bar, Down opens it on its
    first entry) and chooses the entry `steps` Downs below the first."""
    bar = ["File", "Edit", "View", "Objects", "Comments", "Forms", "Document", "Tools", "Help"]
    key("alt")
    for _ in range(bar.index(title)):
        key("Right")
    key("Down")
    for _ in range(steps):
        key("Down")
    key("Return")


def replace_form():
    folder = os.path.join(WORK, "replaceform")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    doc = os.path.join(folder, "doc.pdf")
    form = os.path.join(folder, "form.pdf")
    shutil.copy(os.path.join(WORK, "a.pdf"), doc)
    write_form(form)
    home = Home("replaceform-home", {})
    process = subprocess.Popen([PROGRAM, doc], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: "Initialization finished" in home.log(), 90), "the program starts with doc.pdf")
        check(wait_for(lambda: window_id(".*doc.pdf.*") is not None, 60), "the document shows")
        # Document > Replace Pages, the entry below Insert Blank Pages; the menu bar may not take
        # the keyboard before the window has settled, so the keys repeat until the dialog shows.
        end = time.time() + 120
        while window_id("Replace Pages") is None and time.time() < end:
            open_menu_entry("Document", 1)
            wait_for(lambda: window_id("Replace Pages") is not None, 5)
        dialog = window_id("Replace Pages")
        check(dialog is not None, "Document > Replace Pages opens the dialog")
        if dialog is None:
            return
        subprocess.run(["import", "-window", "root", os.path.join(folder, "dialog.png")])
        geometry = run(["xdotool", "getwindowgeometry", "--shell", dialog])
        place = dict(line.split("=", 1) for line in geometry.split())
        # The File box of New Pages: typing a path loads the source and enables OK.
        subprocess.run(["xdotool", "mousemove", str(int(place["X"]) + FILE_BOX[0]),
                        str(int(place["Y"]) + FILE_BOX[1]), "click", "1"])
        subprocess.run(["xdotool", "type", "--delay", "20", form])
        time.sleep(1)
        subprocess.run(["import", "-window", "root", os.path.join(folder, "dialog-filled.png")])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        check(wait_for(lambda: window_id("Replace Pages") is None, 30), "OK replaces page 1")
        before = os.path.getmtime(doc)
        key("ctrl+s")
        check(wait_for(lambda: os.path.getmtime(doc) != before, 30), "Ctrl+S saves the document")
        time.sleep(1)
        subprocess.run(["import", "-window", "root", os.path.join(folder, "replaced.png")])
        judge_form_page(doc, 1, 2)
    finally:
        stop(process)


# Where the File box of the Replace Pages dialog sits from the dialog's top left corner.
FILE_BOX = (205, 160)


def judge_form_page(path, page, count):
    """The saved file holds `count` pages, page `page` the form page with its field A.NOM."""
    check(subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0,
          "qpdf --check passes %s" % os.path.basename(path))
    check("Pages:           %d" % count in run(["pdfinfo", path]), "%s has %d pages" % (os.path.basename(path), count))
    check("Form page" in run(["pdftotext", "-f", str(page), "-l", str(page), path, "-"]),
          "page %d holds the form page's text" % page)
    data = json.loads(run(["qpdf", "--json", "--json-key=qpdf", "--json-key=pages", path]) or "{}")
    objects = data.get("qpdf", [{}, {}])[1] if isinstance(data.get("qpdf"), list) else {}

    def value(ref):
        entry = objects.get("obj:" + ref) if isinstance(ref, str) and ref.endswith(" R") else None
        return entry.get("value") if isinstance(entry, dict) else ref

    trailer = objects.get("trailer", {}).get("value", {})
    catalog = value(trailer.get("/Root")) or {}
    acroform = value(catalog.get("/AcroForm")) or {}
    # Every widget the field tree reaches, with its full name.
    reached = {}

    def walk(ref, prefix, depth=0):
        node = value(ref) or {}
        name = node.get("/T", "")
        name = name[2:] if name.startswith("u:") else name
        full = prefix + "." + name if prefix and name else prefix or name
        kids = value(node.get("/Kids")) or []
        if node.get("/Subtype") == "/Widget":
            reached[ref] = full
        for kid in kids if depth < 20 else []:
            walk(kid, full, depth + 1)

    for field in value(acroform.get("/Fields")) or []:
        walk(field, "")
    check(list(reached.values()) == ["A.NOM"], "the form's /Fields tree reaches the widget as A.NOM: %s" % reached)
    pages_json = data.get("pages") or []
    page_dict = value(pages_json[page - 1].get("object")) if len(pages_json) >= page else {}
    annots = value((page_dict or {}).get("/Annots")) or []
    check(bool(reached) and set(reached) <= set(annots), "the widget is page %d's: %s" % (page, annots))
    fields = run([PROBE, "fields", path])
    check('"A.NOM"' in fields and "Alpha Value" in fields, "pdfprobe fields lists A.NOM with its value: %s" % fields[:400])


def main():
    os.makedirs(WORK, exist_ok=True)
    a, b, c = make_inputs()
    parts = sys.argv[4:] or ["combine", "pages", "replaceform"]
    if "combine" in parts:
        combine(a, b, c)
    if "pages" in parts:
        pages()
    if "replaceform" in parts:
        replace_form()
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
