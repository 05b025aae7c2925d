#!/usr/bin/env python3
"""Bookmark Properties in the real program window under a private X server: the bookmarks panel's
menu opens the dialog on a bookmark; a new title, a typed page number, a style and a colour, then
OK and Ctrl+S: pdfprobe lists the new title on its new page, and qpdf reads the outline item's
style flags and colour.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_bookmarkproperties.py PARDEEL_BINARY WORK_FOLDER
"""
import json
import os
import subprocess
import sys

import gui_window as g
import gui_links as links

g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)
TITLE = "Bookmark Properties"


def keys_to_focus(*sequence):
    for key in sequence:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True)
        g.settle(10)


def outline_item(path, title):
    """The saved outline item of that title as qpdf reads it (its dictionary), or {}."""
    out = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True).stdout
    try:
        objects = json.loads(out)["qpdf"][1]
    except (ValueError, KeyError, IndexError):
        return {}
    for entry in objects.values():
        value = entry.get("value") if isinstance(entry, dict) else None
        if isinstance(value, dict) and value.get("/Title") in ("u:" + title, title):
            return value
    return {}


def main():
    os.makedirs(g.WORK, exist_ok=True)
    home = g.Home("bookmarkprops", {"General": {"show ObjectInspector": "false"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "marks.pdf")
    # Three pages and one bookmark, "Chapter Three", going to page 3 through an action object.
    links.write_links_pdf(path)
    process = g.launch(home, [path])
    window = g.window_id("marks.pdf-Pardeel")
    g.check(window is not None, "the document opens in the window")
    if window is None:
        g.stop(process)
        return 1
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "940"], capture_output=True)
    g.wait_for(lambda: g.page_box(g.screenshot("bp_open"), 200) is not None, 60)
    rows = links.red_rows(g.screenshot("bp_open"), 500)
    g.check(len(rows) == 1, "the bookmarks panel shows the bookmark (%s)" % rows)
    if len(rows) != 1:
        g.stop(process)
        return 1
    y, x = rows[0]

    # The panel's menu on the bookmark: Add, Delete, Set Destination, Bookmark Properties.
    links.click(x + 40, y)
    plain = open(g.screenshot("bp_selected"), "rb").read()
    links.click(x + 40, y, 3)
    g.wait_for(lambda: open(g.screenshot("bp_menu"), "rb").read() != plain, 20)
    keys_to_focus("Down", "Down", "Down", "Down", "Return")
    g.check(g.wait_for(lambda: g.window_id(TITLE) is not None, 60), "the menu opens Bookmark Properties")
    dialog = g.window_id(TITLE)
    if dialog is None:
        g.stop(process)
        return 1
    subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
    g.settle(10)
    g.screenshot("bp_dialog")
    # The title has the keyboard: a new title; Tab past "Goto a Page View" to the page number,
    # page 2; Tab past "Set current position" to the style, two down (Bold); Tab to the colour,
    # one down (from black to white, the next standard colour). Ctrl+Return is OK.
    keys_to_focus("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "40", "Renamed"], capture_output=True)
    keys_to_focus("Tab", "Tab", "ctrl+a", "2", "Tab", "Tab", "Down", "Down", "Tab", "Down")
    g.screenshot("bp_changed")
    keys_to_focus("ctrl+Return")
    g.check(g.wait_for(lambda: g.window_id(TITLE) is None, 30), "OK closes the dialog")

    mtime = os.path.getmtime(path)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    keys_to_focus("ctrl+s")
    g.check(g.wait_for(lambda: os.path.getmtime(path) != mtime, 30), "Ctrl+S saves the document")
    g.check(subprocess.run(["qpdf", "--check", path], capture_output=True).returncode == 0,
            "qpdf --check is clean after the save")
    outline = subprocess.run([g.PROBE, "outline", path], capture_output=True, text=True).stdout
    g.check("Renamed\tpage 2" in outline.splitlines(), "pdfprobe lists the new title on page 2 (%r)" % outline)
    item = outline_item(path, "Renamed")
    g.check(item.get("/F") == 2, "the outline item is bold (/F %r)" % item.get("/F"))
    color = item.get("/C")
    g.check(color == [1, 1, 1],
            "the outline item is white (/C %r)" % color)
    g.quit_program(process, window)
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
