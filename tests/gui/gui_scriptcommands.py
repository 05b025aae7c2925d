#!/usr/bin/env python3
"""Scripts and the JavaScript console in the real program window under a private X server: a push
button's mouse-up script fills a field and shows its box, the console runs a script on the
current document, a tab closed under an open console leaves Run harmless, and Edit Tab Order
reorders a page's widgets around a link.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_scriptcommands.py PARDEEL_BINARY WORK_FOLDER
"""
import os
import subprocess
import sys

import gui_window as g
import gui_pageview as pv
from gui_formscripts import answer, fields

g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)


def objects():
    return [None,
            b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
            b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            b"<< /Fields [6 0 R 7 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R] >>",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 600 400 630] /F 4"
            b" /DA (/Helv 14 Tf 0 g) /MK << /BC [0 0 0] >> /P 4 0 R >>",
            b"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [100 520 250 560] /F 4"
            b" /MK << /CA (Go) /BG [0.8 0.8 0.8] /BC [0 0 0] >> /DA (/Helv 12 Tf 0 g) /P 4 0 R"
            b" /AA << /U << /S /JavaScript /JS (this.getField\\(\"name\"\\).value = \"Hello\";"
            b" app.alert\\(\"Filled\"\\);) >> >> >>"]


def window_named(pattern):
    out = subprocess.run(["xdotool", "search", "--name", pattern], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def press(window, key):
    """A key to a window. Without a window manager nothing hands the keyboard back to a window
    when a box closes, so the window takes the focus first, as a desktop would give it."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True)
    # A blinking text cursor keeps the screen changing: the wait is short here.
    g.settle(10)


def type_into(window, text):
    """Text typed into a window once it has the keyboard."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    g.settle(10)
    subprocess.run(["xdotool", "type", "--delay", "20", text], capture_output=True)


def keys_to_focus(*sequence):
    """Keys to whatever has the keyboard, one at a time."""
    for key in sequence:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True)
        g.settle(10)


def saved_values(path, window):
    mtime = os.path.getmtime(path)
    press(window, "ctrl+s")
    g.wait_for(lambda: os.path.getmtime(path) != mtime, 30)
    return fields(path)


def tab_order_objects():
    def text(name, y):
        return (b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + b") /Rect [100 %d 300 %d] /F 4"
                b" /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> /P 4 0 R >>" % (y, y + 20))
    return [None,
            b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
            b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            b"<< /Fields [5 0 R 6 0 R 8 0 R] /DA (/Helv 12 Tf 0 g) >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
            text(b"A", 700), text(b"B", 650),
            b"<< /Type /Annot /Subtype /Link /Rect [100 500 300 520] /Border [0 0 1]"
            b" /A << /S /URI /URI (https://example.org/) >> >>",
            text(b"C", 600)]


