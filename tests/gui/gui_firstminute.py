#!/usr/bin/env python3
"""The first minute of a newcomer in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1600x1000x24" python3 gui_firstminute.py PARDEEL PDFPROBE WORK_FOLDER

1. First start with no stored settings and a document on the command line: the window takes most
   of the screen and the first page is fitted to the width of its view.
2. The comments of a document exported to FDF through the dialog and imported into a copy:
   after a save, pdfprobe lists the same comments in the copy.
Every step waits for a condition (a window, a file, a log line), never for a fixed time.
"""
import os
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



def wait_for(condition, seconds=60):
    """Polls until the condition holds; generous, since the machine may be loaded."""
    started = time.time()
    end = started + max(seconds, min(seconds * WAIT_SCALE, 300))
    value = None
    while time.time() < end:
        value = condition()
        if value:
            break
        time.sleep(0.1)
    if not value:
        value = condition()
    gui_waitlog.report(bool(value), started)
    return value


class Home:
    """A private home; settings written only when given (none: a true first start)."""

    def __init__(self, name, general=None, groups=None):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.config = os.path.join(self.root, "config")
        self.logs = os.path.join(self.root, "logs")
        self.runtime = os.path.join(self.root, "runtime")
        for folder in (self.config, self.logs, self.runtime, os.path.join(self.root, "tmp")):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        if general is not None or groups:
            os.makedirs(os.path.join(self.config, "Tolvane"), exist_ok=True)
            with open(os.path.join(self.config, "Tolvane", "Pardeel 5.conf"), "w") as f:
                f.write("[General]\n")
                for key, value in (general or {}).items():
                    f.write("%s=%s\n" % (key.replace(" ", "%20"), str(value).replace("{logs}", self.logs)))
                for group, values in (groups or {}).items():
                    f.write("\n[%s]\n" % group)
                    for key, value in values.items():
                        f.write("%s=%s\n" % (key, value))

    def env(self):
        env = dict(os.environ)
        env.update(HOME=self.root, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.runtime,
                   XDG_DATA_HOME=os.path.join(self.root, "data"), XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   TMPDIR=os.path.join(self.root, "tmp"))
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def log(self):
        text = ""
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                text += f.read()
        return text


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], capture_output=True,
                         text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def started_window(process, title):
    """The program's window with the title, or None once the program has ended without one."""
    found = wait_for(lambda: window_id(title) or (process.poll() is not None and "ended"), 300)
    if found == "ended":
        print("     the program ended with status %s before its window showed" % process.returncode, flush=True)
        return None
    return found


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def key(window, sequence):
    """The keys to a window: without a window manager the input focus is set directly."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", sequence], capture_output=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], capture_output=True)


def screenshot(name):
    path = os.path.join(WORK, name + ".png")
    subprocess.run("xwd -root -silent | convert xwd:- " + path, shell=True, check=True)
    return path


def page_and_view(path):
    """The widest run of white columns in the middle row band (the page) and the run of the view's
    background colour around it (the page view), as (page left, page right, view left, view right)."""
    import numpy
    from PIL import Image
    pixels = numpy.asarray(Image.open(path).convert("RGB")).astype(int)
    height = pixels.shape[0]
    row = pixels[height // 2]
    white = numpy.all(row >= 250, axis=1)
    best, start = (0, 0), None
    for x, on in enumerate(list(white) + [False]):
        if on and start is None:
            start = x
        elif not on and start is not None:
            if x - start > best[1] - best[0]:
                best = (start, x)
            start = None
    if best[1] - best[0] < 50:
        return None
    left, right = best
    background = row[max(left - 3, 0)].copy()
    view_left = max(left - 3, 0)
    while view_left > 0 and numpy.abs(row[view_left - 1] - background).max() <= 8:
        view_left -= 1
    view_right = min(right + 2, len(row) - 1)
    while view_right + 1 < len(row) and numpy.abs(row[view_right + 1] - background).max() <= 8:
        view_right += 1
    return left, right, view_left, view_right + 1


def write_pdf(path, annots):
    """A one-page Letter PDF with a line of text and the given annotation dictionaries."""
    content = b"BT /F1 24 Tf 72 700 Td (Comments here) Tj ET"
    objects = [None, b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Count 1 /Kids [4 0 R] >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", None,
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    refs = []
    for annot in annots:
        objects.append(annot)
        refs.append(b"%d 0 R" % (len(objects) - 1))
    objects[4] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                  b"/Contents 5 0 R /Annots [%s] >>" % b" ".join(refs))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number in range(1, len(objects)):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % len(objects)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects), xref)
    with open(path, "wb") as f:
        f.write(out)


def annots(path):
    """The page's comments as pdfprobe lists them, without object numbers (they differ in a copy)."""
    out = subprocess.run([PROBE, "annots", path, "--page", "1"], capture_output=True, text=True).stdout
    import json
    try:
        data = json.loads(out)
    except ValueError:
        return sorted(line for line in out.splitlines() if line.strip())
    rows = data if isinstance(data, list) else data.get("annots", [])
    keep = ("subtype", "contents", "author", "rect")
    return sorted(tuple((k, str(row.get(k))) for k in keep if k in row) for row in rows)


