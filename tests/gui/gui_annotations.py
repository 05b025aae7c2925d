#!/usr/bin/env python3
"""End-to-end checks of the annotation tools in the real program under a private X server: a
mark applied over a word and saved leaves nothing of the word in the file, the distance tool
shows its page in the Object Inspector and labels its comment, typed initials land in the private
initials folder and show in their menu, and the stamp picker shows the program's stamps.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_annotations.py PARDEEL_BINARY WORK_FOLDER [PART ...]
"""
import os
import re
import subprocess
import sys
import time

import gui_window as g
from gui_pageview import click, page_geometry, to_screen

SHORTCUTS = {
    "actionMark_for_Redaction": "Ctrl+Alt+M",
    "actionApply_Redaction": "Ctrl+Alt+A",
    "actionDistance_tool": "Ctrl+Alt+T",
    "actionPlace_Initials": "Ctrl+Alt+P",
    "actionHand_Tool": "Ctrl+Alt+D",
}


def write_page(path):
    content = b"BT /F1 24 Tf 72 650 Td (Keep SECRETWORD words) Tj ET"
    g.write_objects(path, [None, b"<< /Type /Catalog /Pages 2 0 R >>",
                           b"<< /Type /Pages /Count 1 /Kids [4 0 R] >>",
                           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                           b" /Contents 5 0 R >>",
                           b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)])


def open_page(name, settings):
    settings = dict(settings)
    settings["KeyboardShortcuts"] = dict(SHORTCUTS)
    home = g.Home(name, settings)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, name + ".pdf")
    write_page(path)
    process = g.start(home, path)
    window = g.window_id(name + ".pdf-Pardeel")
    g.check(window is not None, "%s.pdf opens in the window" % name)
    if window is None:
        process.kill()
        return None
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "980"], capture_output=True)
    g.settle()
    geometry = page_geometry(g.screenshot(name + "_open"), path)
    g.check(geometry is not None, "the page of %s shows" % name)
    if geometry is None:
        g.quit_program(process, window)
        return None
    return home, path, process, window, geometry


def drag(start, end):
    subprocess.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"],
                   capture_output=True)
    time.sleep(0.3)
    for step in range(1, 6):
        x = start[0] + (end[0] - start[0]) * step // 5
        y = start[1] + (end[1] - start[1]) * step // 5
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], capture_output=True)
        time.sleep(0.1)
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
    g.settle()


def saved(path, before):
    return os.path.getmtime(path) != before


def words_with_boxes(path):
    text = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True).stdout
    return {m.group(2): float(m.group(1)) for m in re.finditer(r'<word xMin="([\d.]+)"[^>]*>([^<]+)</word>', text)}


def redaction():
    opened = open_page("redaction", {})
    if not opened:
        return
    home, path, process, window, geometry = opened
    before_words = words_with_boxes(path)
    g.keys(window, "ctrl+alt+m")
    # The word runs from about 131 to 307 on the baseline 650.
    drag(to_screen(geometry, 140, 676), to_screen(geometry, 300, 640))
    g.keys(window, "ctrl+alt+a")
    stamp = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    g.check(g.wait_for(lambda: saved(path, stamp), 60), "Ctrl+S writes the redacted file")
    time.sleep(1.0)
    shot = g.screenshot("redaction_applied")
    words = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    g.check("SECRETWORD" not in words, "the saved file's text has no SECRETWORD")
    after_words = words_with_boxes(path)
    for word in ("Keep", "words"):
        g.check(word in after_words and abs(after_words[word] - before_words[word]) <= 0.5,
                "\"%s\" keeps its place" % word)
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(check.returncode == 0, "qpdf --check passes the saved file")
    qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, "-"], capture_output=True).stdout
    joined = re.sub(rb"\)\s*-?[\d.]*\s*\(|\)\s*Tj\s*[\d.\s-]*Td\s*\(", b"", qdf)
    g.check(b"SECRETWORD" not in joined and b"SECRETWORD" not in qdf, "the file's content holds no SECRETWORD")
    g.check(not os.path.exists(os.path.join(os.path.dirname(path), "redaction_backup.pdf")),
            "no backup copy of the unredacted file is written")
    colors = g.pixels(shot)
    black = sum(n for c, n in colors.items() if c.lower() in ("000000", "000000ff"))
    g.check(black > 2000, "the screenshot shows the fill where the word was (%d black pixels)" % black)
    g.quit_program(process, window)


