#!/usr/bin/python3
"""Reads the text every text and choice field shows in two filled copies of a form (ours and the
peer's), by rendering both with pdftoppm and reading each field's box with tesseract. Our
appearance streams draw their glyphs as outlines, so pdftotext finds no field text in our files;
the rendered boxes are what a reader sees.

Usage: shown.py OURS.pdf PEER.pdf   (needs qpdf, pdftoppm, tesseract and python3-pil)
Prints one line per field: name, same / same number / DIFF, and both texts. By hand only: the
reading of small boxes is not exact enough for an automatic test.
"""
import json, os, re, subprocess, sys, tempfile
from PIL import Image

DPI = 300
ALLOWED = "0123456789.,()-+$%/:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "


def widgets(pdf):
    d = json.loads(subprocess.run(["qpdf", "--json=1", "--json-key=acroform", "--json-key=objects",
                                   "--json-key=pages", pdf], capture_output=True, text=True).stdout)
    objects, pages = d["objects"], d["pages"]
    for f in d["acroform"]["fields"]:
        if not (f["istext"] or f["ischoice"]):
            continue
        rect = objects[f["annotation"]["object"]]["/Rect"]
        page = objects[pages[f["pageposfrom1"] - 1]["object"]]
        box = page["/MediaBox"]
        if isinstance(box, str):
            box = objects[box]
        yield f["fullname"], f["pageposfrom1"], [float(v) for v in rect], [float(v) for v in box]


def read(image, box, work):
    crop = image.crop(box)
    crop = crop.resize((crop.width * 2, crop.height * 2))
    path = os.path.join(work, "box.png")
    crop.save(path)
    out = subprocess.run(["tesseract", path, "-", "--psm", "7", "-c", "tessedit_char_whitelist=" + ALLOWED],
                         capture_output=True, text=True).stdout
    return out.strip()


def number(text):
    try:
        return float(text.replace(",", ""))
    except ValueError:
        return None


def main():
    ours, peer = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as work:
        for tag, pdf in (("a", ours), ("b", peer)):
            subprocess.run(["pdftoppm", "-r", str(DPI), "-png", pdf, os.path.join(work, tag)], check=True)
        def page(tag, n):
            names = sorted(p for p in os.listdir(work) if p.startswith(tag + "-"))
            return Image.open(os.path.join(work, names[n - 1]))
        s = DPI / 72.0
        for name, n, r, mb in widgets(ours):
            box = (int((r[0] - mb[0]) * s), int((mb[3] - r[3]) * s), int((r[2] - mb[0]) * s), int((mb[3] - r[1]) * s))
            x, y = read(page("a", n), box, work), read(page("b", n), box, work)
            if re.sub(r"\s+", "", x) == re.sub(r"\s+", "", y):
                verdict = "same"
            elif number(x) is not None and number(x) == number(y):
                verdict = "same number"
            else:
                verdict = "DIFF"
            print("%s\t%s\tours %r\tpeer %r" % (name, verdict, x, y))


if __name__ == "__main__":
    main()
