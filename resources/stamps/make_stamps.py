#!/usr/bin/env python3
"""Writes the program's stamps and stamp templates: one-page PDF files with a framed word, the
dynamic stamps with the file-name and user-and-date fields and a script that writes the date,
and the templates whose file-name field shows the user's text.

Usage: make_stamps.py OUTPUT_FOLDER  (writes OUTPUT/stamps/... and OUTPUT/templates/stamps/...)
"""
import os
import sys

WORDS = [("Approved", (0.1, 0.5, 0.1)), ("Confidential", (0.7, 0.1, 0.1)), ("Draft", (0.1, 0.2, 0.7)),
         ("Final", (0.1, 0.5, 0.1)), ("Received", (0.1, 0.2, 0.7)), ("Void", (0.7, 0.1, 0.1))]
DYNAMIC = [("Approved", (0.1, 0.5, 0.1)), ("Reviewed", (0.1, 0.2, 0.7)), ("Rejected", (0.7, 0.1, 0.1))]
TEMPLATES = [("Blue", (0.1, 0.2, 0.7)), ("Green", (0.1, 0.5, 0.1)), ("Red", (0.7, 0.1, 0.1))]

WIDTH, HEIGHT = 180.0, 50.0
# Helvetica-Bold advance widths of the capitals and lower-case letters used, in 1/1000 em.
BOLD = {c: w for c, w in zip("ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                             [722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667,
                              778, 722, 667, 611, 722, 667, 944, 667, 667, 611])}
BOLD.update({c: w for c, w in zip("abcdefghijklmnopqrstuvwxyz",
                                  [556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611, 611,
                                   611, 389, 556, 333, 611, 556, 778, 556, 556, 500])})


def text_width(text, size):
    return sum(BOLD.get(c, 556) for c in text) * size / 1000.0


def pdf(objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< " + extra + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def frame(rgb):
    r, g, b = rgb
    return (b"q %.2f %.2f %.2f RG 3 w 4 4 %.1f %.1f re S 1.2 w 8 8 %.1f %.1f re S Q\n"
            % (r, g, b, WIDTH - 8, HEIGHT - 8, WIDTH - 16, HEIGHT - 16))


def static_stamp(word, rgb):
    size = 24.0
    while text_width(word.upper(), size) > WIDTH - 30:
        size -= 1
    x = (WIDTH - text_width(word.upper(), size)) / 2
    content = frame(rgb) + (b"BT /F1 %.1f Tf %.2f %.2f %.2f rg %.2f %.2f Td (%s) Tj ET\n"
                            % (size, rgb[0], rgb[1], rgb[2], x, (HEIGHT - size * 0.72) / 2, word.upper().encode()))
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 5 0 R >>" % (WIDTH, HEIGHT),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        stream(content),
    ])


def field_stamp(word, rgb, fields, script):
    """A stamp with a word at the top and text fields below it."""
    r, g, b = rgb
    size = 14.0
    x = (WIDTH - text_width(word.upper(), size)) / 2
    content = frame(rgb)
    if word:
        content += (b"BT /F1 %.1f Tf %.2f %.2f %.2f rg %.2f %.2f Td (%s) Tj ET\n"
                    % (size, r, g, b, x, HEIGHT - 21, word.upper().encode()))
    objects = [
        None,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        None,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        stream(content),
    ]
    widgets = []
    for name, rect, value in fields:
        number = len(objects) + 1
        da = b"/Helv 7 Tf %.2f %.2f %.2f rg" % (r, g, b) if word else b"/Helv 16 Tf %.2f %.2f %.2f rg" % (r, g, b)
        objects.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (%s) /V (%s) /Rect [%g %g %g %g] /F 4 "
                       b"/Q 1 /DA (%s) /P 3 0 R >>" % (name.encode(), value.encode(), *rect, da))
        widgets.append(number)
    refs = b" ".join(b"%d 0 R" % n for n in widgets)
    helv = len(objects) + 1
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    names = b""
    if script:
        js = len(objects) + 1
        objects.append(b"<< /S /JavaScript /JS (%s) >>" % script.encode())
        names = b" /Names << /JavaScript << /Names [(DateStamp) %d 0 R] >> >>" % js
    objects[0] = (b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /NeedAppearances true "
                  b"/DR << /Font << /Helv %d 0 R >> >> /DA (/Helv 9 Tf 0 g) >>%s >>" % (refs, helv, names))
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Resources << /Font << /F1 4 0 R >> >> "
                  b"/Contents 5 0 R /Annots [%s] >>" % (WIDTH, HEIGHT, refs))
    return pdf(objects)


DATE_SCRIPT = ('var f = this.getField("Text Field User_Name_and_Date"); '
               'if (f) f.value = f.value + util.printd("mmm d, yyyy h:MM tt", new Date());')


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    for word, rgb in WORDS:
        write(os.path.join(out, "stamps", word + ".pdf"), static_stamp(word, rgb))
    for word, rgb in DYNAMIC:
        fields = [("Text Field File_Name", (10, 18, WIDTH - 10, 28), ""),
                  ("Text Field User_Name_and_Date", (10, 8, WIDTH - 10, 18), "")]
        write(os.path.join(out, "stamps", "Dynamic", word + ".pdf"), field_stamp(word, rgb, fields, DATE_SCRIPT))
    for name, rgb in TEMPLATES:
        fields = [("Text Field File_Name", (10, 12, WIDTH - 10, HEIGHT - 12), "")]
        write(os.path.join(out, "templates", "stamps", name + ".pdf"), field_stamp("", rgb, fields, None))


if __name__ == "__main__":
    main()