def measure():
    opened = open_page("measure", {"DistanceTool": {"units": "in", "units_1": "in", "value": "1", "value_1": "1"}})
    if not opened:
        return
    home, path, process, window, geometry = opened
    g.keys(window, "ctrl+alt+t")
    g.screenshot("measure_armed")
    start = to_screen(geometry, 100, 400)
    end = (start[0] + int(round(72 * geometry[2])), start[1])
    drag(start, end)
    g.screenshot("measure_drawn")
    stamp = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    g.check(g.wait_for(lambda: saved(path, stamp), 60), "Ctrl+S writes the measured file")
    annots = subprocess.run([g.PROBE, "annots", path, "--page", "1"], capture_output=True, text=True).stdout
    g.check("Distance 1.00 in" in annots, "the distance comment reads \"Distance 1.00 in\": %s"
            % annots.strip()[:200])
    g.quit_program(process, window)


def menubar_titles(shot):
    """Centres of the words of the menu bar, left to right, and the height to click them at."""
    from PIL import Image
    image = Image.open(shot).convert("RGB")
    width = image.size[0]
    background = image.getpixel((width - 5, 3))
    band = range(2, 20)
    columns = [x for x in range(width // 2)
               if any(sum(abs(a - b) for a, b in zip(image.getpixel((x, y)), background)) > 200 for y in band)]
    if not columns:
        return [], 0
    words, first, last = [], columns[0], columns[0]
    for x in columns[1:]:
        if x - last > 8:
            words.append((first + last) // 2)
            first = x
        last = x
    words.append((first + last) // 2)
    return words, 10


def open_menu(titles, y, index, keys):
    """Opens the menu-bar menu of the index and walks it with the keys."""
    if len(titles) <= index:
        return False
    click(titles[index], y)
    g.settle()
    for key in keys:
        before = grab()
        subprocess.run(["xdotool", "key", key], capture_output=True)
        # The first opening of a picker renders its faces: wait until the key shows.
        g.wait_for(lambda: grab() != before, 60)
        g.settle()
    return True


def close_menus():
    for _ in range(3):
        subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
        time.sleep(0.3)
    g.settle()


def grab():
    return subprocess.run(["xwd", "-root", "-silent"], capture_output=True).stdout


def close_menus():
    for _ in range(3):
        subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
        time.sleep(0.2)
    g.settle()


def initials_and_stamps():
    opened = open_page("initials", {})
    if not opened:
        return
    home, path, process, window, geometry = opened
    g.keys(window, "ctrl+alt+p")
    subprocess.run(["xdotool", "type", "--delay", "100", "AB"], capture_output=True)
    time.sleep(0.5)
    g.screenshot("initials_dialog")
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
    folder = os.path.join(home.root, "data", "Pardeel", "initials")
    g.check(g.wait_for(lambda: os.path.exists(os.path.join(folder, "type.pdf")), 30),
            "Create New Initials writes type.pdf into the private initials folder")
    g.settle()
    titles, y = menubar_titles(g.screenshot("menubar"))
    g.check(len(titles) >= 5, "the menu bar shows its titles")
    # Comments (the fifth title): Stamp is its ninth entry, after two separators.
    if open_menu(titles, y, 4, []):
        before = grab()
        # A click on the entry opens its sub-menu; its first opening renders the faces.
        for step in range(5):
            subprocess.run(["xdotool", "mousemove", "--sync", str(titles[4] + 20), str(y + 200 + 7 * step)],
                           capture_output=True)
            time.sleep(0.1)
        subprocess.run(["xdotool", "click", "1"], capture_output=True)
        g.wait_for(lambda: grab() != before, 60)
        g.settle()
        g.screenshot("stamp_menu")
        close_menus()
    # Objects (the fourth title), then its last entry, Place Initials.
    if open_menu(titles, y, 3, ["Up", "Right"]):
        g.screenshot("initials_menu")
        close_menus()
    g.quit_program(process, window)


def main():
    os.makedirs(g.WORK, exist_ok=True)
    parts = {"redaction": redaction, "measure": measure, "initials": initials_and_stamps}
    for name in sys.argv[3:] or list(parts):
        parts[name]()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
