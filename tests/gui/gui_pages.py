#!/usr/bin/env python3
"""Page organisation in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_pages.py PARDEEL PDFPROBE WORK_FOLDER
combine: a.pdf (with an outline) starts the program with "--combine", a second start adds b.png,
    a third start "--combine" adds what the Explorer list file names (c.tif, two pages); Return
    saves the combined file, which opens in a new tab. pdfinfo, pdfprobe outline and a render
    comparison of page 1 judge it.
pages: on an open document, Ctrl+Shift+N inserts the remembered blank A5 pages after the last,
    Ctrl+R twice turns page 1 by 180 degrees, Ctrl+Shift+E extracts the current page, Ctrl+S
    saves; pdfinfo -box, qpdf --json and pdftotext show each change. Ctrl+N makes a new tab of
    three blank pages.
"""
import json
import os
import shutil
import subprocess
import sys
import time

PROGRAM = os.path.abspath(sys.argv[1])
PROBE = os.path.abspath(sys.argv[2])
WORK = os.path.abspath(sys.argv[3])
failures = []
# Wait bounds are for hangs only; a loaded machine stretches them (see gui_window.py).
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
    end = time.time() + seconds * WAIT_SCALE
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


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
    with open(os.path.join(WORK, "a-src.pdf"), "wb") as f:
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
        f.write(out)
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
        subprocess.run([PROGRAM, b], env=home.env(), timeout=60)
        check(wait_for(lambda: "Try open file: " + b in home.log(), 30), "a second start hands over b.png")
        private = [d for d in os.listdir(home.tmp) if d.startswith("pardeel-")]
        check(private, "the private temporary folder exists: %s" % private)
        if private:
            with open(os.path.join(home.tmp, private[0], "jxv_selected_files.bin"), "w") as f:
                f.write(c + "\n")
        subprocess.run([PROGRAM, "--combine"], env=home.env(), timeout=60)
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
            # The list is sorted by base name, descending, until the user sorts it: c, b, a.
            outline = run([PROBE, "outline", out])
            check("a\tpage 4" in outline and "Second page\tpage 5" in outline,
                  "the outline holds the file's bookmark and its own: %r" % outline)
            check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0, "qpdf --check")
            text = run(["pdftotext", "-f", "4", "-l", "4", out, "-"])
            check("Alpha page" in text, "page 4 holds a.pdf's first page")
            sizes = run(["pdfinfo", "-f", "1", "-l", "5", out])
            check("Page    1 size:  48 x 24 pts" in sizes and "Page    3 size:  300" in sizes,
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
        check(dialog_by_key("ctrl+n", "Create a new blank PDF"), "Ctrl+N opens Create a new blank PDF")
        key("Return")
        check(wait_for(lambda: window_id(".*untitled.*") is not None, 30), "a new untitled tab opens")
        subprocess.run(["import", "-window", "root", os.path.join(WORK, "new-tab.png")])
    finally:
        stop(process)


def main():
    os.makedirs(WORK, exist_ok=True)
    a, b, c = make_inputs()
    parts = sys.argv[4:] or ["combine", "pages"]
    if "combine" in parts:
        combine(a, b, c)
    if "pages" in parts:
        pages()
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
