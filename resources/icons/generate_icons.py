#!/usr/bin/env python3
"""Draws the program's icon sets from simple shape descriptions.

Every icon is a list of shapes on a 24 x 24 grid. Shapes carry a colour role (line, accent,
red, green, yellow) that each set maps to its own colours: the normal set draws dark lines for
light backgrounds, the dark set light lines for dark backgrounds, the disabled set grey only,
the office set uses filled, warmer shapes. The office 16-pixel pictures are rasterised here as
PNG, so no outside tool is needed.

Run from anywhere: writes the SVG/PNG files below this folder and app/theme/themeicons.qrc.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

# ---------------------------------------------------------------------------------------------
# Names of the sets.

TOOLBAR = """acrobat acrobat-color add-open-files add-stamp AddBookmark align-horizontal-center
align-horizontal-left align-horizontal-right align-vertical-bottom align-vertical-center align-vertical-top
annotation application-menu apply-redaction archive-insert area area-comment attachment bookmark-edit
bookmark-new bookmark-remove bookmark-set-pos bookmarks button callout cancel cancel_bw checkbox Collapse
collapse-all combobox configure create-new-layer crop delete-all delete-selected DeleteBookmark dictionary
distance distance-comment document-delete-pages document-export document-import document-javascript
document-new document-new-from-files document-new-insert document-open document-optimized-as
document-preview document-print document-print-direct document-reload document-rotate document-save
document-save-as document-settings draw-arrow draw-brush draw-comment-arrow draw-comment-arrow-color
draw-comment-brush draw-comment-brush-color draw-comment-cloud draw-comment-cloud-color draw-comment-ellipse
draw-comment-ellipse-color draw-comment-line draw-comment-line-color draw-comment-pencil
draw-comment-pencil-color draw-comment-polygon draw-comment-polygon-color draw-comment-rectangle
draw-comment-rectangle-color draw-ellipse draw-ellipse-color draw-line draw-line-color draw-pencil
draw-rectangle draw-rectangle-color draw-star draw-text edit-copy edit-cut edit-delete edit-form
edit-form-color edit-image edit-paste edit-path edit-redo edit-select edit-select-all edit-text edit-undo
Expand expand-all folder-new format-text-strikethrough format-text-strikethrough-comment
format-text-underline format-text-underline-comment formated-text go-bottom go-down go-next go-previous
go-top go-up grid hand help hide-all highlight highlight-color highlight-text highlight-text-comment
insert-annotation insert-image insert-link insert-text insert-text-frame insert-text-frame-comment JSConsole
Label-Arrow-Up Label-Arrow-Up-color Label-Attachment Label-Attachment-color Label-Check-Mark
Label-Check-Mark-color Label-Circle Label-Circle-color Label-Comment Label-Comment-color Label-Cross
Label-Cross-color Label-Graph Label-Graph-color Label-Help Label-Help-color Label-InsertText
Label-InsertText-color Label-Key Label-Key-color Label-NP Label-NP-color Label-P Label-P-color
Label-Paper-Clip Label-Paper-Clip-color Label-Right-Arrow Label-Right-Arrow-color Label-Right-Pointer
Label-Right-Pointer-color Label-Star Label-Star-color Label-Tag Label-Tag-color Label-Text-Note
Label-Text-Note-color Label-Up-Left-Arrow Label-Up-Left-Arrow-color listbox mail-reply-all
manage-header-add manage-header-edit manage-header-remove mark-for-redaction object-order-back
object-order-front object-order-lower object-order-raise ocr page-action page-background
page-header-footer page-layout page-multiple page-properties page-simple page-watermark perimeter
perimeter-comment radiobutton redo remove reset-layers-by-default rotate-left rotate-right scanner search
search-and-redact select-text SetBookmark SettingsBookmark show-all snap-to-grid sort-layers-by-alphabet
take-snapshot text-field tool-Initials Trash trash-empty undo view-barcode view-barcode-add view-barcode-qr
view-certificate view-certificate-sign view-list-icons zoom-fit-best zoom-fit-width zoom-in zoom-original
zoom-out""".split()

LABEL_COLOR = [n for n in TOOLBAR if n.startswith("Label-") and n.endswith("-color")]
NO_DARK = set(LABEL_COLOR) | {"draw-ellipse-color", "draw-line-color", "draw-rectangle-color",
                              "edit-form-color", "remove"}
NO_DISABLED = set(LABEL_COLOR) | {
    "acrobat", "acrobat-color", "area-comment", "distance-comment", "draw-star",
    "format-text-strikethrough-comment", "format-text-underline-comment", "help", "highlight-color",
    "highlight-text-comment", "insert-text-frame-comment", "remove", "view-certificate", "edit-form-color",
    "draw-ellipse-color", "draw-line-color", "draw-rectangle-color"} | {
    n for n in TOOLBAR if n.startswith("draw-comment-") and n.endswith("-color")}

OFFICE = """about add-open-files add-stamp align-horizontal-center align-horizontal-left align-horizontal-right
align-vertical-bottom align-vertical-center align-vertical-top application-menu apply-redaction archive-insert
area area-comment attachment button callout cancel cancel_bw checkbox combobox configure crop dictionary
distance distance-comment Document-Add_24 document-delete-pages document-export document-import
document-javascript document-new document-new-from-files document-new-insert document-open
document-optimized-as document-print document-print-direct document-reload document-rotate document-save
document-save-as document-settings draw-comment-arrow draw-comment-brush draw-comment-cloud
draw-comment-ellipse draw-comment-line draw-comment-pencil draw-comment-polygon draw-comment-rectangle
draw-ellipse draw-line draw-pencil draw-rectangle draw-text edit-copy edit-cut edit-form edit-image edit-paste
edit-path edit-select edit-select-all Folder-Add_24 folder-new format-text-strikethrough
format-text-strikethrough-comment format-text-underline format-text-underline-comment formated-text go-bottom
go-down go-next go-previous go-top go-up grid hand highlight insert-annotation insert-image insert-link
insert-text insert-text-frame JSConsole listbox mail-reply-all manage-header-add manage-header-edit
manage-header-remove mark-for-redaction object-order-back object-order-front object-order-lower
object-order-raise ocr page-action page-background page-header-footer page-layout page-multiple
page-properties page-simple page-watermark perimeter perimeter-comment radiobutton redo rotate-left
rotate-right scanner search search-and-redact select-text settings snap-to-grid take-snapshot text-field
tool-Initials trash-empty undo view-barcode view-certificate-sign view-list-icons zoom-fit-best
zoom-fit-width zoom-in zoom-original zoom-out""".split()
OFFICE += [n for n in TOOLBAR if n.startswith("Label-") and not n.endswith("-color")]
OFFICE_NO_PNG = set("""about add-open-files archive-insert area-comment callout cancel_bw distance-comment
Document-Add_24 draw-comment-cloud draw-comment-polygon Folder-Add_24 folder-new
format-text-strikethrough-comment format-text-underline-comment manage-header-add manage-header-edit
manage-header-remove perimeter-comment trash-empty""".split())

TABS = "attachment bookmarks find layers object_inspector pages sign view-certificate view-sidetree".split()
TREE = "view-catalog view-certificate view-image view-link view-text".split()
FORMAT = """format-justify-center format-justify-fill format-justify-left format-justify-right format-text-bold
format-text-italic format-text-strikethrough format-text-underline""".split()

# ---------------------------------------------------------------------------------------------
# Shapes: ("line", role, x1, y1, x2, y2), ("poly", role, [(x, y)...], closed, fill_role or None),
# ("rect", role, x, y, w, h, fill_role or None), ("circle", role, cx, cy, r, fill_role or None).


def L(x1, y1, x2, y2, role="fg"):
    return ("line", role, x1, y1, x2, y2)


def P(points, closed=False, fill=None, role="fg"):
    return ("poly", role, points, closed, fill)


def R(x, y, w, h, fill=None, role="fg"):
    return ("rect", role, x, y, w, h, fill)


def C(cx, cy, r, fill=None, role="fg"):
    return ("circle", role, cx, cy, r, fill)


def arc(cx, cy, r, a0, a1, steps=10):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def page(x=5, y=2, w=14, h=20, fill="bg"):
    f = 4
    return [P([(x, y), (x + w - f, y), (x + w, y + f), (x + w, y + h), (x, y + h)], True, fill),
            P([(x + w - f, y), (x + w - f, y + f), (x + w, y + f)])]


def textlines(x, y, w, n, gap=3, role="fg"):
    return [L(x, y + i * gap, x + w - (3 if i == n - 1 else 0), y + i * gap, role) for i in range(n)]


def arrow(d, cx=12, cy=12, n=7, role="acc"):
    if d == "up":
        return [L(cx, cy + n, cx, cy - n, role), P([(cx - 5, cy - n + 5), (cx, cy - n), (cx + 5, cy - n + 5)], role=role)]
    if d == "down":
        return [L(cx, cy - n, cx, cy + n, role), P([(cx - 5, cy + n - 5), (cx, cy + n), (cx + 5, cy + n - 5)], role=role)]
    if d == "left":
        return [L(cx + n, cy, cx - n, cy, role), P([(cx - n + 5, cy - 5), (cx - n, cy), (cx - n + 5, cy + 5)], role=role)]
    return [L(cx - n, cy, cx + n, cy, role), P([(cx + n - 5, cy - 5), (cx + n, cy), (cx + n - 5, cy + 5)], role=role)]


def badge(kind):
    x, y = 18, 18
    if kind == "plus":
        return [C(x, y, 5, "bg", "ok"), L(x - 3, y, x + 3, y, "ok"), L(x, y - 3, x, y + 3, "ok")]
    if kind == "minus":
        return [C(x, y, 5, "bg", "bad"), L(x - 3, y, x + 3, y, "bad")]
    if kind == "cross":
        return [C(x, y, 5, "bg", "bad"), L(x - 2.2, y - 2.2, x + 2.2, y + 2.2, "bad"), L(x - 2.2, y + 2.2, x + 2.2, y - 2.2, "bad")]
    if kind == "pencil":
        return [P([(13, 22), (14, 19), (21, 12), (23, 14), (16, 21)], True, "bg", "acc")]
    if kind == "gear":
        return gear(18, 18, 4.5)
    if kind == "comment":
        return [P([(13, 13), (23, 13), (23, 20), (18, 20), (15, 23), (15, 20), (13, 20)], True, "bg", "acc")]
    if kind == "check":
        return [P([(14, 18), (17, 21), (22, 14)], role="ok")]
    if kind == "arrow":
        return [C(18, 18, 5, "bg", "acc")] + arrow("right", 18, 18, 3, "acc")
    return []


def gear(cx=12, cy=12, r=7):
    shapes = [C(cx, cy, r * 0.62, "bg"), C(cx, cy, r * 0.25)]
    for i in range(8):
        a = math.radians(i * 45)
        shapes.append(L(cx + math.cos(a) * r * 0.62, cy + math.sin(a) * r * 0.62,
                        cx + math.cos(a) * r, cy + math.sin(a) * r))
    return shapes


def star(cx=12, cy=12, r=9, fill=None, role="fg"):
    pts = []
    for i in range(10):
        rr = r if i % 2 == 0 else r * 0.42
        a = math.radians(-90 + i * 36)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return [P(pts, True, fill, role)]


def magnifier(extra=None):
    s = [C(10, 10, 6.5, "bg"), L(14.8, 14.8, 21, 21)]
    if extra == "in":
        s += [L(7, 10, 13, 10, "acc"), L(10, 7, 10, 13, "acc")]
    elif extra == "out":
        s += [L(7, 10, 13, 10, "acc")]
    elif extra == "fit":
        s += [R(7, 7.5, 6, 5, None, "acc")]
    elif extra == "width":
        s += arrow("left", 8.5, 10, 2.5) + arrow("right", 11.5, 10, 2.5)
    elif extra == "one":
        s += [L(9, 8, 10.5, 7, "acc"), L(10.5, 7, 10.5, 13, "acc")]
    return s


def letter_t(x=12, y=4, h=16, w=12, role="fg"):
    return [L(x - w / 2, y, x + w / 2, y, role), L(x, y, x, y + h, role)]


def bookmark(fill=None, role="fg"):
    return [P([(7, 3), (17, 3), (17, 21), (12, 16), (7, 21)], True, fill, role)]


def cloud(role="fg", fill=None):
    pts = arc(8, 14, 4, 90, 270, 6) + arc(12, 9, 5, 190, 350, 6) + arc(17, 14, 4, 270, 450, 6)
    return [P(pts, True, fill, role)]


def pencil(role="fg"):
    return [P([(4, 20), (5, 16), (16, 5), (19, 8), (8, 19)], True, "bg", role), L(14, 7, 17, 10, role)]


def trash():
    return [L(4, 6, 20, 6), L(9, 6, 10, 3), L(10, 3, 14, 3), L(14, 3, 15, 6),
            P([(6, 6), (7, 21), (17, 21), (18, 6)], True, "bg"), L(10, 10, 10, 17), L(14, 10, 14, 17)]


def printer():
    return [R(7, 3, 10, 6, "bg"), R(3, 9, 18, 8, "bg"), R(7, 14, 10, 7, "bg"), L(9, 17, 15, 17, "acc")]


def floppy():
    return [P([(3, 3), (17, 3), (21, 7), (21, 21), (3, 21)], True, "bg"), R(7, 3, 9, 5), R(7, 13, 10, 8, None, "acc")]


def link():
    return [R(3, 9, 9, 6), R(12, 9, 9, 6), L(8, 12, 16, 12, "acc")]


def image():
    return [R(3, 5, 18, 14, "bg"), P([(5, 17), (10, 11), (13, 14), (15, 12), (19, 17)], False, None, "acc"), C(16, 9, 1.6, "acc", "acc")]


def clip():
    return [P([(15, 7), (15, 17)] + arc(12, 17, 3, 0, 180, 6) + [(9, 17), (9, 6)] + arc(11.5, 6, 2.5, 180, 360, 6) + [(14, 6), (14, 15)], False)]


def layers():
    return [P([(12, 4), (21, 9), (12, 14), (3, 9)], True, "bg"), P([(3, 13), (12, 18), (21, 13)], role="acc")]


def barcode(qr=False):
    if qr:
        return [R(3, 3, 7, 7), R(14, 3, 7, 7), R(3, 14, 7, 7), R(5.5, 5.5, 2, 2, "fg"), R(16.5, 5.5, 2, 2, "fg"),
                R(5.5, 16.5, 2, 2, "fg"), R(14, 14, 3, 3, "fg"), R(18, 18, 3, 3, "fg")]
    return [L(x, 5, x, 19) for x in (4, 6, 9, 11, 14, 17, 20)]


def certificate():
    return [R(3, 4, 18, 12, "bg"), L(6, 8, 14, 8), L(6, 11, 11, 11), C(17, 15, 3, "bg", "acc"),
            L(15.5, 18, 15, 22, "acc"), L(18.5, 18, 19, 22, "acc")]


def speech(fill="bg", role="fg"):
    return [P([(3, 4), (21, 4), (21, 16), (11, 16), (6, 20), (7, 16), (3, 16)], True, fill, role)]


def scissors():
    return [C(7, 17, 3), C(17, 17, 3), L(9, 15, 17, 4), L(15, 15, 7, 4)]


def hand():
    return [P([(7, 21), (4, 13), (6, 12), (8, 15), (8, 5), (10, 5), (10, 12), (10, 3), (12, 3), (12, 12),
               (12, 4), (14, 4), (14, 12), (14, 6), (16, 6), (16, 16), (14, 21)], True, "bg")]


def cursor():
    return [P([(6, 3), (6, 19), (10, 15), (13, 21), (15, 20), (12, 14), (18, 14)], True, "bg")]


def grid_shape():
    return [R(3, 3, 18, 18)] + [L(3, v, 21, v) for v in (9, 15)] + [L(v, 3, v, 21) for v in (9, 15)]


def undo_shape(mirror=False):
    pts = arc(12, 13, 7, 200, 380, 10)
    s = [P(pts, role="acc"), P([(2.5, 7), (5.5, 11), (9.5, 8.5)], role="acc")]
    if mirror:
        s = [mirror_shape(x) for x in s]
    return s


def rotate_shape(left):
    s = [P(arc(12, 12, 7, 150, 420, 12), role="acc"), P([(15.5, 2.5), (18.5, 5.5), (14.5, 8.5)], role="acc")]
    if left:
        s = [mirror_shape(x) for x in s]
    return s


def mirror_shape(shape):
    kind = shape[0]
    if kind == "line":
        return ("line", shape[1], 24 - shape[2], shape[3], 24 - shape[4], shape[5])
    if kind == "poly":
        return ("poly", shape[1], [(24 - x, y) for x, y in shape[2]], shape[3], shape[4])
    if kind == "rect":
        return ("rect", shape[1], 24 - shape[2] - shape[4], shape[3], shape[4], shape[5], shape[6])
    return ("circle", shape[1], 24 - shape[2], shape[3], shape[4], shape[5])


def align(kind):
    if kind.startswith("align-horizontal"):
        pos = kind.split("-")[-1]
        x = {"left": 4, "center": 12, "right": 20}[pos]
        s = [L(x, 3, x, 21, "acc")]
        for y, w in ((6, 12), (13, 8)):
            bx = {"left": 4, "center": 12 - w / 2, "right": 20 - w}[pos]
            s.append(R(bx, y, w, 5, "bg"))
        return s
    pos = kind.split("-")[-1]
    y = {"top": 4, "center": 12, "bottom": 20}[pos]
    s = [L(3, y, 21, y, "acc")]
    for x, h in ((6, 12), (13, 8)):
        by = {"top": 4, "center": 12 - h / 2, "bottom": 20 - h}[pos]
        s.append(R(x, by, 5, h, "bg"))
    return s


def order(kind):
    back = R(3, 3, 12, 12, "bg")
    front = R(9, 9, 12, 12, "bg")
    if kind in ("object-order-back", "object-order-lower"):
        s = [front, R(3, 3, 12, 12, "acc", "acc")]
    else:
        s = [back, R(9, 9, 12, 12, "acc", "acc")]
    return s


def strike(under=False):
    s = [P([(7, 19), (12, 4), (17, 19)]), L(9, 14, 15, 14)]
    s.append(L(4, 22, 20, 22, "acc") if under else L(4, 11, 20, 11, "bad"))
    return s


def letter_label(kind):
    base = {
        "Arrow-Up": arrow("up", role="fg"),
        "Attachment": clip(),
        "Check-Mark": [P([(5, 12), (10, 17), (19, 6)])],
        "Circle": [C(12, 12, 8, "bg")],
        "Comment": speech(),
        "Cross": [L(6, 6, 18, 18), L(6, 18, 18, 6)],
        "Graph": [L(4, 20, 20, 20), R(6, 12, 3, 8, "fg"), R(11, 8, 3, 12, "fg"), R(16, 4, 3, 16, "fg")],
        "Help": [C(12, 12, 9, "bg")] + [P(arc(12, 9.5, 3.2, 180, 400, 8) + [(12, 14)]), C(12, 17.5, 0.6, "fg")],
        "InsertText": [L(4, 18, 20, 18), P([(8, 14), (12, 8), (16, 14)])],
        "Key": [C(8, 12, 4, "bg"), L(12, 12, 21, 12), L(18, 12, 18, 16), L(21, 12, 21, 15)],
        "NP": [P([(4, 7), (20, 7), (20, 19), (4, 19)], True, "bg"), L(8, 11, 16, 11), L(8, 15, 13, 15)],
        "P": [P([(6, 4), (6, 13)] + arc(9.5, 8.5, 4.5, -90, 90, 6) + [(6, 13), (6, 21)])] + [P([(7, 4), (13, 4)])],
        "Paper-Clip": clip(),
        "Right-Arrow": arrow("right", role="fg"),
        "Right-Pointer": [P([(4, 8), (14, 8), (14, 4), (21, 12), (14, 20), (14, 16), (4, 16)], True, "bg")],
        "Star": star(),
        "Tag": [P([(3, 12), (10, 5), (20, 5), (20, 19), (10, 19)], True, "bg"), C(16, 12, 1.5)],
        "Text-Note": page(5, 2, 14, 20) + textlines(8, 10, 8, 3),
        "Up-Left-Arrow": [L(19, 19, 6, 6), P([(6, 13), (6, 6), (13, 6)])],
    }
    return base[kind]


def glyph(name):
    """Shapes of an icon name (without the -color suffix handling)."""
    n = name
    if n.startswith("Label-"):
        return letter_label(n[len("Label-"):])
    exact = {
        "acrobat": page() + [P([(8, 18), (12, 9), (16, 18)], role="bad")],
        "about": [C(12, 12, 9, "bg"), L(12, 10.5, 12, 17, "acc"), C(12, 7, 0.8, "acc", "acc")],
        "help": [C(12, 12, 9, "bg"), P(arc(12, 9.5, 3.2, 180, 400, 8) + [(12, 14)], role="acc"), C(12, 17.5, 0.6, "acc", "acc")],
        "add-open-files": page(3, 2, 12, 17) + [R(9, 7, 12, 15, "bg")] + badge("plus"),
        "add-stamp": [R(4, 16, 16, 4, "bg"), P([(9, 16), (10, 10), (14, 10), (15, 16)], True, "bg"), C(12, 7, 3, "bg")],
        "annotation": speech(),
        "insert-annotation": speech() + badge("plus"),
        "application-menu": [L(4, 6, 20, 6), L(4, 12, 20, 12), L(4, 18, 20, 18)],
        "apply-redaction": page() + [R(7, 9, 10, 3, "fg"), R(7, 14, 10, 3, "fg")] + badge("check"),
        "mark-for-redaction": page() + [R(7, 9, 10, 3, None, "bad"), R(7, 14, 10, 3, None, "bad")],
        "search-and-redact": [R(4, 16, 10, 4, "fg")] + magnifier(),
        "archive-insert": [R(3, 4, 18, 5, "bg"), R(4, 9, 16, 12, "bg"), L(10, 13, 14, 13, "acc")],
        "area": [P([(4, 18), (6, 6), (16, 4), (20, 15), (12, 20)], True, "acc2")],
        "attachment": clip(),
        "bookmarks": bookmark("bg"),
        "bookmark-new": bookmark("bg") + badge("plus"),
        "AddBookmark": bookmark("bg") + badge("plus"),
        "bookmark-edit": bookmark("bg") + badge("pencil"),
        "bookmark-remove": bookmark("bg") + badge("cross"),
        "DeleteBookmark": bookmark("bg") + badge("cross"),
        "bookmark-set-pos": bookmark("bg") + badge("arrow"),
        "SetBookmark": bookmark("bg") + badge("check"),
        "SettingsBookmark": bookmark("bg") + badge("gear"),
        "button": [R(3, 7, 18, 10, "bg"), L(8, 12, 16, 12, "acc")],
        "callout": [R(10, 3, 11, 9, "bg"), L(10, 10, 4, 20, "acc"), C(4, 20, 1, "acc", "acc")],
        "cancel": [C(12, 12, 9, "bg", "bad"), L(8, 8, 16, 16, "bad"), L(8, 16, 16, 8, "bad")],
        "cancel_bw": [C(12, 12, 9, "bg"), L(8, 8, 16, 16), L(8, 16, 16, 8)],
        "remove": [L(6, 6, 18, 18, "bad"), L(6, 18, 18, 6, "bad")],
        "edit-delete": [L(6, 6, 18, 18, "bad"), L(6, 18, 18, 6, "bad")],
    "bookmark-red": bookmark(fill="bad", role="bad"),
        "checkbox": [R(4, 4, 16, 16, "bg"), P([(7, 12), (10.5, 15.5), (17, 8)], role="acc")],
        "radiobutton": [C(12, 12, 8, "bg"), C(12, 12, 3.5, "acc", "acc")],
        "combobox": [R(3, 7, 18, 10, "bg"), L(15, 7, 15, 17), P([(16.5, 11), (18, 13), (19.5, 11)], role="acc")],
        "listbox": [R(3, 3, 18, 18, "bg")] + textlines(6, 8, 12, 3, 4, "acc"),
        "text-field": [R(3, 7, 18, 10, "bg"), L(7, 9.5, 7, 14.5, "acc")],
        "Collapse": [R(4, 4, 16, 16, "bg"), L(8, 12, 16, 12, "acc")],
        "Expand": [R(4, 4, 16, 16, "bg"), L(8, 12, 16, 12, "acc"), L(12, 8, 12, 16, "acc")],
        "collapse-all": [P([(6, 4), (12, 9), (18, 4)], role="acc"), P([(6, 20), (12, 15), (18, 20)], role="acc"), L(4, 12, 20, 12)],
        "expand-all": [P([(6, 9), (12, 4), (18, 9)], role="acc"), P([(6, 15), (12, 20), (18, 15)], role="acc"), L(4, 12, 20, 12)],
        "configure": gear(),
        "settings": gear(),
        "document-settings": page() + badge("gear"),
        "create-new-layer": layers() + badge("plus"),
        "delete-all": layers() + badge("cross"),
        "delete-selected": layers() + badge("minus"),
        "hide-all": layers() + [L(3, 21, 21, 3, "bad")],
        "show-all": layers() + badge("check"),
        "reset-layers-by-default": layers() + badge("arrow"),
        "sort-layers-by-alphabet": [P([(3, 12), (6, 4), (9, 12)]), L(4, 9, 8, 9), P([(3, 14), (9, 14), (3, 21), (9, 21)])] + arrow("down", 17, 12, 8),
        "crop": [P([(6, 2), (6, 18), (22, 18)]), P([(2, 6), (18, 6), (18, 22)], role="acc")],
        "dictionary": [R(5, 3, 14, 18, "bg"), L(8, 3, 8, 21), L(11, 8, 16, 8, "acc")],
        "distance": [L(3, 12, 21, 12, "acc"), L(3, 7, 3, 17), L(21, 7, 21, 17)],
        "perimeter": [P([(4, 18), (7, 5), (19, 7), (20, 19)], True, None, "acc")] + [C(x, y, 1.3, "fg") for x, y in ((4, 18), (7, 5), (19, 7), (20, 19))],
        "document-new": page() + badge("plus"),
        "Document-Add_24": page() + badge("plus"),
        "document-new-from-files": page(3, 2, 12, 17) + page(9, 5, 12, 17) + badge("plus"),
        "document-new-insert": page() + arrow("right", 9, 13, 5),
        "document-delete-pages": page() + badge("cross"),
        "document-export": page() + arrow("right", 16, 14, 6),
        "document-import": page() + arrow("left", 12, 14, 6),
        "document-javascript": page() + [P([(9, 9), (7, 13), (9, 17)], role="acc"), P([(15, 9), (17, 13), (15, 17)], role="acc")],
        "document-open": [P([(2, 5), (9, 5), (11, 7), (20, 7), (20, 10)], False), P([(2, 5), (2, 20), (19, 20), (22, 11), (5, 11), (2, 20)], True, "bg")],
        "folder-new": [P([(2, 6), (9, 6), (11, 8), (22, 8), (22, 20), (2, 20)], True, "bg")] + badge("plus"),
        "Folder-Add_24": [P([(2, 6), (9, 6), (11, 8), (22, 8), (22, 20), (2, 20)], True, "bg")] + badge("plus"),
        "document-optimized-as": page() + [P([(13, 7), (9, 13), (13, 13), (11, 19)], role="acc")],
        "document-preview": page() + [C(11, 13, 3.5, "bg", "acc"), L(13.5, 15.5, 16, 18, "acc")],
        "document-print": printer(),
        "document-print-direct": printer() + badge("arrow"),
        "document-reload": page() + [P(arc(12, 14, 4, 200, 480, 10), role="acc")],
        "document-rotate": page() + rotate_shape(False)[:1],
        "document-save": floppy(),
        "document-save-as": floppy() + badge("pencil"),
        "draw-arrow": [L(4, 20, 19, 5, "acc"), P([(12, 5), (19, 5), (19, 12)], role="acc")],
        "draw-brush": [P([(18, 3), (21, 6), (12, 15), (9, 12)], True, "bg"), P([(9, 12), (5, 14), (3, 21), (10, 19), (12, 15)], True, "acc", "acc")],
        "draw-pencil": pencil(),
        "draw-line": [L(4, 20, 20, 4, "acc")],
        "draw-rectangle": [R(4, 6, 16, 12, None, "acc")],
        "draw-ellipse": [C(12, 12, 8, None, "acc")],
        "draw-star": star(role="acc"),
        "draw-text": letter_t(),
        "draw-comment-cloud": cloud("acc"),
        "draw-comment-polygon": [P([(4, 18), (6, 6), (16, 4), (20, 15), (12, 20)], True, None, "acc")],
        "edit-copy": [R(3, 3, 12, 14, "bg"), R(9, 7, 12, 14, "bg")],
        "edit-cut": scissors(),
        "edit-paste": [R(4, 4, 16, 18, "bg"), R(8, 2, 8, 4, "bg", "acc"), L(8, 11, 16, 11), L(8, 15, 14, 15)],
        "edit-form": [R(3, 4, 18, 16, "bg"), R(6, 8, 12, 3, None, "acc"), R(6, 14, 12, 3, None, "acc")],
        "edit-image": image() + badge("pencil"),
        "insert-image": image() + badge("plus"),
        "edit-path": [P([(4, 19), (9, 6), (15, 16), (20, 5)], role="acc")] + [R(x - 1.5, y - 1.5, 3, 3, "bg") for x, y in ((4, 19), (9, 6), (15, 16), (20, 5))],
        "edit-select": cursor(),
        "edit-select-all": [R(3, 3, 18, 18, None, "acc")] + [R(x - 1.5, y - 1.5, 3, 3, "bg") for x, y in ((3, 3), (21, 3), (3, 21), (21, 21))],
        "edit-text": letter_t() + badge("pencil"),
        "edit-undo": undo_shape(),
        "undo": undo_shape(),
        "edit-redo": undo_shape(True),
        "redo": undo_shape(True),
        "rotate-left": rotate_shape(True),
        "rotate-right": rotate_shape(False),
        "formated-text": letter_t(9, 4, 16, 10) + textlines(15, 12, 6, 3, 3, "acc"),
        "insert-text": letter_t() + badge("plus"),
        "insert-text-frame": [R(3, 4, 18, 16, None, "acc")] + letter_t(12, 8, 9, 8),
        "select-text": [L(12, 4, 12, 20), L(9, 4, 15, 4), L(9, 20, 15, 20), R(4, 9, 16, 6, None, "acc")],
        "go-up": arrow("up"), "go-down": arrow("down"), "go-previous": arrow("left"), "go-next": arrow("right"),
        "go-top": [L(5, 4, 19, 4)] + arrow("up", 12, 14, 6),
        "go-bottom": [L(5, 20, 19, 20)] + arrow("down", 12, 10, 6),
        "grid": grid_shape(),
        "snap-to-grid": grid_shape() + [C(15, 15, 2.5, "acc", "acc")],
        "hand": hand(),
        "highlight": [R(3, 14, 18, 6, "acc2", "acc2"), P([(8, 13), (12, 3), (16, 13)])],
        "highlight-text": [R(3, 8, 18, 9, "acc2", "acc2")] + letter_t(12, 6, 13, 10),
        "insert-link": link(),
        "JSConsole": [R(3, 4, 18, 16, "bg"), P([(6, 9), (9, 12), (6, 15)], role="acc"), L(11, 15, 16, 15)],
        "mail-reply-all": [R(3, 6, 18, 12, "bg"), P([(3, 6), (12, 13), (21, 6)])],
        "manage-header-add": page() + [L(8, 6, 13, 6, "acc")] + badge("plus"),
        "manage-header-edit": page() + [L(8, 6, 13, 6, "acc")] + badge("pencil"),
        "manage-header-remove": page() + [L(8, 6, 13, 6, "acc")] + badge("cross"),
        "page-header-footer": page() + [L(8, 6, 13, 6, "acc"), L(8, 19, 16, 19, "acc")],
        "object-order-back": order("object-order-back"), "object-order-front": order("object-order-front"),
        "object-order-lower": order("object-order-lower"), "object-order-raise": order("object-order-raise"),
        "ocr": [P([(3, 8), (3, 3), (8, 3)]), P([(16, 3), (21, 3), (21, 8)]), P([(3, 16), (3, 21), (8, 21)]), P([(16, 21), (21, 21), (21, 16)])] + textlines(7, 9, 10, 3, 3, "acc"),
        "page-action": page() + [P([(10, 9), (16, 13), (10, 17)], True, "acc", "acc")],
        "page-background": page(fill="acc2") + textlines(8, 10, 8, 3),
        "page-layout": [R(3, 4, 8, 16, "bg"), R(13, 4, 8, 16, "bg")],
        "page-multiple": page(3, 2, 12, 17) + page(9, 5, 12, 17),
        "page-properties": page() + textlines(8, 10, 8, 3, 3, "acc"),
        "page-simple": page(),
        "page-watermark": page() + [L(8, 18, 16, 8, "acc")],
        "scanner": [R(3, 12, 18, 7, "bg"), L(3, 12, 17, 4), L(6, 15, 15, 15, "acc")],
        "search": magnifier(),
        "take-snapshot": [R(3, 7, 18, 13, "bg"), R(8, 4, 8, 3, "bg"), C(12, 13, 4, None, "acc")],
        "tool-Initials": [P([(4, 19), (8, 5), (12, 19)]), L(6, 14, 10, 14), L(15, 5, 15, 19, "acc"), L(15, 19, 20, 19, "acc")],
        "Trash": trash(), "trash-empty": trash(),
        "view-barcode": barcode(), "view-barcode-add": barcode() + badge("plus"), "view-barcode-qr": barcode(True),
        "view-certificate": certificate(),
        "view-certificate-sign": certificate()[:3] + [P([(6, 19), (9, 16), (11, 19), (14, 16)], role="acc")],
        "view-list-icons": [R(4, 4, 6, 6, "bg"), R(14, 4, 6, 6, "bg"), R(4, 14, 6, 6, "bg"), R(14, 14, 6, 6, "bg")],
        "zoom-in": magnifier("in"), "zoom-out": magnifier("out"), "zoom-fit-best": magnifier("fit"),
        "zoom-fit-width": magnifier("width"), "zoom-original": magnifier("one"),
        # tabs, tree view, text formatting
        "find": magnifier(),
        "layers": layers(),
        "object_inspector": [R(3, 3, 18, 18, "bg"), L(7, 8, 17, 8), L(7, 12, 17, 12, "acc"), L(7, 16, 13, 16)],
        "pages": page(3, 2, 12, 17) + page(9, 5, 12, 17),
        "sign": [P([(3, 17), (7, 10), (9, 16), (12, 9), (14, 15), (16, 12)], role="acc"), L(3, 21, 21, 21)],
        "view-sidetree": [L(6, 4, 6, 19), L(6, 8, 11, 8), L(6, 14, 11, 14), L(6, 19, 11, 19)] + [R(12, y - 2, 8, 4, "bg", "acc") for y in (8, 14, 19)],
        "view-catalog": [R(4, 3, 16, 18, "bg"), L(8, 3, 8, 21, "acc")],
        "view-image": image(),
        "view-link": link(),
        "view-text": letter_t(),
        "format-text-bold": [P([(7, 4), (13, 4)] + arc(13, 8, 4, -90, 90, 6) + [(7, 12)], True), P([(7, 12), (14, 12)] + arc(14, 16, 4, -90, 90, 6) + [(7, 20)], True), L(7, 4, 7, 20)],
        "format-text-italic": [L(10, 4, 18, 4), L(6, 20, 14, 20), L(14, 4, 10, 20)],
        "format-text-strikethrough": strike(),
        "format-text-underline": strike(True),
        "format-justify-left": [L(4, y, 20 if i % 2 == 0 else 14, y) for i, y in enumerate((5, 10, 15, 20))],
        "format-justify-right": [L(4 if i % 2 == 0 else 10, y, 20, y) for i, y in enumerate((5, 10, 15, 20))],
        "format-justify-center": [L(4 if i % 2 == 0 else 7, y, 20 if i % 2 == 0 else 17, y) for i, y in enumerate((5, 10, 15, 20))],
        "format-justify-fill": [L(4, y, 20, y) for y in (5, 10, 15, 20)],
    }
    if n in exact:
        return exact[n]
    if n.startswith("align-"):
        return align(n)
    if n.startswith("draw-comment-"):
        return glyph("draw-" + n[len("draw-comment-"):]) if ("draw-" + n[len("draw-comment-"):]) in exact else cloud("acc")
    if n.endswith("-comment"):
        return glyph(n[: -len("-comment")]) + badge("comment")
    raise KeyError(n)


def icon_shapes(name):
    if name.endswith("-color"):
        base = name[: -len("-color")]
        return [recolor(s) for s in glyph(base)]
    shapes = glyph(name)
    if name.startswith("draw-comment-"):
        shapes = shapes + badge("comment")
    return shapes


def recolor(shape):
    # The active pictures of the colour tools: their lines drawn in the tool's colour.
    s = list(shape)
    s[1] = "hot" if s[1] in ("fg", "acc") else s[1]
    if s[0] in ("poly",) and s[4] not in (None, "bg"):
        s[4] = "hot"
    return tuple(s)


# ---------------------------------------------------------------------------------------------
# Colour schemes.

SCHEMES = {
    "normal": {"fg": "#3c3c3c", "acc": "#1f6fc5", "acc2": "#ffe26b", "bad": "#d23c3c", "ok": "#2e9a45",
               "hot": "#e8590c", "bg": "#ffffff", "width": 1.6},
    "dark": {"fg": "#e6e6e6", "acc": "#5fb0ff", "acc2": "#c9a42c", "bad": "#ff6b6b", "ok": "#5fd27a",
             "hot": "#ff8a3d", "bg": "#3a3a3a", "width": 1.6},
    "disabled": {"fg": "#a8a8a8", "acc": "#a8a8a8", "acc2": "#d8d8d8", "bad": "#a8a8a8", "ok": "#a8a8a8",
                 "hot": "#a8a8a8", "bg": "#f2f2f2", "width": 1.6},
    "office": {"fg": "#2b4a6f", "acc": "#c8501e", "acc2": "#f6c343", "bad": "#c62828", "ok": "#2e7d32",
               "hot": "#c8501e", "bg": "#e8f0fa", "width": 1.9},
}


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def svg(shapes, scheme):
    c = SCHEMES[scheme]
    w = c["width"]
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
           'fill="none" stroke-linecap="round" stroke-linejoin="round" stroke-width="%s">' % fmt(w)]
    for s in shapes:
        kind, role = s[0], s[1]
        stroke = c[role]
        if kind == "line":
            out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s"/>' % (fmt(s[2]), fmt(s[3]), fmt(s[4]), fmt(s[5]), stroke))
        elif kind == "poly":
            pts = " ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in s[2])
            tag = "polygon" if s[3] else "polyline"
            fill = c[s[4]] if s[4] else "none"
            out.append('<%s points="%s" stroke="%s" fill="%s"/>' % (tag, pts, stroke, fill))
        elif kind == "rect":
            fill = c[s[6]] if s[6] else "none"
            out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="1" stroke="%s" fill="%s"/>' % (fmt(s[2]), fmt(s[3]), fmt(s[4]), fmt(s[5]), stroke, fill))
        else:
            fill = c[s[5]] if s[5] else "none"
            out.append('<circle cx="%s" cy="%s" r="%s" stroke="%s" fill="%s"/>' % (fmt(s[2]), fmt(s[3]), fmt(s[4]), stroke, fill))
    out.append("</svg>\n")
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------
# A small anti-aliased rasteriser for the 16-pixel office pictures.

def seg_dist(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    ll = dx * dx + dy * dy
    t = 0 if ll == 0 else max(0, min(1, ((px - x1) * dx + (py - y1) * dy) / ll))
    return math.hypot(px - x1 - t * dx, py - y1 - t * dy)


def inside_poly(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def shape_cover(s, x, y, hw):
    """Returns (fill hit, stroke hit) of a point in icon units."""
    kind = s[0]
    if kind == "line":
        return False, seg_dist(x, y, *s[2:6]) <= hw
    if kind == "poly":
        pts = s[2]
        segs = list(zip(pts, pts[1:] + (pts[:1] if s[3] else [])))
        hit = any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= hw for a, b in segs)
        return bool(s[4]) and s[3] and inside_poly(x, y, pts), hit
    if kind == "rect":
        x0, y0, w, h = s[2:6]
        inner = x0 <= x <= x0 + w and y0 <= y <= y0 + h
        edge = (x0 - hw <= x <= x0 + w + hw and y0 - hw <= y <= y0 + h + hw) and not (
            x0 + hw < x < x0 + w - hw and y0 + hw < y < y0 + h - hw)
        return bool(s[6]) and inner, edge
    d = math.hypot(x - s[2], y - s[3])
    return bool(s[5]) and d <= s[4], abs(d - s[4]) <= hw


def hexrgb(h):
    return int(h[1:3], 16), int(h[3:5], 16), int(h[5:7], 16)


def raster_png(shapes, scheme, size=16, ss=4):
    c = SCHEMES[scheme]
    hw = c["width"] / 2
    scale = 24.0 / size
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) * scale
                    y = (py + (sy + 0.5) / ss) * scale
                    colour = None
                    for s in shapes:
                        fill_hit, stroke_hit = shape_cover(s, x, y, hw)
                        if fill_hit:
                            colour = c[s[6] if s[0] == "rect" else (s[5] if s[0] == "circle" else s[4])]
                        if stroke_hit:
                            colour = c[s[1]]
                    if colour:
                        r, g, b = hexrgb(colour)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            n = acc[3]
            if n:
                row += bytes([int(acc[0] / n), int(acc[1] / n), int(acc[2] / n), int(255 * n / (ss * ss))])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------

# ---------------------------------------------------------------------------------------------
# Pictures outside the themed sets.

COLORED = {
    "draw-star-red": star(fill="bad", role="bad"),
    "draw-star-color-red": star(role="bad"),
    "draw-star-color": star(fill="acc2", role="fg"),
    "edit-delete": [L(6, 6, 18, 18, "bad"), L(6, 18, 18, 6, "bad")],
    "bookmark-red": bookmark(fill="bad", role="bad"),
    # The signatures panel's picture of a field that holds no signature yet.
    "unsign": [R(3, 4, 18, 12, "bg"), L(6, 8, 14, 8), L(6, 11, 11, 11), L(14, 15, 20, 21, "bad"),
               L(14, 21, 20, 15, "bad")],
}
STARTWIDGET = {
    "Document-PDF_24": "acrobat",
    "Folder-Open_24": "document-open",
    "Document-New_24": "document-new",
    "Document-New-From-Files_24": "document-new-from-files",
    "Scanner_24": "scanner",
    "Window-Settings_24": "configure",
    "About_24": "help",
}
KEYS = [C(8, 9, 4.5, "acc2"), C(8, 9, 1.3, "bg"), L(11.5, 12, 20, 20), L(16, 16, 18.5, 13.5), L(18, 18, 20.5, 15.5)]
PNGS = {
    "open_24": ("document-open", "normal", 24),
    "open_dark_24": ("document-open", "dark", 24),
    "open_48": ("document-open", "normal", 48),
    "open_dark_48": ("document-open", "dark", 48),
    "Keys-icon": ("keys", "normal", 48),
    # The search field's clear button and the blank face of its options button.
    "close-icon-mono": ("remove-mono", "disabled", 16),
    "empty": ("empty", "normal", 16),
    # The object tree's reply rows, the same in both themes.
    "undo": ("undo", "normal", 16),
    # The close button of a comment's popup, up and pressed, and twice the size for high-resolution
    # screens.
    "x_a": ("remove-mono", "normal", 16),
    "x_c": ("remove-mono", "disabled", 16),
    "x_a_2": ("remove-mono", "normal", 32),
    "x_c_2": ("remove-mono", "disabled", 32),
    # The grip of the splitter between a comment's text and its replies.
    "splitter": ("grip", "disabled", 12),
    # The font pickers' marks of an installed TrueType font and of a font the document embeds, in
    # both themes and twice as large for large icons.
    "font_truetype": ("font-truetype", "normal", 16),
    "font_truetype-dark": ("font-truetype", "dark", 16),
    "font_truetype_48": ("font-truetype", "normal", 48),
    "font_truetype_48-dark": ("font-truetype", "dark", 48),
    "font_pdf": ("font-pdf", "normal", 16),
    "font_pdf-dark": ("font-pdf", "dark", 16),
    "font_pdf_48": ("font-pdf", "normal", 48),
    "font_pdf_48-dark": ("font-pdf", "dark", 48),
    # Combine Files' row picture of an image file (a PDF file's row shows the program's picture).
    "image-icon": ("picture", "normal", 32),
}
# The shapes of the pictures above that no themed set draws.
RASTER_ONLY = {
    "grip": [L(8, 9, 16, 9), L(8, 12, 16, 12), L(8, 15, 16, 15)],
    "picture": image(),
    "font-truetype": [L(3, 5, 12, 5), L(7.5, 5, 7.5, 19), L(10, 9, 21, 9, "acc"), L(15.5, 9, 15.5, 20, "acc")],
    "font-pdf": page(5, 2, 14, 20) + [L(8, 9, 16, 9), L(12, 9, 12, 18), L(10, 18, 14, 18)],
}


# The program's own picture: the desktop entry's icon (scalable) and the context menu's 24-pixel
# item bitmap. Not part of the theme resources.
APP_ICON = page(4, 2, 16, 20) + textlines(7, 8, 10, 3) + [R(7, 16, 10, 3, "acc", "acc")]


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(full, mode) as f:
        f.write(data)
    return path


def main():
    entries = {}  # resource prefix -> list of (alias, file relative to HERE)

    def add(prefix, alias, path):
        entries.setdefault(prefix, []).append((alias, path))

    for name in TOOLBAR:
        shapes = icon_shapes(name)
        add("/toolbar/icons", "normal/%s.svg" % name, write("toolbar/normal/%s.svg" % name, svg(shapes, "normal")))
        if name not in NO_DARK:
            add("/toolbar/icons", "dark/%s.svg" % name, write("toolbar/dark/%s.svg" % name, svg(shapes, "dark")))
        if name not in NO_DISABLED:
            add("/toolbar/icons", "disabled/%s.svg" % name, write("toolbar/disabled/%s.svg" % name, svg(shapes, "disabled")))
    for name in OFFICE:
        shapes = icon_shapes(name)
        add("/office/icons-v6", "normal/%s.svg" % name, write("office/normal/%s.svg" % name, svg(shapes, "office")))
        if name not in OFFICE_NO_PNG:
            add("/office/icons-v6", "normal/16/%s.png" % name, write("office/16/%s.png" % name, raster_png(shapes, "office")))
    for name in TABS:
        shapes = icon_shapes(name)
        for v in ("normal", "dark"):
            add("/tab/tab", "%s/%s.svg" % (v, name), write("tab/%s/%s.svg" % (v, name), svg(shapes, v)))
        if name != "sign":
            add("/office_tab/icons-v6/tab", "%s.svg" % name, write("office_tab/%s.svg" % name, svg(shapes, "office")))
    for name in TREE:
        for v in ("normal", "dark"):
            add("/tab/treeview", "%s/%s.svg" % (v, name), write("treeview/%s/%s.svg" % (v, name), svg(icon_shapes(name), v)))
    for name in FORMAT:
        for v in ("normal", "dark"):
            add("/icons/format-text", "%s/%s.svg" % (v, name), write("format-text/%s/%s.svg" % (v, name), svg(icon_shapes(name), v)))

    # Coloured pictures shared by both themes: the start page's pin stars and its delete link.
    for name, shapes in COLORED.items():
        add("/toolbar/icons", "color/%s.svg" % name, write("toolbar/color/%s.svg" % name, svg(shapes, "normal")))
    # The start page's pictures of the office icon pack.
    for name, base in STARTWIDGET.items():
        add("/office/icons-v6", "startwidget/%s.svg" % name,
            write("office/startwidget/%s.svg" % name, svg(icon_shapes(base), "office")))
    # Raster pictures: the start page's open button at two sizes and the password dialog's keys.
    for name, (base, scheme, size) in PNGS.items():
        shapes = {"keys": KEYS, "empty": [], "remove-mono": [L(5, 5, 19, 19), L(5, 19, 19, 5)]}.get(base)
        if shapes is None:
            shapes = RASTER_ONLY.get(base)
        if shapes is None:
            shapes = icon_shapes(base)
        add("/icons/png", "%s.png" % name, write("png/%s.png" % name, raster_png(shapes, scheme, size)))

    write("app/pardeel.svg", svg(APP_ICON, "office"))
    write("app/pardeel-24.png", raster_png(APP_ICON, "office", 24))
    # The program's picture in the program's own windows and lists: Combine Files' rows of PDF
    # files and the comment toolbar's window.
    for size in (128, 256):
        add("/icons/app-icon", "pardeel-%d.png" % size,
            write("app/pardeel-%d.png" % size, raster_png(APP_ICON, "office", size, 2)))

    lines = ["<!-- Written by resources/icons/generate_icons.py; do not edit. -->", "<RCC>"]
    for prefix in sorted(entries):
        lines.append('    <qresource prefix="%s">' % prefix)
        for alias, path in sorted(entries[prefix]):
            lines.append('        <file alias="%s">../../resources/icons/%s</file>' % (alias, path))
        lines.append("    </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(ROOT, "app", "theme", "themeicons.qrc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
