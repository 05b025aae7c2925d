#!/usr/bin/env python3
"""Form scripts in the real program window under a private X server: amounts typed into a form
are formatted and summed by the form's own scripts and saved; a page open script that never
ends is stopped with a message naming the file, after which the program still works and quits; a
calculation reading identity.name asks before the name is shared; a link's script runs and the
unknown address that follows it is refused and logged; an address a script opens asks once and
reaches the desktop's opener; the will-save script's change is in the saved file and the did-save
script runs once the file is written.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_formscripts.py PARDEEL_BINARY WORK_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import time

import gui_window as g
import gui_pageview as pv

g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)
FORMS = os.environ.get("PARDEEL_PDFJS_CORPUS", g.shared_path("corpus", "pdfjs"))


def fields(path):
    out = subprocess.run([g.PROBE, "fields", path], capture_output=True, text=True).stdout
    return {f.get("name"): f.get("value") for f in json.loads(out or "[]")}


def type_amounts_and_save():
    opened = pv.open_document("formscripts_sum", os.path.join(FORMS, "issue15096.pdf"))
    if not opened:
        return
    home, path, process, window = opened
    shot = g.screenshot("fs_open")
    geometry = pv.page_geometry(shot, path)
    g.check(geometry is not None, "the form page shows")
    if geometry is None:
        g.quit_program(process, window)
        return
    for (x, y), text in (((266, 697), "1234.5"), ((267, 657), "2")):
        sx, sy = pv.to_screen(geometry, x, y)
        pv.click(sx, sy)
        subprocess.run(["xdotool", "type", "--delay", "60", text], capture_output=True)
        g.keys(window, "Tab")
    g.keys(window, "ctrl+s")
    g.wait_for(lambda: abs(float(fields(path).get("total") or 0) - 1236.5) < 1e-9, 20)
    shot = g.screenshot("fs_filled")
    values = fields(path)
    g.check(abs(float(values.get("total") or 0) - 1236.5) < 1e-9,
            "the saved total reads as 1236.5: %r" % values.get("total"))
    matches, text = g.compare_with_render(shot, path, 1, "fs_filled")
    g.check(matches is True, "the window shows what the saved file renders (1,234.50, 2.00, 1,236.50): " + text)
    qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    g.check(qpdf.returncode == 0, "qpdf --check is clean on the saved form")
    g.quit_program(process, window)


def write_looping_pdf(path):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /AA << /O 5 0 R >> >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        b"<< /S /JavaScript /JS (while \\(true\\) {}) >>",
    ]
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def runaway_page_script_is_stopped():
    home = g.Home("formscripts_loop", {"General": {"show ObjectInspector": "false"}})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "endless-loop.pdf")
    write_looping_pdf(path)
    # The page's open action runs as the document opens. A loaded machine may take long to start
    # the program (the private home builds its font cache first), so the wait is long and the time
    # the message took is reported, not checked: the script's own limit is the program's clock.
    started = time.time()
    process = subprocess.Popen([g.PROGRAM, path], env=home.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    found = g.wait_for(lambda: process.poll() is not None or
                       subprocess.run(["xdotool", "search", "--name", "endless-loop.pdf$"],
                                      capture_output=True, text=True).stdout.strip() != "", 300)
    found = found and process.poll() is None
    g.check(found, "the message naming the file is on screen (after %.1f s)" % (time.time() - started))
    if not found:
        print("     the program %s; its log:\n%s" % (
            "is still running" if process.poll() is None else "ended with %s" % process.poll(), home.log()[-3000:]))
    box = subprocess.run(["xdotool", "search", "--name", "JavaScript Window - endless-loop.pdf"],
                         capture_output=True, text=True).stdout.split()
    g.check(bool(box), "the message is the script's box")
    if box:
        subprocess.run(["xdotool", "windowactivate", "--sync", box[-1]], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+y"], capture_output=True)
    window = None
    g.wait_for(lambda: g.window_id("endless-loop.pdf-Pardeel") is not None, 120)
    window = g.window_id("endless-loop.pdf-Pardeel")
    g.check(window is not None, "the window is back after JavaScript was turned off")
    if window is None:
        process.kill()
        return
    before = open(g.screenshot("fs_loop_before"), "rb").read()
    g.keys(window, "Next")
    g.check(open(g.screenshot("fs_loop_after"), "rb").read() != before, "the view still moves")
    code = g.quit_program(process, window)
    g.check(code is not None, "the program quits normally")


def open_fixture(name, objects, settings):
    """Writes the fixture, opens it in a private home and returns (home, path, process, window,
    geometry) or None."""
    home = g.Home(name, {"General": dict({"show ObjectInspector": "false"}, **settings)})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, name + ".pdf")
    g.write_objects(path, objects)
    process = g.start(home, path)
    window = g.window_id(name + ".pdf-Pardeel")
    g.check(window is not None, "%s opens in the window" % name)
    if window is None:
        process.kill()
        return None
    subprocess.run(["xdotool", "windowsize", "--sync", window, "1270", "900"], capture_output=True)
    g.settle()
    geometry = pv.page_geometry(g.screenshot(name + "_open"), path)
    g.check(geometry is not None, "the page of %s shows" % name)
    if geometry is None:
        g.quit_program(process, window)
        return None
    return home, path, process, window, geometry


def form_objects(fields, annots, calculation_order=b""):
    """Catalog, pages, form, a page with the annotations, Helvetica; the caller's objects follow
    from object 6 on."""
    return [None,
            b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
            b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            b"<< /Fields [" + fields + b"] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO ["
            + calculation_order + b"] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + b"] >>",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]


def text_field(name, y, aa=b""):
    return (b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + b") /Rect [100 %d 300 %d] /F 4"
            b" /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> /P 4 0 R" % (y, y + 20)
            + (b" /AA << " + aa + b" >>" if aa else b"") + b" >>")


def script_box():
    out = subprocess.run(["xdotool", "search", "--name", "^JavaScript Window"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def answer(window_of, key):
    """Answers the box window_of() finds with a key and waits until it is gone."""
    def answered():
        box = window_of()
        if box is None:
            return True
        subprocess.run(["xdotool", "windowactivate", "--sync", box], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True)
        return g.wait_for(lambda: window_of() is None, 2)
    return g.wait_for(answered, 30)


def saved_values(path, window):
    mtime = os.path.getmtime(path)
    g.keys(window, "ctrl+s")
    g.wait_for(lambda: os.path.getmtime(path) != mtime, 30)
    return fields(path)


def identity_name_asks():
    for share in (False, True):
        name = "identity_" + ("yes" if share else "no")
        objects = form_objects(b"6 0 R 7 0 R", b"6 0 R 7 0 R", b"7 0 R")
        objects.append(text_field(b"amount", 650))
        objects.append(text_field(b"who", 600, b"/C << /S /JavaScript /JS (event.value = identity.name;) >>"))
        opened = open_fixture(name, objects, {"enable_javascript_safemode": "false", "user_name": "Ann Author"})
        if not opened:
            continue
        home, path, process, window, geometry = opened
        pv.click(*pv.to_screen(geometry, 200, 660))
        subprocess.run(["xdotool", "type", "--delay", "60", "5"], capture_output=True)
        g.keys(window, "Tab")
        asked = g.wait_for(lambda: script_box() is not None, 20)
        g.check(asked, "the calculation reading identity.name asks first (%s)" % name)
        shot = g.screenshot(name + "_question")
        if asked:
            g.check(answer(script_box, "alt+y" if share else "alt+n"), "the question is answered")
        # Without a window manager nothing gives the keyboard back to the window after the box:
        # a click on the page does, as the user's would.
        pv.click(*pv.to_screen(geometry, 450, 300))
        values = saved_values(path, window)
        expected = "Ann Author" if share else ""
        g.check((values.get("who") or "") == expected,
                "%s leaves %r in the saved field: %r" % ("Yes" if share else "No", expected, values.get("who")))
        g.check(values.get("amount") == "5", "the typed amount is saved")
        g.quit_program(process, window)


def link_scripts_and_addresses():
    objects = form_objects(b"6 0 R 9 0 R", b"6 0 R 7 0 R 8 0 R 9 0 R")
    # Will-save writes a field that must be in the saved file; did-save shows a box once the file
    # is written.
    objects[1] = (b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R /AA <<"
                  b" /WS << /S /JavaScript /JS (this.getField\\(\"saving\"\\).value = \"before\";) >>"
                  b" /DS << /S /JavaScript /JS (app.alert\\(\"did save\"\\);) >> >> >>")
    objects.append(text_field(b"mark", 650))
    objects.append(b"<< /Type /Annot /Subtype /Link /Rect [100 500 300 530] /Border [0 0 1] /A"
                   b" << /S /JavaScript /JS (this.getField\\(\"mark\"\\).value = \"ran\";)"
                   b" /Next << /S /URI /URI (x-unknown:run) >> >> >>")
    objects.append(b"<< /Type /Annot /Subtype /Link /Rect [100 400 300 430] /Border [0 0 1] /A"
                   b" << /S /JavaScript /JS (app.launchURL\\(\"https://example.org/from-script\"\\);) >> >>")
    objects.append(text_field(b"saving", 300))
    opened = open_fixture("link_scripts", objects, {"enable_javascript_safemode": "false"})
    if not opened:
        return
    home, path, process, window, geometry = opened
    # The script runs, then the address of an unknown kind is refused and logged.
    pv.click(*pv.to_screen(geometry, 200, 515))
    g.check(g.wait_for(lambda: "Refused a link of an unsupported kind: x-unknown:run" in home.log(), 20),
            "the unknown address after the link's script is refused and logged")
    # The script's web address asks once, naming it; Yes hands it to the desktop's opener.
    pv.click(*pv.to_screen(geometry, 200, 415))
    product_box = lambda: g.window_id("Pardeel")
    asked = g.wait_for(lambda: product_box() is not None, 20)
    g.check(asked, "the address a script opens asks first")
    if asked:
        g.check(answer(product_box, "alt+y"), "the question is answered")
    g.check(g.wait_for(lambda: os.path.exists(home.opened), 20), "the desktop's opener is started")
    opened_list = open(home.opened).read().splitlines() if os.path.exists(home.opened) else []
    g.check(opened_list == ["https://example.org/from-script"], "it receives the exact address: %s" % opened_list)
    g.check(not g.wait_for(lambda: product_box() is not None, 2), "no second question follows")
    pv.click(*pv.to_screen(geometry, 450, 560))
    values = saved_values(path, window)
    g.check(values.get("mark") == "ran", "the link's script ran: %r" % values.get("mark"))
    g.check(values.get("saving") == "before", "the will-save script ran before the file was written: %r"
            % values.get("saving"))
    g.check(g.wait_for(lambda: script_box() is not None, 20), "the did-save script runs after the save")
    answer(script_box, "Return")
    g.quit_program(process, window)


def main():
    os.makedirs(g.WORK, exist_ok=True)
    type_amounts_and_save()
    runaway_page_script_is_stopped()
    identity_name_asks()
    link_scripts_and_addresses()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
