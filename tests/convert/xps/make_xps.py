#!/usr/bin/python3
"""Writes the XPS packages of the XPS import tests and a manifest of what each should give.

Usage: make_xps.py OUTDIR [--mutations N --seed S]

Every package is hand-written markup zipped with Python's zipfile; the fonts are the system's
DejaVu and Liberation fonts, embedded as .ttf and as obfuscated .odttf parts.
"""
import json, os, random, struct, sys, zipfile, io

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
DEJAVU_BOLD = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'
LIBERATION = '/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf'
CFF_FONT = '/usr/share/fonts/opentype/urw-base35/C059-Roman.otf'
NS = 'http://schemas.microsoft.com/xps/2005/06'
REL_FIXED = 'http://schemas.microsoft.com/xps/2005/06/fixedrepresentation'
# The standardised form of the format (.oxps) names its markup and start part otherwise.
NS_OXPS = 'http://schemas.openxps.org/oxps/v1.0'
REL_FIXED_OXPS = 'http://schemas.openxps.org/oxps/v1.0/fixedrepresentation'
REL_CORE = 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties'
REL_STRUCT = 'http://schemas.microsoft.com/xps/2005/06/documentstructure'
# GUID whose groups read the same in either byte order of the standard's key derivation.
GUID = '11111111-2222-3333-4455-66778899AABB'


