#!/usr/bin/env python3
"""Headers, footers, watermarks and a batch of files in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_decorations.py PARDEEL_BINARY WORK_FOLDER
Ctrl+Shift+H opens the header and footer dialog on a 12-page file; "<<1 of n>>" typed into the
centre footer box, OK and Ctrl+S write footers that pdftotext reads on every page. A restart on the
saved file and Header and Footer > Delete (given a shortcut in the settings) remove them again,
which shows the restarted program recognised them. Ctrl+Shift+W with "DRAFT" writes a watermark,
and a second one, "FINAL", takes its place; Watermark > Delete opens "Delete Watermarks".
Add To Multiple Files on three open files with a Bates footer and "Save and close files after
numeration" numbers them in list order and closes their tabs.
"""
import os
import re
import subprocess
import sys
import time

import gui_window as g
from gui_window import check, screenshot, wait_for, window_id

WORK = g.WORK


def write_pdf(path, count):
    """A file of `count` Letter pages, each with one line of text at the top."""
    objects = [None, b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(count)), count),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i in range(count):
        content = b"BT /F1 14 Tf 72 700 Td (Body of page %d) Tj ET" % (i + 1)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents %d 0 R >>" % (5 + 2 * i))
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    g.write_objects(path, objects)


def Home(name, shortcuts):
    return g.Home(name, {"KeyboardShortcuts": dict(shortcuts)} if shortcuts else {})


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
    x, y = map(int, re.search(r"Position: (-?\d+),(-?\d+)", out).groups())
    w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", out).groups())
    return x, y, w, h


def point_at(window):
    """Moves the pointer into the window: without a window manager the keyboard follows it. The
    move is waited for, so the keys typed next go to the window (on a loaded machine the first
    letters typed went elsewhere before)."""
    x, y, w, h = geometry(window)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)])


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys))


def screenshot(name):
    path = os.path.join(WORK, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def text_of(pdf, page):
    return subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True).stdout


def modified_since(path, stamp):
    return os.path.exists(path) and os.path.getmtime(path) > stamp