def quit_program(process, window):
    if window:
        key(window, "ctrl+q")
    try:
        process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()


def first_start():
    home = Home("first")
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    pdf = os.path.join(docs, "first.pdf")
    write_pdf(pdf, [])
    process = subprocess.Popen([PROGRAM, pdf], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = started_window(process, "first.pdf-Pardeel")
    check(window is not None, "first start: the window shows the document")
    if not window:
        process.kill()
        return
    size = wait_for(lambda: geometry(window) if geometry(window)[0] >= 1200 else None, 20) or geometry(window)
    check(size[0] >= 1200 and size[1] >= 800, "first start: the window is %dx%d on a 1600x1000 screen" % size)
    # The page fills the width of its view (the view's background shows only a narrow margin).
    found = wait_for(lambda: page_and_view(screenshot("first_start")), 30)
    if found:
        left, right, view_left, view_right = found
        page_width, view_width = right - left, view_right - view_left
        check(page_width >= 0.85 * view_width,
              "first start: the page is fitted to the width of its view (page %d of %d pixels)" %
              (page_width, view_width))
    else:
        check(False, "first start: a page shows in the screenshot")
    # Recognition and scanning load their libraries on first use, not with the first window.
    loaded = loaded_libraries(process.pid)
    for name in ("libtesseract", "liblept", "libopencv_photo", "libsane"):
        check(not any(library.startswith(name) for library in loaded),
              "first start: %s is not loaded before it is used" % name)
    quit_program(process, window)


def loaded_libraries(pid):
    """The file names of the shared libraries mapped into the process."""
    with open("/proc/%d/maps" % pid) as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


def comment_data():
    # Shortcuts for the two data commands (the menus have none), so keys reach them.
    home = Home("data", {"file_logging": "true", "logfiles_path": "{logs}"},
                {"KeyboardShortcuts": {"actionExport_Comments_Data": "Ctrl+Alt+E",
                                       "actionImport_Comments_Data": "Ctrl+Alt+I"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    source = os.path.join(docs, "source.pdf")
    write_pdf(source, [
        b"<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (First note) /T (Ann) /NM (a1) /F 4 "
        b"/C [1 1 0] >>",
        b"<< /Type /Annot /Subtype /FreeText /Rect [200 400 400 440] /Contents (A remark) /T (Bob) /NM (a2) "
        b"/F 4 /DA (/Helv 12 Tf 0 0 1 rg) >>",
    ])
    copy = os.path.join(docs, "copy.pdf")
    write_pdf(copy, [])
    process = subprocess.Popen([PROGRAM, source], env=home.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    window = started_window(process, "source.pdf-Pardeel")
    check(window is not None, "the program shows the document with comments")
    if not window:
        process.kill()
        return
    wait_for(lambda: "Initialization finished" in home.log(), 30)

    # Export Comments Data: the save dialog takes the path typed into it.
    fdf = os.path.join(docs, "exported.fdf")
    key(window, "ctrl+alt+e")
    dialog = wait_for(lambda: window_id("Save As..."), 20)
    check(dialog is not None, "Export Comments Data opens its save dialog")
    if dialog:
        key(dialog, "ctrl+a")
        type_text(fdf)
        key(dialog, "Return")
    check(wait_for(lambda: os.path.exists(fdf) and os.path.getsize(fdf) > 0, 30), "the comments are written to FDF")

    # The copy opens in a second tab (a second start hands it over); the import goes into it.
    subprocess.run([PROGRAM, copy], env=home.env(), timeout=300, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    copy_window = wait_for(lambda: window_id("copy.pdf-Pardeel"), 30)
    check(copy_window is not None, "the copy opens in a new tab")
    if copy_window:
        key(copy_window, "ctrl+alt+i")
        dialog = wait_for(lambda: window_id("Open File"), 20)
        check(dialog is not None, "Import Comments Data opens its open dialog")
        if dialog:
            key(dialog, "ctrl+a")
            type_text(fdf)
            key(dialog, "Return")
        modified = wait_for(lambda: window_id(r"\*copy.pdf-Pardeel"), 30)
        check(modified is not None, "the import marks the copy modified")
        before = os.path.getmtime(copy)
        key(modified or copy_window, "ctrl+s")
        check(wait_for(lambda: os.path.getmtime(copy) != before and window_id("copy.pdf-Pardeel"), 30),
              "the copy is saved")
        screenshot("imported_comments")
        original, imported = annots(source), annots(copy)
        comments = [line for line in original if "\t" in str(line)]
        check(len(comments) == 2 and original == imported,
              "pdfprobe annots lists the same comments in the copy: %s / %s" % (original, imported))
    quit_program(process, copy_window or window)


def main():
    os.makedirs(WORK, exist_ok=True)
    first_start()
    comment_data()
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
