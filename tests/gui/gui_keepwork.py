#!/usr/bin/env python3
"""Roads of the real program window that must never lose or misplace the user's work, replayed
under a private X server and judged by outside readers:

  searchredact  Search and Redact over several pages, Check All, Mark, Apply Redactions (asked
                once), Save: each page loses only its hits (pdftotext per page, pdfimages, qpdf).
  closequestion Ctrl+W on a modified tab; a second start opens another file while the question
                waits; Save writes the named document's own file and closes its tab only.
  signedsave    a note added to a signed file and Ctrl+S: the file grows by an update and pdfsig
                still calls the signature valid; Save Optimized asks first and names it.
  signfield     a visible signature field clicked and signed: the signature lies in that field
                (no second field), drawn with the dialog's appearance, and the Signatures panel
                tells its validity and the location typed.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_keepwork.py PARDEEL_BINARY WORK_FOLDER PART
"""
import os
import re
import shutil
import subprocess
import sys
import time

import gui_window as g
import gui_pageview as pv

PART = sys.argv[3] if len(sys.argv) > 3 else "searchredact"
SHORTCUTS = {
    "actionSearch_and_Redact": "Ctrl+Alt+F",
    "actionApply_Redaction": "Ctrl+Alt+A",
    "actionRotate_Clockwise_90_degrees": "Ctrl+Alt+R",
    "actionAdd_Sticky_Note": "Ctrl+Alt+N",
    "actionSave_Optimized_As": "Ctrl+Alt+O",
}


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def visible_window(pattern, seconds=30):
    """The id of a shown window whose title matches, waited for; None when none shows."""
    found = []

    def look():
        out = run("xdotool", "search", "--onlyvisible", "--name", pattern).stdout.split()
        found[:] = out[-1:]
        return bool(out)
    g.wait_for(look, seconds)
    return found[0] if found else None


def gone(pattern, seconds=30):
    return g.wait_for(lambda: not run("xdotool", "search", "--onlyvisible", "--name", pattern).stdout.strip(), seconds)


def key(window, *sequence):
    """Keys to a window of the program. Without a window manager the keyboard follows the
    pointer: the pointer goes to the window's middle first."""
    geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    x = int(values.get("X", 0)) + int(values.get("WIDTH", 2)) // 2
    y = int(values.get("Y", 0)) + int(values.get("HEIGHT", 2)) // 2
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    for k in sequence:
        run("xdotool", "windowactivate", "--sync", window)
        run("xdotool", "key", "--clearmodifiers", k)
        time.sleep(0.3)
    g.settle()


def type_text(window, text):
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "type", "--delay", "40", text)
    g.settle()


def page_text(path, page):
    return run("pdftotext", "-f", str(page), "-l", str(page), path, "-").stdout


def image_count(path):
    rows = run("pdfimages", "-list", path).stdout.splitlines()[2:]
    return sum(1 for row in rows if row.split()[2:3] == ["image"])


def start(home, path):
    process = g.start(home, path)
    window = g.window_id(os.path.basename(path) + "-Pardeel")
    g.check(window is not None, "%s opens in the window" % os.path.basename(path))
    if window is None:
        g.stop(process)
        return None, None
    run("xdotool", "windowsize", "--sync", window, "1270", "980")
    g.settle()
    return process, window


def start_on_page(home, path, name):
    """Starts the program on the file and finds its page on the screen; the geometry is None
    (and the program ended) when it does not show."""
    process, window = start(home, path)
    if window is None:
        return None, None, None
    geometry = pv.page_geometry(g.screenshot(name + "_open"), path)
    g.check(geometry is not None, "the page of %s shows" % os.path.basename(path))
    if geometry is None:
        g.quit_program(process, window)
    return process, window, geometry


def save_and_wait(window, path):
    stamp = os.path.getmtime(path)
    key(window, "ctrl+s")
    return g.wait_for(lambda: os.path.getmtime(path) != stamp, 60)


# ---- Search and Redact ---------------------------------------------------------------------------

PAGES = 5
HITS_ON = {1: 2, 2: 1, 4: 3, 5: 1}  # page: lines with the word