def cmap(path):
    """Unicode -> glyph id from the (3,1) format 4 subtable."""
    data = open(path, 'rb').read()
    num = struct.unpack('>H', data[4:6])[0]
    tables = {}
    for i in range(num):
        tag, _, off, ln = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        tables[tag] = off
    base = tables[b'cmap']
    n = struct.unpack('>H', data[base + 2:base + 4])[0]
    for i in range(n):
        pid, eid, off = struct.unpack('>HHI', data[base + 4 + 8 * i:base + 12 + 8 * i])
        if pid == 3 and eid == 1:
            sub = base + off
            segx2 = struct.unpack('>H', data[sub + 6:sub + 8])[0]
            ends = struct.unpack('>%dH' % (segx2 // 2), data[sub + 14:sub + 14 + segx2])
            starts = struct.unpack('>%dH' % (segx2 // 2), data[sub + 16 + segx2:sub + 16 + 2 * segx2])
            deltas = struct.unpack('>%dh' % (segx2 // 2), data[sub + 16 + 2 * segx2:sub + 16 + 3 * segx2])
            roff_pos = sub + 16 + 3 * segx2
            roffs = struct.unpack('>%dH' % (segx2 // 2), data[roff_pos:roff_pos + segx2])

            def gid(c):
                for k in range(len(ends)):
                    if starts[k] <= c <= ends[k]:
                        if roffs[k] == 0:
                            return (c + deltas[k]) & 0xFFFF
                        p = roff_pos + 2 * k + roffs[k] + 2 * (c - starts[k])
                        g = struct.unpack('>H', data[p:p + 2])[0]
                        return (g + deltas[k]) & 0xFFFF if g else 0
                return 0
            return gid
    raise SystemExit('no cmap in ' + path)


def obfuscate(data, guid):
    digits = guid.replace('-', '')
    key = bytes(int(digits[2 * i:2 * i + 2], 16) for i in range(16))
    b = bytearray(data)
    for i in range(16):
        b[i] ^= key[15 - i]
        b[i + 16] ^= key[15 - i]
    return bytes(b)


def esc(s):
    return s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')


class Package:
    def __init__(self, name, ns=NS, rel_fixed=REL_FIXED):
        self.name = name
        self.ns = ns
        self.rel_fixed = rel_fixed
        self.parts = {}
        self.docs = []  # list of (docpath, [pages])
        self.core = None
        self.outline = None  # (entries, link targets per page)
        self.extra = {}
        self.seq = 'FixedDocumentSequence.fdseq'
        self.expect = {'code': 0}

    def page(self, body, w=816, h=1056, resources=''):
        return ('<FixedPage xmlns="%s" xmlns:x="http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key" '
                'Width="%s" Height="%s" xml:lang="en-US">%s%s</FixedPage>' % (self.ns, w, h, resources, body))

    def write(self, path, pieces=None, utf16=None):
        buf = path
        rels = ['<Relationship Id="R0" Type="%s" Target="/%s"/>' % (self.rel_fixed, self.seq)]
        if self.core is not None:
            rels.append('<Relationship Id="R1" Type="%s" Target="/docProps/core.xml"/>' % REL_CORE)
        parts = dict(self.parts)
        parts['_rels/.rels'] = ('<?xml version="1.0" encoding="utf-8"?><Relationships xmlns='
                                '"http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
                                % ''.join(rels))
        if self.core is not None:
            parts['docProps/core.xml'] = (
                '<?xml version="1.0" encoding="utf-8"?><coreProperties xmlns="http://schemas.openxmlformats.org/'
                'package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/">%s'
                '</coreProperties>' % self.core)
        refs = ''.join('<DocumentReference Source="%s"/>' % d for d, _ in self.docs)
        parts[self.seq] = '<FixedDocumentSequence xmlns="%s">%s</FixedDocumentSequence>' % (self.ns, refs)
        for doc, pages in self.docs:
            contents = []
            for i, (src, targets) in enumerate(pages):
                lt = ''
                if targets:
                    lt = '<PageContent.LinkTargets>%s</PageContent.LinkTargets>' % ''.join(
                        '<LinkTarget Name="%s"/>' % t for t in targets)
                contents.append('<PageContent Source="%s">%s</PageContent>' % (src, lt))
            parts[doc.lstrip('/')] = '<FixedDocument xmlns="%s">%s</FixedDocument>' % (self.ns, ''.join(contents))
        ct = ('<?xml version="1.0" encoding="utf-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
              'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
              'relationships+xml"/><Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-'
              'fixeddocumentsequence+xml"/><Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-'
              'fixeddocument+xml"/><Default Extension="fpage" ContentType="application/vnd.ms-package.xps-'
              'fixedpage+xml"/><Default Extension="ttf" ContentType="application/vnd.ms-opentype"/><Default '
              'Extension="odttf" ContentType="application/vnd.ms-package.obfuscated-opentype"/><Default '
              'Extension="png" ContentType="image/png"/><Default Extension="jpg" ContentType="image/jpeg"/>'
              '<Default Extension="tif" ContentType="image/tiff"/><Default Extension="dict" ContentType='
              '"application/vnd.ms-package.xps-resourcedictionary+xml"/><Default Extension="struct" ContentType='
              '"application/vnd.ms-package.xps-documentstructure+xml"/><Default Extension="xml" ContentType='
              '"application/vnd.openxmlformats-package.core-properties+xml"/></Types>')
        parts['[Content_Types].xml'] = ct
        with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
            for name, data in parts.items():
                if isinstance(data, str):
                    if utf16 and name in utf16:
                        data = b'\xff\xfe' + data.encode('utf-16-le')
                    else:
                        data = data.encode('utf-8')
                if pieces and name in pieces:
                    n = pieces[name]
                    step = (len(data) + n - 1) // n
                    chunks = [data[i:i + step] for i in range(0, len(data), step)]
                    for k, c in enumerate(chunks):
                        last = k == len(chunks) - 1
                        z.writestr('%s/[%d]%s.piece' % (name, k, '.last' if last else ''), c)
                else:
                    z.writestr(name, data)


# ---------------------------------------------------------------- page bodies

def path(data, fill=None, stroke=None, extra=''):
    a = ' Data="%s"' % data
    if fill:
        a += ' Fill="%s"' % fill
    if stroke:
        a += ' Stroke="%s"' % stroke
    return '<Path%s%s/>' % (a, extra)


def rect(x, y, w, h):
    return 'M %s,%s h %s v %s h -%s Z' % (x, y, w, h, w)


def brush_path(data, brush):
    """A path filled with a brush given in element form."""
    return '<Path Data="%s"><Path.Fill>%s</Path.Fill></Path>' % (data, brush)


def stops(*pairs):
    return ''.join('<GradientStop Offset="%s" Color="%s"/>' % p for p in pairs)


def gradient(kind, attributes, stop_pairs, spread=None):
    if spread:
        attributes += ' SpreadMethod="%s"' % spread
    return ('<{0}GradientBrush MappingMode="Absolute" {1}><{0}GradientBrush.GradientStops>{2}'
            '</{0}GradientBrush.GradientStops></{0}GradientBrush>'.format(kind, attributes, stops(*stop_pairs)))


def linear(start, end, stop_pairs, spread=None):
    return gradient('Linear', 'StartPoint="%s,%s" EndPoint="%s,%s"' % (start + end), stop_pairs, spread)


def radial(cx, cy, rx, ry, stop_pairs, spread=None):
    return gradient('Radial', 'Center="%s,%s" GradientOrigin="%s,%s" RadiusX="%s" RadiusY="%s"'
                    % (cx, cy, cx, cy, rx, ry), stop_pairs, spread)


def image(source, viewbox, viewport, mode=None):
    tile = ' TileMode="%s"' % mode if mode else ''
    return ('<ImageBrush ImageSource="%s" Viewbox="%s" ViewboxUnits="Absolute" Viewport="%s" '
            'ViewportUnits="Absolute"%s/>' % (source, viewbox, viewport, tile))


def glyphs(font, size, x, y, text, fill='#FF000000', extra=''):
    return ('<Glyphs FontUri="%s" FontRenderingEmSize="%s" OriginX="%s" OriginY="%s" UnicodeString="%s" '
            'Fill="%s"%s/>' % (font, size, x, y, esc(text), fill, extra))


# ---------------------------------------------------------------- probe pixels
# Pages a reference renderer draws wrongly are checked by the colours that must be at given points,
# in page units (96 a inch), computed here from the same geometry the markup gives.

def rgb(text):
    """'#RRGGBB' or '#AARRGGBB' over white, as [r, g, b]."""
    v = text.lstrip('#')
    a = int(v[:2], 16) / 255 if len(v) == 8 else 1
    c = [int(v[-6:][i:i + 2], 16) for i in (0, 2, 4)]
    return [round(255 + (x - 255) * a) for x in c]


def mix(c0, c1, t, alpha=1.0):
    """The colour t of the way from c0 to c1, drawn at alpha over white."""
    c = [a + (b - a) * t for a, b in zip(rgb(c0), rgb(c1))]
    return [round(255 + (x - 255) * alpha) for x in c]


def probe(x, y, colour, tolerance=24):
    return [x, y, colour if isinstance(colour, list) else rgb(colour), tolerance]


def spread_t(t, spread):
    if spread == 'Repeat':
        return t - int(t) if t >= 0 else t - int(t) + 1
    if spread == 'Reflect':
        t = abs(t) % 2
        return 2 - t if t > 1 else t
    return min(1.0, max(0.0, t))


def bezier(p0, p1, p2, p3, steps=400):
    return [tuple((1 - u) ** 3 * a + 3 * (1 - u) ** 2 * u * b + 3 * (1 - u) * u * u * c + u ** 3 * d
                  for a, b, c, d in zip(p0, p1, p2, p3)) for u in (k / steps for k in range(steps + 1))]


def along(points, distance):
    """The point at the given arc length along a polyline."""
    run = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        step = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
        if run + step >= distance:
            f = (distance - run) / step
            return x0 + (x1 - x0) * f, y0 + (y1 - y0) * f
        run += step
    return points[-1]


# ---------------------------------------------------------------- feature pages

def page_geometry():
    b = []
    b.append(path('M 50,50 L 250,50 250,150 50,150 Z', fill='#FFFF0000'))
    b.append(path('m 300,50 l 200,0 0,100 -200,0 z', fill='#FF0000FF'))
    b.append(path('M 50,200 H 250 V 300 H 50 Z', fill='#FF00AA00'))
    b.append(path('M 300,200 h 200 v 100 h -200 z', fill='#FFAA00AA'))
    b.append(path('M 50,350 C 50,450 250,450 250,350 S 450,250 450,350 Z', fill='#FF008080'))
    b.append(path('M 50,500 c 0,100 200,100 200,0 s 200,-100 200,0 z', fill='#FF804000'))
    b.append(path('M 500,350 Q 600,250 700,350 q 0,100 -100,100 Z', fill='#FF404080'))
    b.append(path('M 100,650 A 80,50 0 1 1 260,650 Z', fill='#FFC00000'))
    b.append(path('M 300,650 a 60,60 30 0 0 120,0 Z', fill='#FF0000C0'))
    b.append(path('F1 M 550,550 L 650,750 450,620 650,620 450,750 Z', fill='#FF000000'))
    b.append(path('F0 M 550,800 L 650,1000 450,870 650,870 450,1000 Z', fill='#FF000000'))
    b.append('<Path Fill="#FF3060C0"><Path.Data><PathGeometry FillRule="NonZero">'
             '<PathFigure StartPoint="50,800" IsClosed="true">'
             '<PolyLineSegment Points="150,800 150,850"/>'
             '<ArcSegment Point="100,900" Size="50,50" RotationAngle="0" IsLargeArc="false" SweepDirection="Clockwise"/>'
             '<PolyBezierSegment Points="80,920 60,900 50,880"/>'
             '<PolyQuadraticBezierSegment Points="40,840 50,800"/>'
             '</PathFigure></PathGeometry></Path.Data></Path>')
    b.append('<Path Fill="#FF20A020"><Path.Data><PathGeometry Figures="M 250,800 L 400,800 400,950 Z">'
             '<PathGeometry.Transform><MatrixTransform Matrix="1,0,0,1,0,20"/></PathGeometry.Transform>'
             '</PathGeometry></Path.Data></Path>')
    return ''.join(b)


def probes_geometry():
    return [probe(150, 100, '#FF0000'), probe(400, 100, '#0000FF'), probe(150, 250, '#00AA00'),
            probe(400, 250, '#AA00AA'),
            # both lobes of the smooth curves, absolute and relative
            probe(150, 390, '#008080'), probe(350, 310, '#008080'), probe(150, 540, '#804000'),
            probe(350, 460, '#804000'), probe(600, 330, '#404080'), probe(620, 400, '#404080'),
            # the upper half of the large clockwise arc, the lower half of the small one
            probe(180, 630, '#C00000'), probe(180, 670, '#FFFFFF'), probe(360, 670, '#0000C0'),
            probe(360, 630, '#FFFFFF'),
            # the star's centre: filled under the non-zero rule, empty under even-odd
            probe(550, 580, '#000000'), probe(550, 660, '#000000'), probe(550, 830, '#000000'),
            probe(550, 910, '#FFFFFF'),
            # the arc segment bulges out to the lower right; the transform moves the triangle down
            probe(100, 830, '#3060C0'), probe(130, 880, '#3060C0'), probe(370, 810, '#FFFFFF'),
            probe(370, 850, '#20A020'), probe(395, 960, '#20A020'), probe(780, 40, '#FFFFFF')]


def page_colours():
    b = [path(rect(x, y, 200, 150), fill=f, extra=e) for x, y, f, e in (
        (50, 50, '#FF0000', ''), (300, 50, '#8000C000', ''), (550, 50, 'sc#1,0,0,1', ''),
        (50, 250, 'sc#0.5,1,0.5,0', ''), (50, 450, '#FF0000FF', ' Opacity="0.25"'), (300, 450, '#00000000', ''))]
    b.append(brush_path(rect(550, 450, 200, 150), '<SolidColorBrush Color="#FFFF8000" Opacity="0.5"/>'))
    # dashed strokes with caps and joins
    b.append(path('M 300,700 L 700,700', stroke='#FF000000',
                  extra=' StrokeThickness="8" StrokeDashArray="3 1" StrokeDashCap="Round" '
                        'StrokeStartLineCap="Round" StrokeEndLineCap="Square"'))
    b.append(path('M 300,760 L 500,860 700,760', stroke='#FF0000C0',
                  extra=' StrokeThickness="12" StrokeLineJoin="Round"'))
    b.append(path('M 300,900 L 500,1000 700,900', stroke='#FFC00000',
                  extra=' StrokeThickness="12" StrokeLineJoin="Bevel" StrokeDashArray="4 2" StrokeDashOffset="1"'))
    b.append(path(rect(50, 900, 200, 100), fill='#FFFFFF00', stroke='#FF000000',
                  extra=' StrokeThickness="6" StrokeLineJoin="Miter" StrokeMiterLimit="4"'))
    return ''.join(b)


SPREADS = ('Pad', 'Repeat', 'Reflect')


def page_gradients():
    b = []
    for i, spread in enumerate(SPREADS):
        y = 50 + i * 170
        b.append(brush_path(rect(50, y, 320, 140), linear((100, y), (180, y), (('0', '#FFFF0000'), ('1', '#FF0000FF')),
                                                          spread)))
        b.append(brush_path(rect(420, y, 320, 140), radial(580, y + 70, 60, 40, (('0', '#FFFFFF00'), ('1', '#FF008000')),
                                                           spread)))
    b.append(brush_path(rect(50, 560, 690, 100), linear((50, 0), (740, 0), (('0.2', '#FF000000'), ('0.5', '#FFFFFFFF'),
                                                                            ('0.8', '#FFFF0000')))))
    b.append(brush_path(rect(50, 700, 690, 100), linear((50, 0), (740, 0), (('0', '#FF0000FF'), ('1', '#000000FF')))))
    # a rectangle stroked with a gradient: only the stroke is painted
    b.append('<Path Data="%s" StrokeThickness="16"><Path.Stroke>%s</Path.Stroke></Path>'
             % (rect(100, 860, 600, 140), linear((100, 0), (700, 0), (('0', '#FFFF0000'), ('1', '#FF0000FF')))))
    return ''.join(b)


def probes_gradients():
    out = []
    for i, spread in enumerate(SPREADS):
        y = 50 + i * 170
        for x in (60, 120, 140, 210, 300):
            out.append(probe(x, y + 70, mix('#FF0000', '#0000FF', spread_t((x - 100) / 80, spread))))
        # the radial ellipse is 60 wide and 40 high: t along both axes
        for dx, dy in ((0, 0), (30, 0), (0, 20), (54, 0), (0, 36), (72, 0), (90, 0), (0, 56)):
            t = ((dx / 60) ** 2 + (dy / 40) ** 2) ** 0.5
            out.append(probe(580 + dx, y + 70 + dy, mix('#FFFF00', '#008000', spread_t(t, spread))))
    for t, colour in ((0.1, '#000000'), (0.35, mix('#000000', '#FFFFFF', 0.5)), (0.65, mix('#FFFFFF', '#FF0000', 0.5)),
                      (0.9, '#FF0000')):
        out.append(probe(50 + 690 * t, 610, colour))
    for t in (0.1, 0.5, 0.8):
        out.append(probe(50 + 690 * t, 750, mix('#0000FF', '#0000FF', 0, 1 - t)))
    # on the gradient stroke's edges, and white inside it and beyond it
    for x, y in ((250, 860), (550, 1000), (100, 930), (700, 930)):
        out.append(probe(x, y, mix('#FF0000', '#0000FF', (x - 100) / 600)))
    for x, y in ((400, 930), (400, 840), (400, 1020), (80, 930), (720, 930)):
        out.append(probe(x, y, '#FFFFFF'))
    return out


IMAGE_MODES = ('None', 'Tile', 'FlipX', 'FlipY', 'FlipXY')


def page_images():
    b = []
    for i, mode in enumerate(IMAGE_MODES):
        y = 40 + i * 130
        b.append(brush_path(rect(50, y, 300, 110),
                            image('../../../Resources/Images/tile.png', '0,0,32,32', '50,%d,50,50' % y, mode)))
        b.append(brush_path(rect(420, y, 300, 110),
                            image('/Resources/Images/photo.jpg', '0,0,64,48', '420,%d,80,60' % y, mode)))
    b.append(brush_path(rect(50, 720, 200, 200), image('/Resources/Images/scan.tif', '0,0,40,40', '50,720,200,200')))
    b.append(brush_path(rect(300, 720, 200, 200), image('/Resources/Images/tile.png', '0,0,32,32', '500,720,-200,200')))
    # visual brush: a path in every tile
    b.append(brush_path(rect(550, 720, 200, 200),
                        '<VisualBrush Viewbox="0,0,20,20" ViewboxUnits="Absolute" Viewport="550,720,50,50" '
                        'ViewportUnits="Absolute" TileMode="Tile"><VisualBrush.Visual><Path Data="M 0,0 L 20,0 0,20 Z" '
                        'Fill="#FF0080FF"/></VisualBrush.Visual></VisualBrush>'))
    return ''.join(b)


def tile_pixel(x, y):
    """The colour of pixel (x, y) of tile.png over white."""
    a = 255 if (x // 8 + y // 8) % 2 == 0 else 0
    if 12 <= x < 20 and 12 <= y < 20:
        a = 128
    c = (255 * x // 32, 64, 255 * y // 32)
    return [round(255 + (v - 255) * a / 255) for v in c]


PHOTO_REGIONS = ((5, 5, (200, 20, 20)), (58, 5, (240, 200, 80)), (32, 24, (30, 90, 200)))


def probes_images():
    out = []
    for i, mode in enumerate(IMAGE_MODES):
        y = 40 + i * 130
        flip_x, flip_y = mode in ('FlipX', 'FlipXY'), mode in ('FlipY', 'FlipXY')
        # tile.png: 50 units for 32 pixels from (50, y); the centres of whole squares and of the half-opaque one
        for col, row in ((0, 0), (1, 0), (0, 1), (2, 1)) if mode == 'None' else ((0, 0), (1, 0), (3, 0), (0, 1)):
            for px, py in ((4, 4), (12, 4), (28, 4), (4, 28), (28, 28), (16, 16)):
                if 50 * row + (py + 0.5) * 50 / 32 > 110:
                    continue
                sx = 31 - px if flip_x and col % 2 else px
                sy = 31 - py if flip_y and row % 2 else py
                inside = mode != 'None' or (col, row) == (0, 0)
                out.append(probe(50 + 50 * col + (px + 0.5) * 50 / 32, y + 50 * row + (py + 0.5) * 50 / 32,
                                 tile_pixel(sx, sy) if inside else [255, 255, 255], 32))
        # photo.jpg: 80 by 60 units for 64 by 48 pixels from (420, y); plain regions, JPEG noise allowed
        for col, row in ((0, 0), (1, 0), (0, 1), (2, 1)):
            for px, py, colour in PHOTO_REGIONS:
                sx = 63 - px if flip_x and col % 2 else px
                sy = 47 - py if flip_y and row % 2 else py
                if 60 * row + (sy + 0.5) * 1.25 > 110:
                    continue
                inside = mode != 'None' or (col, row) == (0, 0)
                out.append(probe(420 + 80 * col + (sx + 0.5) * 1.25, y + 60 * row + (sy + 0.5) * 1.25,
                                 list(colour) if inside else [255, 255, 255], 40))
    # the TIFF image, 40 pixels over 200 units
    for px, py, colour in ((5, 5, (200, 20, 20)), (20, 20, (30, 90, 200)), (35, 5, (240, 200, 80))):
        out.append(probe(50 + (px + 0.5) * 5, 720 + (py + 0.5) * 5, list(colour), 40))
    # a viewport of negative width mirrors the image: pixel x lands at 500 - x units
    for px, py in ((4, 4), (12, 4), (4, 28), (28, 28), (16, 16)):
        out.append(probe(500 - (px + 0.5) * 6.25, 720 + (py + 0.5) * 6.25, tile_pixel(px, py), 32))
    # the visual brush's triangle fills the upper left half of every 50-unit tile
    for tx in range(4):
        for ty in range(4):
            out.append(probe(550 + 50 * tx + 12, 720 + 50 * ty + 12, '#0080FF'))
            out.append(probe(550 + 50 * tx + 38, 720 + 50 * ty + 38, '#FFFFFF'))
    return out


def page_canvas():
    b = []
    b.append('<Canvas RenderTransform="1,0,0,1,50,50" Clip="M 0,0 L 300,0 300,200 0,200 Z">'
             + path('M -20,-20 h 400 v 400 h -400 Z', fill='#FF80C0FF')
             + '<Canvas><Canvas.RenderTransform><MatrixTransform Matrix="0.5,0,0,0.5,20,20"/></Canvas.RenderTransform>'
             '<Canvas.Clip><PathGeometry Figures="M 0,0 L 200,0 200,200 0,200 Z"/></Canvas.Clip>'
             + path('M 0,0 h 500 v 500 h -500 Z', fill='#FFFF8000') + '</Canvas></Canvas>')
    # resource dictionaries inline and from their own part
    res = ('<Canvas.Resources><ResourceDictionary><SolidColorBrush x:Key="Brush1" Color="#FF00A000"/>'
           '<PathGeometry x:Key="Geo1" Figures="M 0,0 L 120,0 120,80 0,80 Z"/></ResourceDictionary></Canvas.Resources>')
    b.append('<Canvas RenderTransform="1,0,0,1,450,50">%s<Path Data="{StaticResource Geo1}" Fill="{StaticResource Brush1}"/>'
             '</Canvas>' % res)
    b.append('<Canvas RenderTransform="1,0,0,1,450,200"><Canvas.Resources><ResourceDictionary Source="/Resources/'
             'shared.dict"/></Canvas.Resources><Path Data="M 0,0 h 200 v 120 h -200 Z" Fill="{StaticResource Shared}"/>'
             '</Canvas>')
    # rotated and mirrored content
    b.append('<Canvas RenderTransform="0.866,0.5,-0.5,0.866,500,450">'
             + path('M 0,0 h 150 v 80 h -150 Z', fill='#FF6000A0') + '</Canvas>')
    b.append('<Canvas RenderTransform="-1,0,0,1,400,0">' + path('M 50,600 h 150 v 100 h -150 Z', fill='#FF00A0A0')
             + '</Canvas>')
    b.append('<Canvas Clip="M 0,800 L 800,800">' + path('M 50,780 h 300 v 100 h -300 Z', fill='#FFFF0000') + '</Canvas>')
    b.append('<mc:AlternateContent xmlns:mc="urn:x">' + path('M 400,800 h 300 v 100 h -300 Z', fill='#FFFF0000')
             + '</mc:AlternateContent>')
    return ''.join(b)


def probes_canvas():
    # the inner canvas maps (x, y) to 70 + x / 2 and clips to its 200 units: orange over 70..170 only
    return [probe(120, 120, '#FF8000'), probe(165, 165, '#FF8000'), probe(60, 60, '#80C0FF'),
            probe(250, 200, '#80C0FF'), probe(340, 240, '#80C0FF'), probe(360, 100, '#FFFFFF'),
            probe(510, 90, '#00A000'), probe(550, 260, '#B03060'),
            probe(500 + 0.866 * 75 - 0.5 * 40, 450 + 0.5 * 75 + 0.866 * 40, '#6000A0'),
            probe(275, 650, '#00A0A0'), probe(125, 650, '#FFFFFF'),
            # a clip without area hides its content; markup-compatibility content is not drawn
            probe(200, 830, '#FFFFFF'), probe(550, 850, '#FFFFFF')]


def page_extras():
    """Forms the references refuse or treat otherwise: CMYK colours, a missing key, opacity and masks."""
    b = [path(rect(x, y, 200, 150), fill=f) for x, y, f in (
        (100, 100, 'ContextColor /Resources/profile.icc 1,1,0,0,0'),
        (400, 100, 'ContextColor /Resources/profile.icc 1,0,1,0,0'), (100, 400, '{StaticResource Missing}'),
        (400, 400, 'ContextColor /Resources/profile.icc 0.5,0,0,0,1'))]
    b.append('<Canvas Opacity="0.5">%s</Canvas>' % path(rect(100, 700, 200, 150), fill='#FF800080'))
    # a translucent canvas over a colour: its two overlapping squares are one group at half alpha
    b.append(path(rect(350, 700, 200, 150), fill='#FFFF0000'))
    b.append('<Canvas Opacity="0.5">%s%s</Canvas>' % (path(rect(380, 720, 120, 80), fill='#FF0000FF'),
                                                      path(rect(440, 760, 160, 80), fill='#FF0000FF')))
    # a canvas masked by a gradient from opaque to transparent
    b.append('<Canvas><Canvas.OpacityMask>%s</Canvas.OpacityMask>%s</Canvas>'
             % (linear((100, 0), (700, 0), (('0', '#FF000000'), ('1', '#00000000'))),
                path(rect(100, 900, 600, 100), fill='#FF008000')))
    # paths masked by a radial gradient, by an image's alpha (no tiling: nothing beyond the
    # viewport) and by a solid colour; a path at half opacity filled with a gradient
    b.append('<Path Data="%s" Fill="#FF000000"><Path.OpacityMask>%s</Path.OpacityMask></Path>'
             % (rect(640, 100, 150, 150), radial(715, 175, 75, 75, (('0', '#FF000000'), ('1', '#00000000')))))
    b.append('<Path Data="%s" Fill="#FF000000"><Path.OpacityMask>%s</Path.OpacityMask></Path>'
             % (rect(640, 300, 150, 150), image('/Resources/Images/tile.png', '0,0,32,32', '650,310,64,64')))
    b.append('<Path Data="%s" Fill="#FF000000"><Path.OpacityMask><SolidColorBrush Color="#80000000"/>'
             '</Path.OpacityMask></Path>' % rect(640, 500, 150, 60))
    b.append('<Path Data="%s" Opacity="0.5"><Path.Fill>%s</Path.Fill></Path>'
             % (rect(640, 600, 150, 40), linear((640, 0), (790, 0), (('0', '#FF0000FF'), ('1', '#FF0000FF')))))
    # a glyph run at half opacity (a full block)
    b.append(glyphs('/Resources/Fonts/DejaVuSans.ttf', 80, 640, 760, '\u2588', extra=' Opacity="0.5"'))
    return ''.join(b)


def probes_extras():
    # CMYK corners of the conversion table: cyan, magenta, black at alpha 0.5
    out = [probe(200, 175, [0, 173, 239]), probe(500, 175, [236, 0, 140]), probe(200, 475, '#000000'),
           probe(500, 475, mix('#231F20', '#231F20', 0, 0.5)), probe(200, 775, mix('#800080', '#800080', 0, 0.5))]
    # blue at half alpha over red where the squares overlap and where they do not, over white beyond
    half_blue_on_red = [128, 0, 128]
    out += [probe(470, 780, half_blue_on_red), probe(400, 740, half_blue_on_red), probe(530, 820, half_blue_on_red),
            probe(580, 820, mix('#0000FF', '#0000FF', 0, 0.5))]
    for t in (0.2, 0.5, 0.8):
        out.append(probe(100 + 600 * t, 950, mix('#008000', '#008000', 0, 1 - t)))
    # the radial mask: opaque at the centre, half way out half, nothing beyond its circle
    out += [probe(715, 175, '#000000'), probe(715 + 37.5, 175, mix('#000000', '#000000', 0, 0.5)),
            probe(645, 105, '#FFFFFF')]
    # the image mask at twice the tile's size: an opaque square, a transparent one, the half
    # transparent middle, and the path beyond the viewport
    out += [probe(658, 318, '#000000'), probe(672, 316, '#FFFFFF'), probe(682, 342, mix('#000000', '#000000', 0, 0.5)),
            probe(750, 420, '#FFFFFF')]
    out += [probe(715, 530, mix('#000000', '#000000', 0, 128 / 255)), probe(715, 620, mix('#0000FF', '#0000FF', 0, 0.5)),
            probe(660, 730, mix('#000000', '#000000', 0, 0.5))]
    return out


def page_text(gid_dv, gid_lib):
    font = '/Resources/Fonts/DejaVuSans.ttf'
    ofont = '/Resources/Fonts/%s.odttf' % GUID
    b = []
    b.append(glyphs(font, 24, 50, 80, 'Plain text from UnicodeString'))
    b.append(glyphs(ofont, 24, 50, 140, 'Obfuscated Liberation Serif'))
    b.append(glyphs(font, 24, 50, 200, 'Spaced out',
                    extra=' Indices=",80;,80;,80;,80;,80;,80;,80;,80;,80;,80"'))
    idx = '(2:1)%d;%d' % (gid_dv(ord('b')), gid_dv(ord('c')))
    b.append(glyphs(font, 24, 50, 260, 'abc', extra=' Indices="%s"' % idx))
    b.append(glyphs(font, 24, 50, 320, 'Offsets', extra=' Indices=";;,,-20;;,,20"'))
    b.append(glyphs(font, 24, 700, 380, 'RTL', extra=' BidiLevel="1"'))
    b.append(glyphs(font, 24, 50, 440, 'Blue text', fill='#FF0000FF'))
    b.append(glyphs(font, 24, 50, 500, 'Half opaque', fill='#80000000'))
    b.append('<Glyphs FontUri="%s" FontRenderingEmSize="24" OriginX="50" OriginY="560" UnicodeString="Brush text">'
             '<Glyphs.Fill><SolidColorBrush Color="#FF008000"/></Glyphs.Fill></Glyphs>' % font)
    b.append(glyphs(font, 24, 50, 620, 'Rotated', extra=' RenderTransform="0.7071,0.7071,-0.7071,0.7071,100,-50"'))
    b.append(glyphs(font, 30, 500, 700, 'Side', extra=' IsSideways="true"'))
    b.append(glyphs('../../../Resources/Fonts/dejavusans.TTF', 24, 50, 760, 'Case of the font name'))
    b.append(glyphs(font, 24, 50, 820, 'Clipped glyph run', extra=' Clip="M 40,790 L 200,790 200,830 40,830 Z"'))
    return ''.join(b)


DASHED_CURVE = bezier((100, 600), (200, 500), (300, 700), (400, 600)) + bezier((400, 600), (500, 500), (600, 500),
                                                                               (700, 600))[1:]


def realistic_page(n):
    font = '/Resources/Fonts/DejaVuSans.ttf'
    bold = '/Resources/Fonts/DejaVuSans-Bold.ttf'
    ofont = '/Resources/Fonts/%s.odttf' % GUID
    b = [path(rect(0, 0, 816, 1056), fill='#FFFFFFFF')]
    b.append(glyphs(bold, 28, 72, 100, 'Chapter %d' % n))
    for k in range(18):
        text = 'Line %d of page %d: the quick brown fox jumps over the lazy dog' % (k + 1, n)
        f = ofont if k % 3 == 2 else font
        b.append(glyphs(f, 13, 72, 150 + k * 22, text))
    if n % 5 == 0:
        b.append(brush_path(rect(72, 560, 672, 120), linear((72, 0), (744, 0), (('0', '#FF2050A0'), ('1', '#FFA0D0FF')))))
    elif n % 5 == 1:
        b.append(brush_path(rect(72, 560, 300, 225), image('/Resources/Images/photo.jpg', '0,0,64,48', '72,560,300,225')))
    elif n % 5 == 2:
        b.append(brush_path(rect(72, 560, 300, 200),
                            image('/Resources/Images/tile.png', '0,0,32,32', '72,560,40,40', 'Tile')))
    elif n % 5 == 3:
        for k in range(10):
            b.append(path('M %d,%d h 40 v %d h -40 Z' % (100 + k * 60, 760 - (k * 37 % 200), k * 37 % 200 + 10),
                          fill='#FF%02X%02X80' % (k * 25, 255 - k * 25), stroke='#FF000000',
                          extra=' StrokeThickness="1.5"'))
    else:
        b.append(path('M 100,600 C 200,500 300,700 400,600 S 600,500 700,600', stroke='#FFC00000',
                      extra=' StrokeThickness="4" StrokeDashArray="2 1"'))
        b.append(brush_path(rect(400, 650, 300, 150), radial(550, 725, 150, 75, (('0', '#FFFFFFFF'), ('1', '#FF806020')))))
    b.append(glyphs(font, 11, 380, 1010, 'Page %d' % n))
    return ''.join(b)


def probes_realistic(n):
    if n % 5 != 4:
        return None
    # dashes of 2 and gaps of 1 are in stroke widths: 8 units drawn, 4 left out, along the curve
    out = []
    for k in range(6):
        out.append(probe(*along(DASHED_CURVE, 12 * k + 4), '#C00000', 48))
        out.append(probe(*along(DASHED_CURVE, 12 * k + 10), '#FFFFFF', 48))
    # the radial ellipse is 150 wide and 75 high, padded beyond
    for dx, dy in ((0, 0), (140, 0), (0, 70), (75, 0), (0, 37.5), (-140, -65)):
        t = min(1.0, ((dx / 150) ** 2 + (dy / 75) ** 2) ** 0.5)
        out.append(probe(550 + dx, 725 + dy, mix('#FFFFFF', '#806020', t)))
    return out


# ---------------------------------------------------------------- images

def png_rgba(w, h):
    import zlib
    rows = b''
    for y in range(h):
        rows += b'\x00'
        for x in range(w):
            a = 255 if (x // 8 + y // 8) % 2 == 0 else 0
            if 12 <= x < 20 and 12 <= y < 20:
                a = 128
            rows += bytes((255 * x // w, 64, 255 * y // h, a))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def pil_image(fmt, w, h):
    from PIL import Image, ImageDraw
    im = Image.new('RGB', (w, h), (240, 200, 80))
    d = ImageDraw.Draw(im)
    d.ellipse((w // 4, h // 4, 3 * w // 4, 3 * h // 4), fill=(30, 90, 200))
    d.rectangle((0, 0, w // 3, h // 3), fill=(200, 20, 20))
    out = io.BytesIO()
    im.save(out, fmt)
    return out.getvalue()


def add_resources(p, fonts=True):
    if fonts:
        p.parts['Resources/Fonts/DejaVuSans.ttf'] = open(DEJAVU, 'rb').read()
        p.parts['Resources/Fonts/DejaVuSans-Bold.ttf'] = open(DEJAVU_BOLD, 'rb').read()
        p.parts['Resources/Fonts/%s.odttf' % GUID] = obfuscate(open(LIBERATION, 'rb').read(), GUID)
    p.parts['Resources/Images/tile.png'] = png_rgba(32, 32)
    p.parts['Resources/Images/photo.jpg'] = pil_image('JPEG', 64, 48)
    p.parts['Resources/Images/scan.tif'] = pil_image('TIFF', 40, 40)
    p.parts['Resources/shared.dict'] = ('<ResourceDictionary xmlns="%s" xmlns:x="http://schemas.microsoft.com/xps/2005/06/'
                                       'resourcedictionary-key"><SolidColorBrush x:Key="Shared" Color="#FFB03060"/>'
                                       '</ResourceDictionary>' % NS)


def simple_doc(p, bodies, doc='/Documents/1/FixedDocument.fdoc', sources=None, targets=None):
    pages = []
    for i, body in enumerate(bodies):
        src = sources[i] if sources else 'Pages/%d.fpage' % (i + 1)
        part = src if src.startswith('/') else '/'.join(doc.split('/')[:-1]) + '/' + src
        part = os.path.normpath(part).lstrip('/')
        p.parts[part] = body[4:] if body.startswith('raw:') else p.page(body)
        pages.append((src, targets[i] if targets else None))
    p.docs.append((doc, pages))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    gid_dv = cmap(DEJAVU)
    gid_lib = cmap(LIBERATION)
    manifest = {}

    def save(p, **kw):
        p.write(os.path.join(out, p.name + '.xps'), **kw)
        probes = p.expect.pop('probes', {})
        p.expect['probes'] = {str(k): {'points': v[0], 'reason': v[1]} for k, v in probes.items()}
        manifest[p.name] = p.expect

    # One page, no outline, images, gradients or text: nothing drawn at all.
    p = Package('minimal')
    simple_doc(p, [''])
    p.expect.update(pages=1, sizes=[[612, 792]], texts=[''])
    save(p)

    # Feature pages.
    feature_bodies = [page_geometry(), page_colours(), page_gradients(), page_images(), page_canvas(),
                      page_text(gid_dv, gid_lib), page_extras()]
    p = Package('features')
    add_resources(p)
    core = ('<dc:title>Feature &amp; test</dc:title><dc:creator>Pardeel tests</dc:creator>'
            '<dc:subject>XPS import</dc:subject><keywords>xps, pdf</keywords><category>tests</category>')
    p.core = core
    simple_doc(p, feature_bodies, targets=[['PG_%d' % (i + 1)] for i in range(len(feature_bodies))])
    struct_xml = ('<DocumentStructure xmlns="http://schemas.microsoft.com/xps/2005/06/documentstructure">'
                  '<DocumentStructure.Outline><DocumentOutline xml:lang="en-US">'
                  '<OutlineEntry OutlineLevel="1" Description="Geometry" OutlineTarget="../FixedDocument.fdoc#PG_1"/>'
                  '<OutlineEntry OutlineLevel="2" Description="Colours" OutlineTarget="../FixedDocument.fdoc#PG_2"/>'
                  '<OutlineEntry OutlineLevel="1" Description="Gradients" OutlineTarget="../FixedDocument.fdoc#PG_3"/>'
                  '<OutlineEntry OutlineLevel="2" Description="Images" OutlineTarget="../FixedDocument.fdoc#PG_4"/>'
                  '<OutlineEntry OutlineLevel="3" Description="Canvas" OutlineTarget="../FixedDocument.fdoc#PG_5"/>'
                  '<OutlineEntry OutlineLevel="1" Description="Text" OutlineTarget="../FixedDocument.fdoc#PG_6"/>'
                  '<OutlineEntry OutlineLevel="1" Description="Nowhere" OutlineTarget="../FixedDocument.fdoc#NONE"/>'
                  '</DocumentOutline></DocumentStructure.Outline></DocumentStructure>')
    p.parts['Documents/1/Structure/DocStructure.struct'] = struct_xml
    p.parts['Documents/1/_rels/FixedDocument.fdoc.rels'] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="S" Type="%s" Target="/Documents/1/Structure/DocStructure.struct"/></Relationships>' % REL_STRUCT)
    p.expect.update(pages=7, sizes=[[612, 792]] * 7, fine=[4],
                    probes={
                        1: (probes_geometry(), 'xpstopng stops drawing the page at a path that starts with a relative '
                                               'move (m), drops arcs whose end points are a diameter apart, sweeps '
                                               'the clockwise arc segment the other way and ignores '
                                               'PathGeometry.Transform'),
                        3: (probes_gradients(), 'xpstopng ignores RadiusY and draws radial gradients as circles'),
                        4: (probes_images(), 'xpstopng draws FlipX, FlipY and FlipXY image tiles only in the '
                                             'viewport, not beyond it'),
                        5: (probes_canvas(), 'xpstopng ignores the transform and clip of a canvas inside a canvas '
                                             'and draws the content of a clip without area'),
                        7: (probes_extras(), 'xpstopng refuses CMYK ContextColor and leaves the page blank')},
                    info={'Title': 'Feature &amp; test', 'Author': 'Pardeel tests', 'Subject': 'XPS import',
                          'Keywords': 'xps, pdf', 'Producer': 'Pardeel - v6'},
                    texts=[None, None, None, None, None,
                           'Plain text from UnicodeString|Obfuscated Liberation Serif|Blue text', ''],
                    outline=[['Geometry', 1, 1], ['Colours', 2, 2], ['Gradients', 1, 3], ['Images', 2, 4],
                             ['Canvas', 3, 5], ['Text', 1, 6], ['Nowhere', 1, 0]],
                    fonts=True)
    # the text page's markup as UTF-16, the first page in interleaved pieces
    save(p, pieces={'Documents/1/Pages/1.fpage': 3}, utf16={'Documents/1/Pages/6.fpage'})

    # Two documents, relative and absolute sources, a missing middle page.
    p = Package('sequence')
    add_resources(p)
    simple_doc(p, [glyphs('/Resources/Fonts/DejaVuSans.ttf', 20, 50, 100, 'First document')],
               sources=['../1/Pages/1.fpage'])
    p.docs[0] = ('/Documents/1/FixedDocument.fdoc', p.docs[0][1] + [('Pages/missing.fpage', None)])
    simple_doc(p, [glyphs('/Resources/Fonts/DejaVuSans.ttf', 20, 50, 100, 'Second document')],
               doc='/Documents/2/FixedDocument.fdoc', sources=['/Documents/2/Pages/1.fpage'])
    p.parts['Documents/2/Pages/1.fpage'] = p.page(glyphs('/Resources/Fonts/DejaVuSans.ttf', 20, 50, 100,
                                                         'Second document') + path(rect(50, 150, 200, 100),
                                                                                   fill='#FF2060A0'),
                                                  w=793.7, h=1122.5)
    p.expect.update(pages=2, sizes=[[612, 792], [595, 842]], texts=['First document', 'Second document'],
                    pdf_pages=[1, 3],
                    probes={2: ([probe(150, 200, '#2060A0'), probe(150, 280, '#FFFFFF'), probe(700, 1000, '#FFFFFF')],
                                'both references stop at the missing page before it and never draw the second '
                                'document')})
    save(p)

    # A document listed twice by the sequence, with a page listed twice.
    p = Package('repeated')
    simple_doc(p, [path(rect(50, 50, 100, 100), fill='#FF000000')])
    doc, pages = p.docs[0]
    p.docs = [(doc, pages * 2)] * 2
    p.expect.update(pages=1, sizes=[[612, 792]])
    save(p)

    # A glyph run in a font with CFF outlines is drawn as shapes: seen, but not extractable.
    p = Package('cff')
    add_resources(p)
    p.parts['Resources/Fonts/C059-Roman.otf'] = open(CFF_FONT, 'rb').read()
    simple_doc(p, [glyphs('/Resources/Fonts/C059-Roman.otf', 40, 50, 100, 'Drawn as outlines')
                   + glyphs('/Resources/Fonts/DejaVuSans.ttf', 20, 50, 200, 'Extractable text')])
    p.expect.update(pages=1, sizes=[[612, 792]], texts=['Extractable text'], absent_text='outlines')
    save(p)

    # Realistic package of 60 pages.
    p = Package('realistic')
    add_resources(p)
    n = 60
    entries = ''.join('<OutlineEntry OutlineLevel="%d" Description="Chapter %d" OutlineTarget="../FixedDocument.fdoc#P%d"/>'
                      % (1 if k % 10 == 1 else 2, k, k) for k in range(1, n + 1))
    simple_doc(p, [realistic_page(k) for k in range(1, n + 1)], targets=[['P%d' % k] for k in range(1, n + 1)])
    p.core = '<dc:title>Realistic</dc:title><dc:creator>Generator</dc:creator>'
    p.parts['Documents/1/Structure/DocStructure.struct'] = (
        '<DocumentStructure xmlns="http://schemas.microsoft.com/xps/2005/06/documentstructure">'
        '<DocumentStructure.Outline><DocumentOutline>%s</DocumentOutline></DocumentStructure.Outline>'
        '</DocumentStructure>' % entries)
    p.parts['Documents/1/_rels/FixedDocument.fdoc.rels'] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="S" Type="%s" Target="/Documents/1/Structure/DocStructure.struct"/></Relationships>' % REL_STRUCT)
    # the tiled checkerboard is drawn at about 0.65 pixels a pixel at 50 dpi, where each renderer
    # samples it with its own phase: these pages are compared at 192 dpi, where every square is whole
    p.expect.update(pages=n, sizes=[[612, 792]] * n, fonts=True, fine=[k for k in range(1, n + 1) if k % 5 == 2],
                    probes={k: (probes_realistic(k), 'xpstopng does not scale dash lengths by the stroke thickness '
                                                     'and ignores RadiusY of radial gradients')
                            for k in range(1, n + 1) if probes_realistic(k)},
                    texts=['Chapter %d' % k for k in range(1, n + 1)])
    save(p)

    # Malformed packages.
    def bad(name, code, writer):
        path_ = os.path.join(out, name + '.xps')
        writer(path_)
        manifest[name] = {'code': code}

    bad('empty', -3, lambda f: open(f, 'wb').close())
    bad('notzip', -3, lambda f: open(f, 'wb').write(b'This is no zip archive at all\n' * 20))
    good = open(os.path.join(out, 'minimal.xps'), 'rb').read()
    bad('truncated', -3, lambda f: open(f, 'wb').write(good[:len(good) // 2]))

    def norels(f):
        with zipfile.ZipFile(f, 'w') as z:
            z.writestr('FixedDocumentSequence.fdseq', '<FixedDocumentSequence/>')
    bad('norels', -3, norels)

    def bomb(f):
        # a part that inflates far beyond the bound, declared small
        with zipfile.ZipFile(f, 'w', zipfile.ZIP_DEFLATED) as z:
            z.writestr('_rels/.rels', '<Relationships><Relationship Type="%s" Target="/seq"/></Relationships>' % REL_FIXED)
            z.writestr('seq', b'<FixedDocumentSequence>' + b' ' * (64 * 1024 * 1024) + b'</FixedDocumentSequence>')
    bad('bomb', -3, bomb)

    p = Package('badpages')
    simple_doc(p, [path('M 10,10 h 50 v 50 h -50 Z', fill='#FF000000'),
                   'raw:<FixedPage xmlns="%s" Width="816" xml:lang="en">x</FixedPage>' % NS,
                   'raw:<Canvas xmlns="%s"/>' % NS,
                   'raw:<FixedPage><Path',
                   'raw:<!DOCTYPE x><FixedPage Width="816" Height="1056"/>',
                   path('M 10,10 h 50 v 50 h -50 Z', fill='#FF000000')])
    p.expect.update(pages=2, sizes=[[612, 792]] * 2, pdf_pages=[1, 6])
    save(p)

    # One page refused for its document type declaration between two good ones.
    p = Package('doctype')
    simple_doc(p, [path('M 10,10 h 50 v 50 h -50 Z', fill='#FF000000'),
                   'raw:<?xml version="1.0"?><!DOCTYPE FixedPage [<!ENTITY a "aaaaaaaaaa">]>'
                   '<FixedPage xmlns="%s" Width="816" Height="1056"/>' % NS,
                   path('M 10,10 h 50 v 50 h -50 Z', fill='#FF000000')])
    p.expect.update(pages=2, sizes=[[612, 792]] * 2, bad_pages=[2])
    save(p)

    # An OpenXPS package (.oxps): its own namespaces and start-part relationship, /Documents/...
    p = Package('openxps', ns=NS_OXPS, rel_fixed=REL_FIXED_OXPS)
    p.seq = 'FixedDocumentSequence.fdseq'
    add_resources(p)
    simple_doc(p, [glyphs('/Resources/Fonts/DejaVuSans.ttf', 20, 50, 100, 'OpenXPS page %d' % k)
                   for k in range(1, 4)])
    p.write(os.path.join(out, 'openxps.oxps'))
    manifest['openxps'] = {'code': 0, 'pages': 3, 'file': 'openxps.oxps',
                           'texts': ['OpenXPS page %d' % k for k in range(1, 4)]}

    p = Package('hostile')
    deep = '<Canvas>' * 500 + path('M 0,0 h 10 v 10 Z', fill='#FF000000') + '</Canvas>' * 500
    body = (deep
            + '<Path Data="M 0,0 h 800 v 800 h -800 Z"><Path.Fill><ImageBrush ImageSource="/img.png" Viewbox="0,0,1,1" '
              'ViewboxUnits="Absolute" Viewport="0,0,0.02,0.02" ViewportUnits="Absolute" TileMode="Tile"/></Path.Fill></Path>'
            + '<Canvas><Canvas.Resources><ResourceDictionary><VisualBrush x:Key="V" Viewbox="0,0,10,10" Viewport="0,0,10,10" '
              'TileMode="Tile" Visual="{StaticResource P}"/><Path x:Key="P" Data="M 0,0 h 10 v 10 Z" '
              'Fill="{StaticResource V}"/></ResourceDictionary></Canvas.Resources>'
              '<Path Data="M 0,0 h 100 v 100 Z" Fill="{StaticResource V}"/></Canvas>'
            # a mask brush whose visual is masked by the same brush
            + '<Canvas><Canvas.Resources><ResourceDictionary><VisualBrush x:Key="M" Viewbox="0,0,10,10" '
              'Viewport="0,0,10,10" TileMode="Tile" Visual="{StaticResource Q}"/><Path x:Key="Q" Data="M 0,0 h 10 v 10 Z" '
              'Fill="#FF000000" OpacityMask="{StaticResource M}"/></ResourceDictionary></Canvas.Resources>'
              '<Path Data="M 0,0 h 100 v 100 Z" Fill="#FF000000" OpacityMask="{StaticResource M}"/></Canvas>'
            + path('M 1e30,1e30 L -1e30,5 L 5,1e39 Z', fill='#FF000000')
            + path('M 10,10 A 5,5 0 0 1 10,10 L 20 20 C 1 2 3', fill='#FF000000')
            + path('1 2 3 M 10,10 L 20,20 Z', fill='#FF000000')
            + glyphs('/Resources/Fonts/DejaVuSans.ttf', 12, 10, 10, 'x', extra=' RenderTransform="0,1,1,0,0,0"')
            + glyphs('/Resources/Fonts/DejaVuSans.ttf', 12, 10, 10, 'ab', extra=' Indices="   ;;  ,' + '9' * 200 + '"')
            + glyphs('/Resources/Fonts/short.odttf', 12, 10, 10, 'x')
            + path('M 0,0 h 10 v 10 Z', fill='ContextColor /p.icc 1,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1,1')
            + '<Path Data="M 0,0 h 100 v 100 Z"><Path.Fill><RadialGradientBrush RadiusX="10" RadiusY="10">'
              '<RadialGradientBrush.GradientStops><GradientStop Offset="0" Color="#FFFF0000"/></RadialGradientBrush.'
              'GradientStops></RadialGradientBrush></Path.Fill></Path>')
    add_resources(p)
    p.parts['img.png'] = png_rgba(4, 4)
    p.parts['Resources/Fonts/short.odttf'] = b'0123456789'
    simple_doc(p, [body])
    # Both references refuse the page; its look is not defined (coordinates beyond the clamp), so it
    # is judged by its content instead: the conversion ends and writes finite numbers only.
    p.expect.update(pages=1, sizes=[[612, 792]],
                    probes={1: ([], 'both references refuse the page (xpstopng: a command runs past its numbers; '
                                    'mutool: recursion overflow); nothing about its look is defined')})
    save(p)

    # Mutations: bytes changed inside the markup parts of the features package, re-zipped.
    if '--mutations' in sys.argv:
        count = int(sys.argv[sys.argv.index('--mutations') + 1])
        seed = int(sys.argv[sys.argv.index('--seed') + 1]) if '--seed' in sys.argv else 1
        rng = random.Random(seed)
        src = zipfile.ZipFile(os.path.join(out, 'features.xps'))
        names = src.namelist()
        contents = {n: src.read(n) for n in names}
        markup = [n for n in names if n.endswith(('.fpage', '.piece', '.fdoc', '.fdseq', '.rels', '.dict', '.struct'))]
        os.makedirs(os.path.join(out, 'mutated'), exist_ok=True)
        for k in range(count):
            # The fastest level: the parts that are not changed (fonts above all) are deflated
            # again for every package.
            with zipfile.ZipFile(os.path.join(out, 'mutated', 'm%03d.xps' % k), 'w', zipfile.ZIP_DEFLATED,
                                 compresslevel=1) as z:
                for n in names:
                    data = contents[n]
                    if n in markup and rng.random() < 0.5 and data:
                        b = bytearray(data)
                        for _ in range(rng.randint(1, 8)):
                            b[rng.randrange(len(b))] = rng.choice(b'<>/"=&#;,.-0123456789eE{} \x00\xff')
                        data = bytes(b)
                    z.writestr(n, data)
    with open(os.path.join(out, 'manifest.json'), 'w') as f:
        json.dump(manifest, f, indent=1)


if __name__ == '__main__':
    main()
