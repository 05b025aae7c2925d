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
    "actionPerimeter_tool": "Ctrl+Alt+R",
    "actionArea_tool": "Ctrl+Alt+Y",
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
    return open_written(name, settings, write_page)


def open_written(name, settings, write):
    """Starts the program in a new home with the settings on docs/NAME.pdf, which `write` makes,
    at a working window size; gives home, path, process, window and the page's geometry, or None."""
    home = g.Home(name, settings)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, name + ".pdf")
    write(path)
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


def visible_window(pattern, seconds=30):
    """The id of a shown window whose title matches, waited for; None when none shows."""
    found = []

    def look():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                             text=True).stdout.split()
        found[:] = out[-1:]
        return bool(out)
    g.wait_for(look, seconds)
    return found[0] if found else None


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
    # Apply Redactions asks once before it removes anything.
    question = visible_window("^Pardeel$")
    g.check(question is not None, "Apply Redactions asks first")
    if question:
        g.keys(question, "alt+y")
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


def right_click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], capture_output=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "click", "3"], capture_output=True)
    g.settle()


def annotations(path):
    """The saved page's annotations as (subtype, contents) pairs."""
    listing = subprocess.run([g.PROBE, "annots", path, "--page", "1"], capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) >= 2:
            texts = [f for f in fields if f.startswith('"')]
            found.append((fields[1], texts[0].strip('"') if texts else ""))
    return found


def drawn_words(path):
    """The words other readers draw on the saved page, comment appearances included."""
    return subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", path, "1"],
                          capture_output=True, text=True).stdout


def measure():
    opened = open_page("measure", {"DistanceTool": {"units": "in", "units_1": "in", "value": "1", "value_1": "1"}})
    if not opened:
        return
    home, path, process, window, geometry = opened
    inch = int(round(72 * geometry[2]))
    # A distance dragged, one inch long.
    g.keys(window, "ctrl+alt+t")
    g.screenshot("measure_armed")
    start = to_screen(geometry, 100, 400)
    drag(start, (start[0] + inch, start[1]))
    # A distance of two clicks, two inches long.
    start = to_screen(geometry, 100, 300)
    click(*start)
    click(start[0] + 2 * inch, start[1])
    # A perimeter of three clicks (one inch up, one inch right) ended by a right click on the
    # last vertex.
    g.keys(window, "ctrl+alt+r")
    a = to_screen(geometry, 300, 400)
    for point in (a, (a[0], a[1] - inch)):
        click(*point)
    right_click(a[0] + inch, a[1] - inch)
    # An area of one square inch: three clicks and a double click on the fourth corner.
    g.keys(window, "ctrl+alt+y")
    b = to_screen(geometry, 300, 250)
    for point in (b, (b[0] + inch, b[1]), (b[0] + inch, b[1] - inch)):
        click(*point)
    click(b[0], b[1] - inch, 2)
    g.screenshot("measure_drawn")
    stamp = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    g.check(g.wait_for(lambda: saved(path, stamp), 60), "Ctrl+S writes the measured file")
    found = annotations(path)
    kinds = sorted(kind for kind, _ in found)
    g.check(kinds == ["Line", "Line", "PolyLine", "Polygon"],
            "two distances, a perimeter and an area are saved: %s" % found)
    labels = {kind: text for kind, text in found}
    contents = [text for _, text in found]
    g.check("Distance 1.00 in" in contents and "Distance 2.00 in" in contents,
            "the distances read \"Distance 1.00 in\" and \"Distance 2.00 in\": %s" % contents)
    g.check(labels.get("PolyLine", "").endswith("2.00 in"), "the perimeter reads 2.00 in: %s" % labels)
    g.check(labels.get("Polygon", "").startswith("Area") and "1.00" in labels.get("Polygon", ""),
            "the area reads 1.00 square inch: %s" % labels)
    words = drawn_words(path)
    for text in contents:
        g.check(bool(text) and text in words, "another reader draws the label \"%s\": %s" % (text, words.strip()[:300]))
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(check.returncode == 0, "qpdf --check passes the measured file")
    g.quit_program(process, window)


# The menu bar's titles in order. Alt highlights the first, Right walks along the bar and Down
# opens the highlighted menu with its first entry highlighted.
MENU_BAR = ["File", "Edit", "View", "Objects", "Comments", "Forms", "Document", "Tools", "Help"]


def grab():
    return subprocess.run(["xwd", "-root", "-silent"], capture_output=True).stdout


def press(window, key, wait_change=False):
    """One key to the window; with wait_change, waits until the screen shows it (the first
    opening of a picker renders its faces first)."""
    before = grab() if wait_change else None
    subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", key], capture_output=True)
    if wait_change:
        g.wait_for(lambda: grab() != before, 60)
    g.settle()


def open_submenu(window, title, steps):
    """Opens a menu-bar menu by the keyboard and walks to one of its sub-menus: `steps` keys
    (Down, Up) from the first entry to the sub-menu's entry, then Right opens it."""
    press(window, "alt")
    for _ in range(MENU_BAR.index(title)):
        press(window, "Right")
    press(window, "Down", True)
    for key in steps:
        press(window, key)
    press(window, "Right", True)