class Program:
    def __init__(self, home, pdf):
        self.home = home
        self.process = subprocess.Popen([g.PROGRAM, pdf], env=home.env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        check(wait_for(lambda: "Initialization finished" in home.log(), 120), "the program starts with " + pdf)
        check(wait_for(lambda: window_id(".*Pardeel.*") is not None, 120), "its window shows")

    def open_dialog(self, keys, title):
        """Presses the keys until the dialog is there (the window may still be loading pages)."""
        dialog = None
        end = time.time() + 120
        while dialog is None and time.time() < end:
            main = window_id(".*Pardeel.*")
            if main:
                subprocess.run(["xdotool", "windowactivate", "--sync", main], capture_output=True)
                point_at(main)
                key(keys)
            wait_for(lambda: window_id(title) is not None, 5)
            dialog = window_id(title)
        check(dialog is not None, "%s opens \"%s\"" % (keys, title))
        return dialog

    def click_ok(self, dialog, title):
        """Clicks the OK button at the dialog's lower right, left of Cancel."""
        x, y, w, h = geometry(dialog)
        for dx in (160, 140, 180, 120, 200):
            subprocess.run(["xdotool", "mousemove", str(x + w - dx), str(y + h - 22), "click", "1"])
            if wait_for(lambda: window_id(title) is None, 5):
                return True
        return False

    def save(self, path):
        stamp = os.path.getmtime(path)
        end = time.time() + 120
        while time.time() < end and not modified_since(path, stamp):
            main = window_id(".*Pardeel.*")
            if main:
                subprocess.run(["xdotool", "windowactivate", "--sync", main], capture_output=True)
                point_at(main)
            key("ctrl+s")
            wait_for(lambda: modified_since(path, stamp), 10)
        if not modified_since(path, stamp):
            screenshot("not-saved-" + os.path.basename(path))
        check(modified_since(path, stamp), "Ctrl+S writes " + os.path.basename(path))
        time.sleep(0.5)

    def quit(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def header_footer_round():
    pdf = os.path.join(WORK, "twelve.pdf")
    write_pdf(pdf, 12)
    program = Program(Home("header", {}), pdf)
    try:
        title = "Add Header and Footer"
        dialog = program.open_dialog("ctrl+shift+h", title)
        if dialog is None:
            return
        point_at(dialog)
        # The left header box has the focus; four Tabs lead to the centre footer box.
        for _ in range(4):
            key("Tab")
        subprocess.run(["xdotool", "type", "--delay", "30", "<<1 of n>>"])
        screenshot("header-dialog")
        check(program.click_ok(dialog, title), "OK closes the dialog")
        program.save(pdf)
    finally:
        program.quit()
    check(all("%d of 12" % p in text_of(pdf, p) for p in range(1, 13)), "pdftotext finds 1 of 12 ... 12 of 12")
    check("1 of 12" not in text_of(pdf, 2), "page 2 holds its own number only")
    footer = subprocess.run(["pdftotext", "-bbox", "-f", "3", "-l", "3", pdf, "-"], capture_output=True, text=True).stdout
    # "3 of 12": the count word lies between the bottom margin (36 pt) and the page's foot.
    tops = [float(m.group(1)) for m in re.finditer(r'yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">12</word>', footer)]
    check(len(tops) == 1 and 792 - 72 < tops[0] < 792, "the footer stands in the footer band: %s" % tops)

    program = Program(Home("delete", {"actionDeleteHeader": "Ctrl+Shift+F11"}), pdf)
    try:
        title = "Delete Headers and Footers"
        dialog = program.open_dialog("ctrl+shift+F11", title)
        if dialog is None:
            return
        point_at(dialog)
        key("Return")
        check(wait_for(lambda: window_id(title) is None, 30), "Return confirms the deletion")
        program.save(pdf)
    finally:
        program.quit()
    check(all("of 12" not in text_of(pdf, p) for p in range(1, 13)), "the restarted program found and removed the footers")
    check("Body of page 5" in text_of(pdf, 5), "the pages keep their own text")
    rc = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    check(rc.returncode == 0, "qpdf --check accepts the file: %s" % rc.stdout[-300:])


def watermark_round():
    pdf = os.path.join(WORK, "watermark.pdf")
    write_pdf(pdf, 3)
    program = Program(Home("watermark", {"actionDeleteWatermark": "Ctrl+Shift+F10"}), pdf)
    try:
        title = "Add Watermark"
        dialog = program.open_dialog("ctrl+shift+w", title)
        if dialog is None:
            return
        point_at(dialog)
        subprocess.run(["xdotool", "type", "--delay", "30", "DRAFT"])
        check(program.click_ok(dialog, title), "OK closes the watermark dialog")
        program.save(pdf)
        # Without a window manager the window keeps its first size: made large, it shows the page whole.
        main = window_id(".*Pardeel.*")
        if main:
            subprocess.run(["xdotool", "windowsize", "--sync", main, "1280", "1000"], capture_output=True)
        g.settle()
        shot = screenshot("watermark-window")
        # The page as the window shows it after the save, against our render of the saved file.
        matches, report = g.compare_with_render(shot, pdf, 1, "watermark-page")
        check(matches is True, "the page area matches pdfprobe render of the saved file: %s" % report)
        check(all("DRAFT" in text_of(pdf, p) for p in range(1, 4)), "every page carries DRAFT")
        # A second watermark replaces the first.
        dialog = program.open_dialog("ctrl+shift+w", title)
        if dialog is None:
            return
        point_at(dialog)
        subprocess.run(["xdotool", "type", "--delay", "30", "FINAL"])
        check(program.click_ok(dialog, title), "OK closes the second watermark dialog")
        program.save(pdf)
        dialog = program.open_dialog("ctrl+shift+F10", "Delete Watermarks")
        if dialog is not None:
            screenshot("delete-watermarks")
            point_at(dialog)
            key("Escape")
            check(wait_for(lambda: window_id("Delete Watermarks") is None, 30), "Escape closes Delete Watermarks")
    finally:
        program.quit()
    check(all("FINAL" in text_of(pdf, p) and "DRAFT" not in text_of(pdf, p) for p in range(1, 4)),
          "every page carries FINAL in place of DRAFT")
    rc = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    check(rc.returncode == 0, "qpdf --check accepts the watermarked file")


def batch_round():
    """Three open files numbered in one run with a Bates footer, saved and closed."""
    files = []
    for name, count in (("A", 3), ("B", 2), ("C", 2)):
        path = os.path.join(WORK, "batch-%s.pdf" % name)
        write_pdf(path, count)
        files.append(path)
    home = Home("batch", {"actionAddHeaderToMultiple": "Ctrl+Shift+F12"})
    program = Program(home, files[0])
    try:
        # The other two files open in tabs of the same window.
        for path in files[1:]:
            subprocess.run([g.PROGRAM, path], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=300)
        check(wait_for(lambda: "batch-C.pdf" in home.log() or window_id(".*batch-C.*") is not None, 60),
              "the three files are open")
        time.sleep(1)
        title = "Add Header and Footer to Multiple Files"
        dialog = program.open_dialog("ctrl+shift+F12", title)
        if dialog is None:
            return
        point_at(dialog)
        key("alt+o")
        key("alt+c")
        g.settle()
        screenshot("batch-list")
        key("Return")
        check(wait_for(lambda: window_id(title) is None, 30), "the list is confirmed")
        header = "Add Header and Footer"
        check(wait_for(lambda: window_id(header) is not None, 60), "the header and footer dialog opens in batch mode")
        hf = window_id(header)
        if hf is None:
            return
        point_at(hf)
        for _ in range(4):
            key("Tab")
        subprocess.run(["xdotool", "type", "--delay", "30", "<<Bates Number#6#1>>"])
        stamps = {p: os.path.getmtime(p) for p in files}
        check(program.click_ok(hf, header), "OK starts the numbering")
        check(wait_for(lambda: all(modified_since(p, stamps[p]) for p in files), 120), "the three files are saved")
        time.sleep(1)
        screenshot("batch-done")
        texts = {os.path.basename(p): " ".join(text_of(p, n) for n in range(1, 4)) for p in files}
        numbers = sorted(int(m) for t in texts.values() for m in re.findall(r"\b(0000\d\d)\b", t))
        check(numbers == list(range(1, 8)), "the files carry 000001 to 000007 between them: %s" % numbers)
        # The list holds the current document (C, opened last) first, then the open files in tab order.
        per_file = {name: [int(m) for m in re.findall(r"\b(0000\d\d)\b", t)] for name, t in texts.items()}
        check(per_file == {"batch-C.pdf": [1, 2], "batch-A.pdf": [3, 4, 5], "batch-B.pdf": [6, 7]},
              "the numbers run on in list order: %s" % per_file)
        screenshot("batch-tabs")
        check(window_id(".*batch-.*") is None, "the numbered files' tabs are gone")
    finally:
        program.quit()


def main():
    os.makedirs(WORK, exist_ok=True)
    header_footer_round()
    watermark_round()
    batch_round()
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