def write_paper(path):
    """Pages of twelve lines of text each and an image; some lines hold HITWORD."""
    objects = [None, b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
               b"/BitsPerComponent 8 /Length 4 >>\nstream\n\x20\x90\x90\x20\nendstream"]
    kids = []
    for page in range(1, PAGES + 1):
        lines = []
        for line in range(12):
            hit = line < HITS_ON.get(page, 0)
            words = "Page%d line%d %s tail%d" % (page, line, "HITWORD" if hit else "plain", line)
            lines.append("BT /F1 14 Tf 72 %d Td (%s) Tj ET" % (720 - 24 * line, words))
        lines.append("q 120 0 0 60 360 120 cm /Im1 Do Q")
        content = "\n".join(lines).encode("latin-1")
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >>"
                       b" /XObject << /Im1 4 0 R >> >> /Contents %d 0 R >>" % (len(objects) - 1))
        kids.append(len(objects) - 1)
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    g.write_objects(path, objects)


def search_and_redact():
    home = g.Home("searchredact", {"KeyboardShortcuts": dict(SHORTCUTS)})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "paper.pdf")
    write_paper(path)
    before = {page: page_text(path, page).split() for page in range(1, PAGES + 1)}
    process, window = start(home, path)
    if window is None:
        return
    # The search panel in redaction mode takes the keyboard in its search field.
    key(window, "ctrl+alt+f")
    type_text(window, "HITWORD")
    key(window, "Return")
    g.screenshot("searchredact_results")
    # Check All beside the count, Mark under the list, where the panel shows them in a window of
    # this size.
    pv.click(211, 259)
    g.settle()
    g.screenshot("searchredact_checked")
    pv.click(151, 912)
    g.settle()
    g.screenshot("searchredact_marked")
    key(window, "ctrl+alt+a")
    question = visible_window("^Pardeel$")
    g.check(question is not None, "Apply Redactions asks before it removes anything")
    said = ""
    if question:
        shot = g.screenshot("searchredact_question")
        said = ocr_window(question, shot)
        total = sum(HITS_ON.values())
        expected = "Remove the content under %d marks on %d pages?" % (total, len(HITS_ON))
        # The reader may break the box's lines anywhere: the second sentence is looked for in parts.
        g.check(expected in said and "This cannot be" in said and "undone after saving." in said,
                "the question says %r: %s" % (expected, said[:200]))
        key(question, "alt+y")
        gone("^Pardeel$")
    g.check(save_and_wait(window, path), "Ctrl+S writes the redacted file")
    g.settle()
    g.screenshot("searchredact_saved")
    check = run("qpdf", "--check", path)
    g.check(check.returncode == 0, "qpdf --check passes the redacted file")
    for page in range(1, PAGES + 1):
        words = page_text(path, page).split()
        g.check("HITWORD" not in words, "page %d holds no HITWORD" % page)
        kept = [w for w in before[page] if w != "HITWORD"]
        g.check(words == kept, "page %d keeps its other %d words (%d now)" % (page, len(kept), len(words)))
    g.check(image_count(path) == PAGES, "every page keeps its image (%d of %d)" % (image_count(path), PAGES))
    g.quit_program(process, window)


def ocr_window(window, shot):
    """The text of one window of a screenshot, read by tesseract (enlarged for the reader)."""
    geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    crop = os.path.join(g.WORK, "window_crop.png")
    run("convert", shot, "-crop", "%sx%s+%s+%s" % (values.get("WIDTH"), values.get("HEIGHT"), values.get("X"),
                                                  values.get("Y")), "-negate", "-resize", "200%", crop)
    return " ".join(g.tesseract(crop, "-").split())