def annots_names(path):
    """The first page's Annots of the saved file as qpdf reads it: each widget's name, "/Link" for
    the link."""
    import json
    out = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True).stdout
    try:
        objects = json.loads(out)["qpdf"][1]
    except (ValueError, KeyError, IndexError):
        return []
    page = next((o["value"] for o in objects.values()
                 if isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Page"), {})
    names = []
    for ref in page.get("/Annots", []):
        annot = objects.get("obj:" + ref, {}).get("value", {})
        names.append(annot.get("/T", "u:" + annot.get("/Subtype", "?"))[2:])
    return names


def open_fixture(name, pdf_objects, settings):
    """Writes the fixture into a private home, starts the program on it and returns (home, path,
    process, window); window is None when it did not show."""
    home = g.Home(name, settings)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, name + ".pdf")
    g.write_objects(path, pdf_objects)
    process = g.start(home, path)
    window = g.window_id(name + ".pdf-Pardeel")
    g.check(window is not None, "%s opens in the window" % name)
    if window is None:
        process.kill()
    return home, path, process, window


def quit_with(process, window):
    press(window, "ctrl+q")
    try:
        return process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        return None


def edit_tab_order():
    """Forms > Edit Tab Order (given Ctrl+Alt+T here) on a page with A, B, C and a link: C moved to
    the top, OK and Ctrl+S give the widgets C, A, B with the link still in Annots."""
    home, path, process, window = open_fixture("taborder", tab_order_objects(), {
        "General": {"show ObjectInspector": "false"},
        "KeyboardShortcuts": {"actionEdit_Tab_Order": "Ctrl+Alt+T"}})
    if window is None:
        return
    press(window, "ctrl+alt+t")
    g.check(g.wait_for(lambda: window_named("^Edit Tab Order$") is not None, 30), "the tab order dialog shows")
    dialog = window_named("^Edit Tab Order$")
    if dialog:
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
        g.settle(10)
        # The last row (C), then the Up button twice, then OK.
        keys_to_focus("End", "Tab", "space", "space", "Return")
        g.wait_for(lambda: window_named("^Edit Tab Order$") is None, 20)
    mtime = os.path.getmtime(path)
    press(window, "ctrl+s")
    g.wait_for(lambda: os.path.getmtime(path) != mtime, 30)
    names = annots_names(path)
    widgets = [n for n in names if n != "/Link"]
    g.check(widgets == ["C", "A", "B"] and "/Link" in names,
            "qpdf reads the widgets in the order C, A, B with the link still in Annots: %r" % names)
    quit_with(process, window)


def document_javascript():
    """Document > Document JavaScript (given Ctrl+Alt+J here): a script added with Add that sets
    field "name" is saved with the document and runs when it opens again."""
    settings = {"General": {"show ObjectInspector": "false", "enable_javascript": "true"},
                "KeyboardShortcuts": {"actionDocument_JavaScript": "Ctrl+Alt+J"}}
    home, path, process, window = open_fixture("docscripts", objects(), settings)
    if window is None:
        return
    press(window, "ctrl+alt+j")
    g.check(g.wait_for(lambda: window_named("^Document JavaScript$") is not None, 30),
            "the document scripts dialog shows")
    dialog = window_named("^Document JavaScript$")
    if dialog:
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
        g.settle(10)
        # Add: the list, then the Add button.
        keys_to_focus("Tab", "space")
        g.check(g.wait_for(lambda: window_named("^Java Script Editor$") is not None, 30), "Add opens the script editor")
        editor = window_named("^Java Script Editor$")
        if editor:
            type_into(editor, 'this.getField("name").value = "init ran";')
            # Ctrl+Return is OK (Return is a new line in the script).
            keys_to_focus("ctrl+Return")
            g.wait_for(lambda: window_named("^Java Script Editor$") is None, 20)
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], capture_output=True)
        # From the Add button past Edit and Delete to OK.
        keys_to_focus("Tab", "Tab", "Tab", "space")
        g.wait_for(lambda: window_named("^Document JavaScript$") is None, 20)
    mtime = os.path.getmtime(path)
    press(window, "ctrl+s")
    g.wait_for(lambda: os.path.getmtime(path) != mtime, 30)
    quit_with(process, window)
    # Opened again, the saved script fills the field; saving keeps what it wrote.
    process = g.start(home, path)
    # The log already says the first start finished: wait for the window itself (its title may
    # carry the changed mark the script left).
    g.wait_for(lambda: window_named("docscripts.pdf-Pardeel$") is not None, 120)
    window = window_named("docscripts.pdf-Pardeel$")
    g.check(window is not None, "the document opens again")
    if window is None:
        process.kill()
        return
    g.settle(30)
    values = saved_values(path, window)
    g.check(values.get("name") == "init ran", "the document script ran at open: %r" % values.get("name"))
    quit_with(process, window)


def main():
    os.makedirs(g.WORK, exist_ok=True)
    document_javascript()
    edit_tab_order()
    home, path, process, window = open_fixture("scriptcommands", objects(), {
        "General": {"show ObjectInspector": "false", "enable_javascript": "true"}})
    if window is None:
        return 1
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "900"], capture_output=True)
    g.settle()
    geometry = pv.page_geometry(g.screenshot("sc_open"), path)
    g.check(geometry is not None, "the page shows")
    if geometry is None:
        g.quit_program(process, window)
        return 1

    # The push button: its script fills the field and shows the script's box.
    pv.click(*pv.to_screen(geometry, 175, 540))
    found = g.wait_for(lambda: window_named("^JavaScript Window - Pardeel$") is not None, 30)
    g.check(found, "the button's box is titled JavaScript Window - Pardeel")
    g.check(answer(lambda: window_named("^JavaScript Window"), "Return"), "Return closes the box")
    g.settle()
    values = saved_values(path, window)
    g.check(values.get("name") == "Hello", "the saved field holds Hello: %r" % values.get("name"))
    shot = g.screenshot("sc_hello")
    matches, text = g.compare_with_render(shot, path, 1, "sc_hello")
    g.check(matches is True, "the window shows the filled field as the saved file renders: " + text)

    # Ctrl+J: the console runs a script on the document.
    press(window, "ctrl+j")
    g.check(g.wait_for(lambda: window_named("^JavaScript Console$") is not None, 30), "Ctrl+J shows the console")
    console = window_named("^JavaScript Console$")
    if console:
        type_into(console, 'this.getField("name").value = "from console"')
        press(console, "ctrl+Return")
        g.screenshot("sc_console")
        values = saved_values(path, window)
        g.check(values.get("name") == "from console", "the console's script is in the saved file: %r"
                % values.get("name"))
        # The tab goes while the console stays open: Run changes nothing and nothing breaks.
        press(window, "ctrl+w")
        g.settle()
        before = os.path.getmtime(path)
        press(console, "ctrl+Return")
        g.check(process.poll() is None, "Run after the tab closed leaves the program running")
        g.check(os.path.getmtime(path) == before and fields(path).get("name") == "from console",
                "Run after the tab closed changes nothing")
    code = quit_with(process, window)
    g.check(code is not None, "the program quits normally")
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