def choose_first_face(window):
    """The sub-menu's picker gives its first face the keyboard when it shows; Space chooses it."""
    press(window, "space", True)


def close_menus(window):
    for _ in range(3):
        press(window, "Escape")


def save_and_wait(window, path, what):
    stamp = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    written = g.wait_for(lambda: saved(path, stamp), 60)
    g.check(written, "Ctrl+S writes the file with the %s" % what)
    return written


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

    # Objects ▸ Place Initials (its last entry): the picker shows the new face first.
    open_submenu(window, "Objects", ["Up"])
    g.screenshot("initials_menu")
    choose_first_face(window)
    # The chosen initials follow the pointer; a click on the page places them there.
    x, y = to_screen(geometry, 300, 400)
    click(x, y)
    g.settle()
    g.screenshot("initials_placed")
    if save_and_wait(window, path, "initials"):
        objects = subprocess.run([g.PROBE, "objects", path, "--page", "1"], capture_output=True, text=True).stdout
        g.check('"kind":"form"' in objects, "the placed initials are a form object of the page: %s"
                % re.findall(r'"kind":"\w+"', objects))

    # Comments ▸ Stamp (its ninth entry) holds the stamp picker; "Approved" is its first face.
    open_submenu(window, "Comments", ["Down"] * 8)
    g.screenshot("stamp_menu")
    choose_first_face(window)
    x, y = to_screen(geometry, 300, 250)
    click(x, y)
    g.settle()
    shot = g.screenshot("stamp_placed")
    if save_and_wait(window, path, "stamp"):
        annots = subprocess.run([g.PROBE, "annots", path, "--page", "1"], capture_output=True, text=True).stdout
        stamps = [line for line in annots.splitlines() if "\tStamp\t" in line]
        qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, "-"], capture_output=True).stdout
        g.check(len(stamps) == 1 and "\tAP" in stamps[0] and b"/Subj (Approved)" in qdf,
                "the placed stamp is an \"Approved\" Stamp comment with its appearance: %s" % annots.strip()[:300])
        check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        g.check(check.returncode == 0, "qpdf --check passes the file with initials and stamp")
        stamp_renders(path, stamps)
        stamp_on_screen(shot, geometry, stamps)
    close_menus(window)
    g.quit_program(process, window)


def green_pixels(image, box):
    return sum(1 for (r, gr, b) in image.crop(box).getdata() if gr > 100 and gr > r + 50 and gr > b + 50)


def stamp_rect(stamps):
    match = re.search(r"\[([\d.-]+) ([\d.-]+) ([\d.-]+) ([\d.-]+)\]", stamps[0]) if stamps else None
    return tuple(float(v) for v in match.groups()) if match else None


def stamp_on_screen(shot, geometry, stamps):
    """The page view shows the stamp where it was placed as soon as it is placed."""
    rect = stamp_rect(stamps)
    if rect is None:
        return
    from PIL import Image
    left, top = to_screen(geometry, rect[0], rect[3])
    right, bottom = to_screen(geometry, rect[2], rect[1])
    green = green_pixels(Image.open(shot).convert("RGB"), (left, top, right, bottom))
    g.check(green > 50, "the page view shows the placed stamp (%d green pixels)" % green)


def stamp_renders(path, stamps):
    """The stamp's rectangle in mutool's render of the saved file shows the stamp's green, which
    the page had nowhere before, and our own render agrees."""
    rect = stamp_rect(stamps)
    g.check(rect is not None, "the stamp comment has a rectangle")
    if rect is None:
        return
    left, bottom, right, top = rect
    out = os.path.join(g.WORK, "stamp_mutool.png")
    subprocess.run(["mutool", "draw", "-q", "-r", "72", "-o", out, path, "1"], capture_output=True)
    refs = os.path.join(g.WORK, "stamp_ours")
    os.makedirs(refs, exist_ok=True)
    subprocess.run([g.PROBE, "render", path, "--dpi", "72", "--pages", "1-1", "--out", refs], capture_output=True)
    from PIL import Image
    for name, image_path in (("mutool draw", out),
                             ("pdfprobe render", os.path.join(refs, sorted(os.listdir(refs))[0]) if os.path.isdir(refs)
                              and os.listdir(refs) else "")):
        if not os.path.exists(image_path):
            g.check(False, "%s renders the saved file" % name)
            continue
        image = Image.open(image_path).convert("RGB")
        height = image.size[1]
        box = (int(left), int(height - top), int(right), int(height - bottom))
        green = green_pixels(image, box)
        g.check(green > 50, "%s shows the green stamp in its rectangle (%d green pixels)" % (name, green))


def main():
    os.makedirs(g.WORK, exist_ok=True)
    parts = {"redaction": redaction, "measure": measure, "initials": initials_and_stamps}
    for name in sys.argv[3:] or list(parts):
        parts[name]()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