def click_word(window, word, name):
    """Clicks the first word of a window that tesseract reads as `word` (a button's text): the
    window is cut out of a screenshot, enlarged for the reader and the word's box mapped back."""
    shot = g.screenshot(name)
    geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = {k: int(v) for k, v in (line.split("=", 1) for line in geometry.split() if "=" in line) if v.isdigit()}
    crop = os.path.join(g.WORK, name + "_crop.png")
    run("convert", shot, "-crop", "%dx%d+%d+%d" % (values["WIDTH"], values["HEIGHT"], values["X"], values["Y"]),
        "-negate", "-resize", "200%", crop)
    rows = g.tesseract(crop, "-", "tsv").splitlines()
    for row in rows[1:]:
        cells = row.split("\t")
        if len(cells) == 12 and cells[11].strip() == word:
            left, top, width, height = (int(v) for v in cells[6:10])
            pv.click(values["X"] + (left + width // 2) // 2, values["Y"] + (top + height // 2) // 2)
            return True
    return False


# ---- the close question --------------------------------------------------------------------------

def close_question():
    home = g.Home("closequestion", {"KeyboardShortcuts": dict(SHORTCUTS)})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    first = os.path.join(docs, "first.pdf")
    other = os.path.join(docs, "other.pdf")
    g.write_text_pdf(first, ["First one", "First two", "First three"])
    g.write_text_pdf(other, ["Other one", "Other two"])
    other_bytes = open(other, "rb").read()
    first_bytes = open(first, "rb").read()
    process, window = start(home, first)
    if window is None:
        return
    key(window, "ctrl+alt+r")
    key(window, "ctrl+w")
    question = visible_window("^Pardeel$")
    g.check(question is not None, "Ctrl+W on the modified tab asks about it")
    if question is None:
        g.quit_program(process, window)
        return
    said = ocr_window(question, g.screenshot("closequestion_asked"))
    g.check("first.pdf" in said, "the question names first.pdf: " + said[:160])
    # A second start hands its file over while the question waits: that document opens in a
    # tab of its own and becomes current.
    second = run(g.PROGRAM, other, env=home.env(), timeout=300)
    g.check(second.returncode == 0, "a second start with other.pdf exits 0")
    g.check(g.wait_for(lambda: "After open file: " + other in home.log(), 60), "other.pdf opens meanwhile")
    g.settle()
    question = visible_window("^Pardeel$", 5) or question
    # Without a window manager the new tab's window came up over the box: it is raised again.
    run("xdotool", "windowraise", question)
    g.settle()
    said = ocr_window(question, g.screenshot("closequestion_raised"))
    g.check("first.pdf" in said, "the question still names first.pdf: " + said[:160])
    # Save, the first button, holds the focus: Return answers with it.
    key(question, "Return")
    g.check(gone("^Pardeel$"), "the question closes")
    g.check(g.wait_for(lambda: open(first, "rb").read() != first_bytes, 60), "Save writes first.pdf")
    g.settle()
    g.check(open(other, "rb").read() == other_bytes, "other.pdf is untouched")
    info = run("pdfinfo", "-f", "1", "-l", "3", first).stdout
    g.check(re.search(r"Pages:\s+3\b", info) is not None and len(re.findall(r"rot:\s+90", info)) >= 1,
            "first.pdf holds its own three pages with the rotation: " + " ".join(info.split())[:200])
    g.check("First one" in run("pdftotext", first, "-").stdout, "first.pdf holds its own text")
    remaining = visible_window(".*-Pardeel$", 30)
    title = run("xdotool", "getwindowname", remaining).stdout.strip() if remaining else ""
    g.check(title == "other.pdf-Pardeel", "the window shows other.pdf, whose tab stays open (%r)" % title)
    g.screenshot("closequestion_after")
    g.quit_program(process, remaining or window)


# ---- signed files --------------------------------------------------------------------------------

def identities():
    """The signing test identity (PKCS#12 with passphrase "secret") and its root, made by openssl."""
    import gui_security as gs
    keys = os.path.join(g.WORK, "keys")
    shutil.rmtree(keys, ignore_errors=True)
    return (keys, gs) if gs.make_identities(keys) else (None, gs)


def pdfsig(path, gs, keys, folder):
    """What pdfsig says of the file, the test root trusted (its NSS database made once)."""
    nss = os.path.join(folder, "nss")
    if not os.path.isdir(nss):
        gs.nss_database(folder, keys)
    return run("pdfsig", "-nssdir", "sql:" + nss, path, stdin=subprocess.DEVNULL).stdout


def signed_save():
    keys, gs = identities()
    if keys is None:
        return
    home = g.Home("signedsave", {"KeyboardShortcuts": dict(SHORTCUTS)})
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    unsigned = os.path.join(docs, "contract.pdf")
    gs.signature_field_pdf(unsigned)
    path = os.path.join(docs, "signed.pdf")
    made = run(g.PROBE, "sign", unsigned, path, "--identity", os.path.join(keys, "jane.p12"), "--password",
               gs.PASSPHRASE, "--field", "Approval")
    g.check(made.returncode == 0, "pdfprobe signs the contract: " + made.stderr.strip())
    if made.returncode != 0:
        return
    signed_bytes = open(path, "rb").read()
    said = pdfsig(path, gs, keys, home.root)
    g.check("Signature is Valid" in said, "pdfsig: the signature is valid before")
    process, window, geometry = start_on_page(home, path, "signedsave")
    if geometry is None:
        return
    # A sticky note, then Ctrl+S.
    key(window, "ctrl+alt+n")
    pv.click(*pv.to_screen(geometry, 450, 700))
    key(window, "Escape")
    g.check(save_and_wait(window, path), "Ctrl+S writes the signed file")
    g.settle()
    saved = open(path, "rb").read()
    g.check(saved.startswith(signed_bytes) and len(saved) > len(signed_bytes),
            "the save appends an update after the signed bytes")
    annots = run(g.PROBE, "annots", path, "--page", "1").stdout
    g.check('"Text"' in annots or "Text" in annots.split(), "the saved file holds the note: " + annots.strip()[:160])
    said = pdfsig(path, gs, keys, home.root)
    g.check("Signature is Valid" in said, "pdfsig: the signature is still valid: " + " ".join(said.split())[:300])
    g.check("Total document signed" not in said, "pdfsig: the note lies after the signed revision")
    g.check(run("qpdf", "--check", path).returncode == 0, "qpdf --check passes the saved file")

    # Save Optimized writes the whole file anew: it asks first and names the signature.
    key(window, "ctrl+alt+o")
    question = visible_window("^Pardeel$")
    g.check(question is not None, "Save Optimized asks first")
    if question:
        said = ocr_window(question, g.screenshot("signedsave_optimized"))
        g.check("Approval" in said and "no longer be valid" in said,
                "the question names the signature it breaks: " + said[:200])
        key(question, "alt+n")
        gone("^Pardeel$")
    g.check(visible_window("^Save As", 3) is None, "No stops the optimised save before its file is asked")
    g.check(open(path, "rb").read() == saved, "the signed file is as it was")
    g.quit_program(process, window)


def unlisted_signature_field_pdf(path):
    """A page with a visible signature field that the form does not list, as a field drawn with
    the form tools was saved: its widget is on the page, /Fields is empty."""
    g.write_objects(path, [
        None,
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 6 0 R >> >> /Annots [5 0 R] >>",
        b"<< /Length 39 >>\nstream\nBT /F1 18 Tf 72 700 Td (Contract) Tj ET\nendstream",
        b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [100 480 340 560] /F 4 /P 3 0 R"
        b" /MK << /BC [0 0 0] >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


def dark_pixels(path, box, name):
    """Dark pixels of page 1 rendered at 72 dpi inside box (x0, y0, x1, y1 in PDF points)."""
    from PIL import Image
    prefix = os.path.join(g.WORK, name)
    run("pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", path, prefix)
    image = Image.open(prefix + ".png").convert("L")
    x0, y0, x1, y1 = box
    crop = image.crop((x0 + 3, image.size[1] - y1 + 3, x1 - 3, image.size[1] - y0 - 3))
    return sum(1 for v in crop.getdata() if v < 128)


def sign_field():
    keys, gs = identities()
    if keys is None:
        return
    home = gs.private_home("signfield", keys)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "drawn.pdf")
    unlisted_signature_field_pdf(path)
    before_dark = dark_pixels(path, (100, 480, 340, 560), "signfield_before")
    process, window, geometry = start_on_page(home, path, "signfield")
    if geometry is None:
        return
    pv.click(*pv.to_screen(geometry, 220, 520))
    asked = gs.answer_passphrase_before("^Signature Properties$")
    dialog = gs.find_window("^Signature Properties$")
    g.check(dialog is not None, "a click on the drawn field opens the signature dialog")
    if dialog is None:
        g.quit_program(process, window)
        return
    g.settle()
    gs.press(dialog, "Down")
    gs.press(dialog, "alt+l")
    gs.type_text(dialog, "Berlin")
    gs.press(dialog, "alt+r")
    gs.type_text(dialog, "Approved")
    g.settle()
    g.screenshot("signfield_dialog")
    gs.press(dialog, "alt+s")
    gs.answer_passphrase_before("^Save Signed Document$")
    save = gs.find_window("^Save Signed Document$")
    g.check(save is not None, "a file name for the signed document is asked")
    target = os.path.join(docs, "drawn_signed.pdf")
    if save:
        g.settle()
        gs.press(save, "ctrl+a")
        gs.type_text(save, target)
        gs.press(save, "Return")
    g.check(g.wait_for(lambda: os.path.exists(target), 60), "the signed file is written")
    signed_window = visible_window("^drawn_signed.pdf-Pardeel$", 60)
    g.check(signed_window is not None, "the signed file opens in its own tab")
    if not os.path.exists(target):
        g.quit_program(process, window)
        return
    said = pdfsig(target, gs, keys, home.root)
    g.check("Signature is Valid" in said and "Total document signed" in said,
            "pdfsig: the whole document is validly signed: " + " ".join(said.split())[:200])
    g.check("Signature Field Name: Approval" in said, "pdfsig names the field that was clicked")
    g.check(said.count("Signature #") == 1, "one signature in the file")
    fields = run(g.PROBE, "fields", target).stdout
    g.check(fields.count('"Approval"') == 1 and fields.count('"Sig"') <= 1,
            "one signature field named Approval, no second one: " + " ".join(fields.split())[:300])
    qpdf = run("qpdf", "--json", "--json-key=acroform", target).stdout
    g.check('"fullname": "Approval"' in qpdf and '"object": "5 0 R"' in qpdf and qpdf.count('"fullname"') == 1,
            "the form lists Approval as the widget on the page (object 5)")
    g.check(run("qpdf", "--check", target).returncode == 0, "qpdf --check passes the signed file")
    after_dark = dark_pixels(target, (100, 480, 340, 560), "signfield_after")
    g.check(after_dark > before_dark + 200,
            "the field shows the designed signature (%d dark pixels, %d before)" % (after_dark, before_dark))
    # The Signatures panel of the signed tab: the verdict and the location typed.
    window = signed_window or window
    g.settle()
    found = signatures_panel_text(window, home)
    g.check("VALID" in found and "Berlin" in found, "the Signatures panel tells the verdict and Berlin: " + found[:300])
    g.quit_program(process, window)


def panel_text(name):
    """The left panel's text in a screenshot (light on dark: inverted and enlarged for the reader)."""
    shot = g.screenshot(name)
    crop = os.path.join(g.WORK, name + "_crop.png")
    run("convert", shot, "-crop", "250x420+36+96", "-negate", "-resize", "200%", crop)
    return " ".join(g.tesseract(crop, "-", "--psm", "6").split())


def word_on_panel(word, name):
    """The screen point of a word in the left panel's area of the last screenshot `name`."""
    crop = os.path.join(g.WORK, name + "_crop.png")
    for row in g.tesseract(crop, "-", "--psm", "6", "tsv").splitlines()[1:]:
        cells = row.split("\t")
        if len(cells) == 12 and cells[11].strip() == word:
            left, top, width, height = (int(v) for v in cells[6:10])
            return 36 + (left + width // 2) // 2, 96 + (top + height // 2) // 2
    return None


def signatures_panel_text(window, home):
    """Opens the Signatures panel from the side buttons (the one whose panel says so), opens its
    first entry and reads it."""
    for y in range(115, 520, 45):
        pv.click(18, y)
        g.settle()
        if "Signed Signature" in panel_text("signfield_panel"):
            # The entry is clicked where the reader found it, and Right opens it.
            row = word_on_panel("Signed", "signfield_panel")
            if row:
                pv.click(*row)
                run("xdotool", "key", "--clearmodifiers", "Right")
                g.settle()
            return panel_text("signfield_panel_open")
    return ""


def main():
    os.makedirs(g.WORK, exist_ok=True)
    if PART == "searchredact":
        search_and_redact()
    elif PART == "closequestion":
        close_question()
    elif PART == "signedsave":
        signed_save()
    elif PART == "signfield":
        sign_field()
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
