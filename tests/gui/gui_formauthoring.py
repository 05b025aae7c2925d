#!/usr/bin/env python3
"""Scripted forms as their authors write them, on the command line and in the real window.

pdfprobe fill --scripts: each typed value passes the field's keystroke script character by
character (an upper-casing script changes the saved value, a number field refuses a letter), a
phone number keeps its punctuation, a combo box item picked runs its keystroke script with the
item's label and export value.

The window: a calculated number is saved and shown as "12300"; a phone number typed as printed
keeps its punctuation; a formatted amount is edited as its value and shown formatted again; a
combo box item picked with the keyboard runs its keystroke script; a link that turns to page 2
runs page 1's close action, then page 2's open action and its widget's page-open action.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_formauthoring.py PARDEEL_BINARY WORK_FOLDER
"""
import os
import subprocess
import sys

import gui_window as g
import gui_pageview as pv
import gui_formscripts as fs

PROBE = g.PROBE


def js(script):
    """A JavaScript action dictionary with the script as a PDF string."""
    escaped = script.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return b"<< /S /JavaScript /JS (" + escaped.encode("latin-1") + b") >>"


def combo(name, y, aa):
    return (b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (" + name + b") /Rect [100 %d 300 %d] /F 4"
            b" /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> /P 4 0 R"
            b" /Opt [[(s) (Small)] [(m) (Medium)] [(l) (Large)]] /AA << " % (y, y + 20) + aa + b" >> >>")


SEEN = "if (!event.willCommit) this.getField('seen').value = event.change + '|' + event.changeEx;"


def fill_checks():
    work = os.path.join(g.WORK, "fill")
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "fill.pdf")
    objects = fs.form_objects(b"6 0 R 7 0 R 8 0 R 9 0 R 10 0 R", b"6 0 R 7 0 R 8 0 R 9 0 R 10 0 R")
    objects.append(fs.text_field(b"code", 700, b"/K " + js(
        "if (!event.willCommit) event.change = event.change.toUpperCase();")))
    objects.append(fs.text_field(b"amount", 660, b"/K " + js("AFNumber_Keystroke(2, 0, 0, 0, '', false);")))
    objects.append(fs.text_field(b"phone", 620, b"/K " + js("AFSpecial_Keystroke(2);") + b" /F "
                                 + js("AFSpecial_Format(2);")))
    objects.append(combo(b"size", 580, b"/K " + js(SEEN)))
    objects.append(fs.text_field(b"seen", 540))
    g.write_objects(source, objects)

    out = os.path.join(work, "filled.pdf")
    run = subprocess.run([PROBE, "fill", source, out, "code=ab-12", "phone=(555) 123-4567", "size=Medium",
                          "--scripts"], capture_output=True, text=True)
    g.check(run.returncode == 0, "fill --scripts takes the typed values: %s" % run.stderr.strip())
    values = fs.fields(out) if run.returncode == 0 else {}
    g.check(values.get("code") == "AB-12", "the keystroke script upper-cases what fill types: %r" % values.get("code"))
    g.check(values.get("phone") == "(555) 123-4567", "the phone number keeps its punctuation: %r"
            % values.get("phone"))
    g.check(values.get("size") == "m", "the picked item is the combo box's value: %r" % values.get("size"))
    g.check(values.get("seen") == "Medium|m", "the pick ran the keystroke script with label and export value: %r"
            % values.get("seen"))
    if run.returncode == 0:
        g.check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0,
                "qpdf --check is clean on the filled form")

    refused = os.path.join(work, "refused.pdf")
    run = subprocess.run([PROBE, "fill", source, refused, "amount=12x", "--scripts"], capture_output=True, text=True)
    g.check(run.returncode == 1 and "amount" in run.stderr and not os.path.exists(refused),
            "a letter the number field's keystroke refuses fails the fill, naming the field: %s" % run.stderr.strip())


def ink_widths(shot, geometry):
    """Widths in pixels of the text drawn in the amount field (x 100 to 300 at y 580) and in the
    unformatted field beside it (x 340 to 540): the columns inside the border holding dark ink."""
    from PIL import Image
    image = Image.open(shot).convert("L")
    widths = []
    for x0, x1 in ((100, 300), (340, 540)):
        left, top = pv.to_screen(geometry, x0, 600)
        right, bottom = pv.to_screen(geometry, x1, 580)
        box = image.crop((left + 3, top + 3, right - 3, bottom - 3))
        width, height = box.size
        pixels = box.load()
        columns = [x for x in range(width) if any(pixels[x, y] < 128 for y in range(height))]
        widths.append(columns[-1] - columns[0] + 1 if columns else 0)
    return widths


