#!/usr/bin/env python3
"""What the user makes in the real window stays where it was made, under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_keepwork_edits.py PARDEEL_BINARY WORK_FOLDER [PART ...]
fields: a text field, a check box and a signature field drawn with the form tools, text typed into
    the text field at once and saved: qpdf's objects show /AcroForm /Fields reaching every widget,
    qpdf --check passes, pdfprobe fields
    lists the three, each prints (flags 4), pdftoppm draws the typed text, and the screen showed
    the typed text and the signature field's frame before the save.
extract: Extract Pages onto the open document's own file is refused with a message before anything
    is asked or written; the file keeps its three pages byte for byte, the dialog stays for
    another name and the tab stays open.
reply: a sticky note's text typed, Reply from the note's menu, more typing: the reply holds that
    text and the note keeps its own.
"""
import json
import os
import subprocess
import sys

import gui_window as g
from gui_annotations import open_written
from gui_pageview import click, drag, to_screen

SHORTCUTS = {
    "actionAdd_Edit_Box": "Ctrl+Alt+B",
    "actionAdd_Check_box": "Ctrl+Alt+K",
    "actionAdd_Signature": "Ctrl+Alt+G",
    "actionAdd_Sticky_Note": "Ctrl+Alt+N",
    "actionHand_Tool": "Ctrl+Alt+D",
}


def open_document(name, lines):
    settings = {"General": {"show ObjectInspector": "false"}, "KeyboardShortcuts": dict(SHORTCUTS)}
    return open_written(name, settings, lambda path: g.write_text_pdf(path, lines))


def save(window, path):
    stamp = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    written = g.wait_for(lambda: os.path.getmtime(path) != stamp, 120)
    g.check(written, "Ctrl+S writes %s" % os.path.basename(path))
    return written


def shown_windows():
    return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ".*"], capture_output=True,
                              text=True).stdout.split())


def new_window(before):
    """A window shown since `before` (a set of shown windows), or None."""
    added = shown_windows() - before
    return sorted(added)[-1] if added else None


def dark_pixels(shot, box):
    from PIL import Image
    area = Image.open(shot).convert("L").crop(box)
    return sum(1 for v in area.getdata() if v < 110)


def non_white_pixels(shot, box):
    from PIL import Image
    area = Image.open(shot).convert("RGB").crop(box)
    return sum(1 for (r, gr, b) in area.getdata() if min(r, gr, b) < 235)


def unreached_widgets(path):
    """Widget annotations of the file's pages that the form's field tree (/AcroForm /Fields and
    the /Kids below) does not reach, read from qpdf's JSON of the objects."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, text=True).stdout
    objects = json.loads(out)["qpdf"][1]

    def value(ref):
        entry = objects.get("obj:" + ref) if isinstance(ref, str) else None
        return entry.get("value") if entry else ref

    def listed(item):
        return value(item) if isinstance(item, list) else item

    trailer = objects.get("trailer", {}).get("value", {})
    root = value(trailer.get("/Root"))
    form = value(root.get("/AcroForm")) or {}
    reached, todo = set(), list(listed(form.get("/Fields")) or [])
    while todo:
        ref = todo.pop()
        if ref in reached or not isinstance(ref, str):
            continue
        reached.add(ref)
        todo += listed((value(ref) or {}).get("/Kids")) or []
    widgets = set()
    for key, entry in objects.items():
        node = entry.get("value") if isinstance(entry, dict) else None
        if isinstance(node, dict) and node.get("/Type") == "/Page":
            for ref in listed(node.get("/Annots")) or []:
                if (value(ref) or {}).get("/Subtype") == "/Widget":
                    widgets.add(ref)
    return sorted(widgets - reached), len(widgets)


def fields():
    opened = open_document("fields", ["Form page"])
    if not opened:
        return
    home, path, process, window, geometry = opened
    text_box = (to_screen(geometry, 100, 560), to_screen(geometry, 330, 530))
    g.keys(window, "ctrl+alt+b")
    drag(*text_box[0], *text_box[1])
    g.keys(window, "ctrl+alt+k")
    click(*to_screen(geometry, 100, 480))
    g.settle()
    sign_box = (to_screen(geometry, 100, 400), to_screen(geometry, 330, 320))
    g.keys(window, "ctrl+alt+g")
    drag(*sign_box[0], *sign_box[1])
    g.keys(window, "ctrl+alt+d")
    # The pointer leaves the page so that no hover frame is in the pictures.
    subprocess.run(["xdotool", "mousemove", "--sync", "2", "2"], capture_output=True)
    g.settle()
    before = g.screenshot("fields_designed")
    (sx0, sy0), (sx1, sy1) = sign_box
    # Inside the signature field, a margin away from where its rectangle was dragged.
    inner = (sx0 + 6, sy0 + 6, sx1 - 6, sy1 - 6)
    frame = non_white_pixels(before, (sx0 - 3, sy0 - 3, sx1 + 3, sy1 + 3)) - non_white_pixels(before, inner)
    g.check(frame > 100, "the new signature field shows its frame (%d frame pixels)" % frame)
    (tx0, ty0), (tx1, ty1) = text_box
    click((tx0 + tx1) // 2, (ty0 + ty1) // 2)
    subprocess.run(["xdotool", "type", "--delay", "60", "Typed here"], capture_output=True)
    g.settle()
    subprocess.run(["xdotool", "mousemove", "--sync", "2", "2"], capture_output=True)
    g.settle()
    typed = g.screenshot("fields_typed")
    box = (tx0 + 3, ty0 + 3, tx1 - 3, ty1 - 3)
    shown = dark_pixels(typed, box) - dark_pixels(before, box)
    g.check(shown > 60, "the typed text shows in the new text field at once (%d dark pixels)" % shown)
    # A click on empty page ends the typing, as leaving a field does.
    click(*to_screen(geometry, 450, 150))
    if not save(window, path):
        g.quit_program(process, window)
        return
    g.quit_program(process, window)
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(check.returncode == 0, "qpdf --check passes the saved file: %s" % check.stdout.strip()[-200:])
    unreached, count = unreached_widgets(path)
    g.check(count == 3 and not unreached, "the form's field tree reaches every widget of the page (%d widgets, "
            "unreached: %s)" % (count, unreached))
    listed = json.loads(subprocess.run([g.PROBE, "fields", path], capture_output=True, text=True).stdout or "[]")
    names = sorted(f.get("name") for f in listed)
    g.check(len(listed) == 3, "pdfprobe fields lists the three new fields: %s" % names)
    values = {f.get("name"): f.get("value") for f in listed}
    g.check("Typed here" in values.values(), "the text field holds the typed text: %s" % values)
    annots = subprocess.run([g.PROBE, "annots", path, "--page", "1"], capture_output=True, text=True).stdout
    widgets = [line for line in annots.splitlines() if "\tWidget\t" in line]
    g.check(len(widgets) == 3 and all("flags 4" in line for line in widgets),
            "each new field prints: %s" % widgets)
    # Another reader draws the typed text inside the field's rectangle.
    stem = os.path.join(g.WORK, "fields_poppler")
    subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", path, stem], capture_output=True)
    if os.path.exists(stem + ".png"):
        ink = dark_pixels(stem + ".png", (100, 792 - 560, 330, 792 - 530))
        g.check(ink > 60, "pdftoppm draws the typed text in the text field (%d dark pixels)" % ink)
    else:
        g.check(False, "pdftoppm renders the saved file")


def extract():
    opened = open_document("extract", ["First page", "Second page", "Third page"])
    if not opened:
        return
    home, path, process, window, geometry = opened
    with open(path, "rb") as f:
        original = f.read()
    dialog = g.dialog_by_key("ctrl+shift+e", "Extract Pages")
    g.check(dialog is not None, "Ctrl+Shift+E opens Extract Pages")
    if dialog is None:
        g.quit_program(process, window)
        return
    subprocess.run(["xdotool", "windowactivate", "--sync", dialog], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], capture_output=True)
    subprocess.run(["xdotool", "type", "--delay", "20", path], capture_output=True)
    before = shown_windows()
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], capture_output=True)
    shown = g.wait_for(lambda: new_window(before) is not None, 60)
    g.screenshot("extract_refused")
    g.check(shown, "Export answers with a message")
    # Shift+Tab and Space take the box's other button when it has two (an overwrite question's
    # Overwrite, as a user answering it would) and its only one otherwise.
    box = new_window(before)
    if box:
        subprocess.run(["xdotool", "windowactivate", "--sync", box], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "shift+Tab", "space"], capture_output=True)
    g.settle()
    g.screenshot("extract_answered")
    with open(path, "rb") as f:
        g.check(f.read() == original, "the open document's file is untouched")
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    g.check("Pages:           3" in info, "it keeps its three pages")
    g.check(g.window_id("Extract Pages") is not None, "Extract Pages stays open for another name")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], capture_output=True)
    g.settle()
    g.check(g.window_id("extract.pdf-Pardeel") is not None, "the tab stays open")
    g.quit_program(process, window)


def reply():
    opened = open_document("reply", ["Page with a note"])
    if not opened:
        return
    home, path, process, window, geometry = opened
    g.keys(window, "ctrl+alt+n")
    note = to_screen(geometry, 400, 600)
    click(*note)
    g.settle()
    g.keys(window, "ctrl+alt+d")
    # A double click on the note opens its popup, which takes the keyboard.
    icon = (note[0] + 6, note[1] + 6)
    click(*icon, count=2)
    g.settle()
    subprocess.run(["xdotool", "type", "--delay", "60", "Question"], capture_output=True)
    g.settle()
    g.screenshot("reply_note")
    # The note's menu over its icon: Reply is its first entry.
    subprocess.run(["xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1])], capture_output=True)
    g.settle()
    subprocess.run(["xdotool", "click", "3"], capture_output=True)
    g.settle()
    subprocess.run(["xdotool", "key", "Down", "Return"], capture_output=True)
    g.settle()
    g.screenshot("reply_open")
    subprocess.run(["xdotool", "type", "--delay", "60", "Answer"], capture_output=True)
    g.settle()
    g.screenshot("reply_typed")
    if not save(window, path):
        g.quit_program(process, window)
        return
    g.quit_program(process, window)
    annots = subprocess.run([g.PROBE, "annots", path, "--page", "1"], capture_output=True, text=True).stdout
    notes = [line for line in annots.splitlines() if "\tText\t" in line]
    g.check(any(line.endswith('"Question"') or '"Question"\t' in line for line in notes),
            "the note keeps its own text: %s" % notes)
    g.check(any('"Answer"' in line for line in notes), "the reply holds what was typed after Reply: %s" % notes)
    qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, "-"], capture_output=True).stdout
    g.check(b"/IRT" in qdf, "the reply answers the note (/IRT)")


def main():
    os.makedirs(g.WORK, exist_ok=True)
    parts = {"fields": fields, "extract": extract, "reply": reply}
    for name in sys.argv[3:] or list(parts):
        parts[name]()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