def window_checks():
    # Each page action adds its name to a list the log field shows; the first page's open action,
    # which runs as the document opens, only starts the list (the document stays unmodified).
    log = "global.log = (global.log ? global.log + ',' : '') + '%s'; this.getField('log').value = global.log;"
    first = "global.log = 'open 1';"
    objects = [None,
               b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
               b"<< /Type /Pages /Kids [4 0 R 15 0 R] /Count 2 >>",
               b"<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 16 0 R] /DA (/Helv 0 Tf 0 g)"
               b" /DR << /Font << /Helv 5 0 R >> >> /CO [7 0 R] >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R"
               b" 11 0 R 12 0 R 14 0 R 16 0 R] /AA << /O " + js(first) + b" /C " + js(log % "close 1") + b" >> >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    objects.append(fs.text_field(b"amount", 700))
    objects.append(fs.text_field(b"total", 660, b"/C " + js("AFSimple_Calculate('SUM', ['amount']);")))
    objects.append(fs.text_field(b"phone", 620, b"/K " + js("AFSpecial_Keystroke(2);") + b" /F "
                                 + js("AFSpecial_Format(2);")))
    objects.append(fs.text_field(b"money", 580, b"/F " + js("AFNumber_Format(2, 2, 0, 0, '', false);")
                                 + b" /K " + js("AFNumber_Keystroke(2, 2, 0, 0, '', false);")).replace(
                                     b" /P 4 0 R", b" /P 4 0 R /V (61803)"))
    objects.append(combo(b"size", 540, b"/K " + js(SEEN)))
    objects.append(fs.text_field(b"seen", 500))
    objects.append(fs.text_field(b"log", 460))
    # 13: a widget on page 2 with its page-open action; 14: the link that turns to page 2.
    objects.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (second) /Rect [100 700 300 720] /F 4"
                   b" /DA (/Helv 12 Tf 0 g) /P 15 0 R /AA << /PO " + js(log % "widget open 2") + b" >> >>")
    objects.append(b"<< /Type /Annot /Subtype /Link /Rect [100 380 300 420] /Border [0 0 1]"
                   b" /A << /S /Named /N /NextPage >> >>")
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [13 0 R]"
                   b" /AA << /O " + js(log % "open 2") + b" >> >>")
    # 16: the amount's value without a format, beside it, for the picture of the amount's editor.
    objects.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (plain) /V (61803) /Rect [340 580 540 600] /F 4"
                   b" /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> /P 4 0 R >>")
    opened = fs.open_fixture("authoring", objects, {"enable_javascript_safemode": "false"})
    if not opened:
        return
    home, path, process, window, geometry = opened

    def type_into(y, text, keys_first=()):
        pv.click(*pv.to_screen(geometry, 200, y + 10))
        for key in keys_first:
            g.keys(window, key)
        subprocess.run(["xdotool", "type", "--delay", "60", text], capture_output=True)
        g.keys(window, "Tab")

    # Before any field has the focus, the amount shows its formatted text, wider than its value.
    amount, plain = ink_widths(g.screenshot("authoring_amount"), geometry)
    g.check(amount > plain + 15, "unfocused, the amount shows its formatted text (%d pixels wide, its value %d)"
            % (amount, plain))
    type_into(700, "12300")
    type_into(620, "(123) 456-7890")
    # The amount shows "61.803,00"; focused, it shows its value as the unformatted field beside it
    # does (but for the caret), and its editor holds 61803, so the typed digit makes 618031.
    pv.click(*pv.to_screen(geometry, 200, 590))
    g.settle()
    # The caret may stand after the text: a few pixels more.
    amount, plain = ink_widths(g.screenshot("authoring_amount_focused"), geometry)
    g.check(plain <= amount <= plain + 5, "focused, the amount shows its value 61803 (%d pixels wide, the value %d)"
            % (amount, plain))
    subprocess.run(["xdotool", "key", "End"], capture_output=True)
    subprocess.run(["xdotool", "type", "--delay", "60", "1"], capture_output=True)
    g.keys(window, "Tab")
    pv.click(*pv.to_screen(geometry, 200, 550))
    g.keys(window, "Down", "Down", "Return")
    pv.click(*pv.to_screen(geometry, 450, 300))
    g.settle()
    shot = g.screenshot("authoring_filled")
    values = fs.saved_values(path, window)
    g.check(values.get("total") == "12300", "the calculated total is saved as 12300: %r" % values.get("total"))
    g.check(values.get("phone") == "(123) 456-7890", "the phone number typed keeps its punctuation: %r"
            % values.get("phone"))
    g.check(values.get("money") == "618031", "the formatted amount was edited as its value: %r" % values.get("money"))
    g.check(values.get("size") == "m" and values.get("seen") == "Medium|m",
            "the item picked runs the keystroke script with its label and export value: %r %r"
            % (values.get("size"), values.get("seen")))
    matches, text = g.compare_with_render(shot, path, 1, "authoring_filled")
    g.check(matches is True, "the window shows what the saved file renders (12300, 618.031,00): " + text)

    pv.click(*pv.to_screen(geometry, 200, 400))
    g.settle()
    pv.click(*pv.to_screen(geometry, 450, 300))
    values = fs.saved_values(path, window)
    g.check(values.get("log") == "open 1,close 1,open 2,widget open 2",
            "turning to page 2 closes page 1, then opens page 2 and its widget: %r" % values.get("log"))
    g.quit_program(process, window)


def main():
    os.makedirs(g.WORK, exist_ok=True)
    fill_checks()
    window_checks()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
