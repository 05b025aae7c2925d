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
NS = 'http://schemas.microsoft.com/xps/2005/06'
REL_FIXED = 'http://schemas.microsoft.com/xps/2005/06/fixedrepresentation'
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
    def __init__(self, name):
        self.name = name
        self.parts = {}
        self.docs = []  # list of (docpath, [pages])
        self.core = None
        self.outline = None  # (entries, link targets per page)
        self.extra = {}
        self.seq = 'FixedDocumentSequence.fdseq'
        self.expect = {'code': 0}

    def page(self, body, w=816, h=1056, resources=''):
        return ('<FixedPage xmlns="%s" xmlns:x="http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key" '
                'Width="%s" Height="%s" xml:lang="en-US">%s%s</FixedPage>' % (NS, w, h, resources, body))

    def write(self, path, pieces=None, utf16=None):
        buf = path
        rels = ['<Relationship Id="R0" Type="%s" Target="/%s"/>' % (REL_FIXED, self.seq)]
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
        parts[self.seq] = '<FixedDocumentSequence xmlns="%s">%s</FixedDocumentSequence>' % (NS, refs)
        for doc, pages in self.docs:
            contents = []
            for i, (src, targets) in enumerate(pages):
                lt = ''
                if targets:
                    lt = '<PageContent.LinkTargets>%s</PageContent.LinkTargets>' % ''.join(
                        '<LinkTarget Name="%s"/>' % t for t in targets)
                contents.append('<PageContent Source="%s">%s</PageContent>' % (src, lt))
            parts[doc.lstrip('/')] = '<FixedDocument xmlns="%s">%s</FixedDocument>' % (NS, ''.join(contents))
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


def glyphs(font, size, x, y, text, fill='#FF000000', extra=''):
    return ('<Glyphs FontUri="%s" FontRenderingEmSize="%s" OriginX="%s" OriginY="%s" UnicodeString="%s" '
            'Fill="%s"%s/>' % (font, size, x, y, esc(text), fill, extra))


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


def page_colours():
    b = []
    b.append(path('M 50,50 h 200 v 150 h -200 Z', fill='#FF0000'))
    b.append(path('M 300,50 h 200 v 150 h -200 Z', fill='#8000C000'))
    b.append(path('M 550,50 h 200 v 150 h -200 Z', fill='sc#1,0,0,1'))
    b.append(path('M 50,250 h 200 v 150 h -200 Z', fill='sc#0.5,1,0.5,0'))
    b.append(path('M 50,450 h 200 v 150 h -200 Z', fill='#FF0000FF', extra=' Opacity="0.25"'))
    b.append(path('M 300,450 h 200 v 150 h -200 Z', fill='#00000000'))
    b.append('<Path Data="M 550,450 h 200 v 150 h -200 Z"><Path.Fill><SolidColorBrush Color="#FFFF8000" '
             'Opacity="0.5"/></Path.Fill></Path>')
    b.append('<Canvas Opacity="0.5">%s</Canvas>' % path('M 50,650 h 200 v 150 h -200 Z', fill='#FF800080'))
    # dashed strokes with caps and joins
    b.append(path('M 300,700 L 700,700', stroke='#FF000000',
                  extra=' StrokeThickness="8" StrokeDashArray="3 1" StrokeDashCap="Round" '
                        'StrokeStartLineCap="Round" StrokeEndLineCap="Square"'))
    b.append(path('M 300,760 L 500,860 700,760', stroke='#FF0000C0',
                  extra=' StrokeThickness="12" StrokeLineJoin="Round"'))
    b.append(path('M 300,900 L 500,1000 700,900', stroke='#FFC00000',
                  extra=' StrokeThickness="12" StrokeLineJoin="Bevel" StrokeDashArray="4 2" StrokeDashOffset="1"'))
    b.append(path('M 50,900 h 200 v 100 h -200 Z', fill='#FFFFFF00', stroke='#FF000000',
                  extra=' StrokeThickness="6" StrokeLineJoin="Miter" StrokeMiterLimit="4"'))
    return ''.join(b)


def stops(*pairs):
    return ''.join('<GradientStop Offset="%s" Color="%s"/>' % p for p in pairs)


def page_gradients():
    b = []
    for i, spread in enumerate(('Pad', 'Repeat', 'Reflect')):
        y = 50 + i * 170
        b.append('<Path Data="M 50,%d h 320 v 140 h -320 Z"><Path.Fill><LinearGradientBrush MappingMode="Absolute" '
                 'StartPoint="100,%d" EndPoint="180,%d" SpreadMethod="%s"><LinearGradientBrush.GradientStops>%s'
                 '</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>'
                 % (y, y, y, spread, stops(('0', '#FFFF0000'), ('1', '#FF0000FF'))))
        b.append('<Path Data="M 420,%d h 320 v 140 h -320 Z"><Path.Fill><RadialGradientBrush MappingMode="Absolute" '
                 'Center="580,%d" GradientOrigin="580,%d" RadiusX="60" RadiusY="40" SpreadMethod="%s">'
                 '<RadialGradientBrush.GradientStops>%s</RadialGradientBrush.GradientStops></RadialGradientBrush>'
                 '</Path.Fill></Path>' % (y, y + 70, y + 70, spread,
                                          stops(('0', '#FFFFFF00'), ('1', '#FF008000'))))
    b.append('<Path Data="M 50,560 h 690 v 100 h -690 Z"><Path.Fill><LinearGradientBrush MappingMode="Absolute" '
             'StartPoint="50,0" EndPoint="740,0"><LinearGradientBrush.GradientStops>%s'
             '</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>'
             % stops(('0.2', '#FF000000'), ('0.5', '#FFFFFFFF'), ('0.8', '#FFFF0000')))
    b.append('<Path Data="M 50,700 h 690 v 100 h -690 Z"><Path.Fill><LinearGradientBrush MappingMode="Absolute" '
             'StartPoint="50,0" EndPoint="740,0"><LinearGradientBrush.GradientStops>%s'
             '</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>'
             % stops(('0', '#FF0000FF'), ('1', '#000000FF')))
    return ''.join(b)


def page_images():
    b = []
    modes = ('None', 'Tile', 'FlipX', 'FlipY', 'FlipXY')
    for i, mode in enumerate(modes):
        y = 40 + i * 130
        b.append('<Path Data="M 50,%d h 300 v 110 h -300 Z"><Path.Fill><ImageBrush ImageSource="../../../Resources/'
                 'Images/tile.png" Viewbox="0,0,32,32" ViewboxUnits="Absolute" Viewport="50,%d,50,50" '
                 'ViewportUnits="Absolute" TileMode="%s"/></Path.Fill></Path>' % (y, y, mode))
        b.append('<Path Data="M 420,%d h 300 v 110 h -300 Z"><Path.Fill><ImageBrush ImageSource="/Resources/'
                 'Images/photo.jpg" Viewbox="0,0,64,48" ViewboxUnits="Absolute" Viewport="420,%d,80,60" '
                 'ViewportUnits="Absolute" TileMode="%s"/></Path.Fill></Path>' % (y, y, mode))
    b.append('<Path Data="M 50,720 h 200 v 200 h -200 Z"><Path.Fill><ImageBrush ImageSource="/Resources/Images/'
             'scan.tif" Viewbox="0,0,40,40" ViewboxUnits="Absolute" Viewport="50,720,200,200" '
             'ViewportUnits="Absolute"/></Path.Fill></Path>')
    b.append('<Path Data="M 300,720 h 200 v 200 h -200 Z"><Path.Fill><ImageBrush ImageSource="/Resources/Images/'
             'tile.png" Viewbox="0,0,32,32" ViewboxUnits="Absolute" Viewport="500,720,-200,200" '
             'ViewportUnits="Absolute"/></Path.Fill></Path>')
    # visual brush: a path in every tile
    b.append('<Path Data="M 550,720 h 200 v 200 h -200 Z"><Path.Fill><VisualBrush Viewbox="0,0,20,20" '
             'ViewboxUnits="Absolute" Viewport="550,720,50,50" ViewportUnits="Absolute" TileMode="Tile">'
             '<VisualBrush.Visual><Path Data="M 0,0 L 20,0 0,20 Z" Fill="#FF0080FF"/></VisualBrush.Visual>'
             '</VisualBrush></Path.Fill></Path>')
    return ''.join(b)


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


def page_extras():
    """Forms the reference renderer refuses: CMYK context colours and a missing resource key."""
    b = []
    b.append(path('M 100,100 h 200 v 150 h -200 Z', fill='ContextColor /Resources/profile.icc 1,1,0,0,0'))
    b.append(path('M 400,100 h 200 v 150 h -200 Z', fill='ContextColor /Resources/profile.icc 1,0,1,0,0'))
    b.append(path('M 100,400 h 200 v 150 h -200 Z', fill='{StaticResource Missing}'))
    b.append(path('M 400,400 h 200 v 150 h -200 Z', fill='ContextColor /Resources/profile.icc 0.5,0,0,0,1'))
    return ''.join(b)


def page_text(gid_dv, gid_lib):
    font = '/Resources/Fonts/DejaVuSans.ttf'
    ofont = '/Resources/Fonts/%s.odttf' % GUID
    b = []
    b.append(glyphs(font, 24, 50, 80, 'Plain text from UnicodeString'))
    b.append(glyphs(ofont, 24, 50, 140, 'Obfuscated Liberation Serif'))
    b.append(glyphs(font, 24, 50, 200, 'Spaced out',
                    extra=' Indices=";,80;,80;,80;,80;,80;,80;,80;,80;,80;,80"'))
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


def realistic_page(n, gid_dv):
    font = '/Resources/Fonts/DejaVuSans.ttf'
    bold = '/Resources/Fonts/DejaVuSans-Bold.ttf'
    ofont = '/Resources/Fonts/%s.odttf' % GUID
    b = [path('M 0,0 h 816 v 1056 h -816 Z', fill='#FFFFFFFF')]
    b.append(glyphs(bold, 28, 72, 100, 'Chapter %d' % n))
    lines = []
    for k in range(18):
        text = 'Line %d of page %d: the quick brown fox jumps over the lazy dog' % (k + 1, n)
        f = ofont if k % 3 == 2 else font
        b.append(glyphs(f, 13, 72, 150 + k * 22, text))
    if n % 5 == 0:
        b.append('<Path Data="M 72,560 h 672 v 120 h -672 Z"><Path.Fill><LinearGradientBrush MappingMode="Absolute" '
                 'StartPoint="72,0" EndPoint="744,0"><LinearGradientBrush.GradientStops>%s'
                 '</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>'
                 % stops(('0', '#FF2050A0'), ('1', '#FFA0D0FF')))
    elif n % 5 == 1:
        b.append('<Path Data="M 72,560 h 300 v 225 h -300 Z"><Path.Fill><ImageBrush ImageSource="/Resources/Images/'
                 'photo.jpg" Viewbox="0,0,64,48" ViewboxUnits="Absolute" Viewport="72,560,300,225" '
                 'ViewportUnits="Absolute"/></Path.Fill></Path>')
    elif n % 5 == 2:
        b.append('<Path Data="M 72,560 h 300 v 200 h -300 Z"><Path.Fill><ImageBrush ImageSource="/Resources/Images/'
                 'tile.png" Viewbox="0,0,32,32" ViewboxUnits="Absolute" Viewport="72,560,40,40" '
                 'ViewportUnits="Absolute" TileMode="Tile"/></Path.Fill></Path>')
    elif n % 5 == 3:
        for k in range(10):
            b.append(path('M %d,%d h 40 v %d h -40 Z' % (100 + k * 60, 760 - (k * 37 % 200), k * 37 % 200 + 10),
                          fill='#FF%02X%02X80' % (k * 25, 255 - k * 25), stroke='#FF000000',
                          extra=' StrokeThickness="1.5"'))
    else:
        b.append(path('M 100,600 C 200,500 300,700 400,600 S 600,500 700,600', stroke='#FFC00000',
                      extra=' StrokeThickness="4" StrokeDashArray="2 1"'))
        b.append('<Path Data="M 400,650 h 300 v 150 h -300 Z"><Path.Fill><RadialGradientBrush MappingMode="Absolute" '
                 'Center="550,725" GradientOrigin="550,725" RadiusX="150" RadiusY="75"><RadialGradientBrush.'
                 'GradientStops>%s</RadialGradientBrush.GradientStops></RadialGradientBrush></Path.Fill></Path>'
                 % stops(('0', '#FFFFFFFF'), ('1', '#FF806020')))
    b.append(glyphs(font, 11, 380, 1010, 'Page %d' % n))
    return ''.join(b)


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
        p.parts[part] = p.page(body) if not body.startswith('<FixedPage') else body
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
        manifest[p.name] = p.expect

    # One page, no outline, images, gradients or text.
    p = Package('minimal')
    simple_doc(p, [path('M 100,100 h 200 v 100 h -200 Z', fill='#FF204080')])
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
    p.expect.update(pages=7, sizes=[[612, 792]] * 7, no_reference=[7],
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
                                                         'Second document'), w=793.7, h=1122.5)
    p.expect.update(pages=2, sizes=[[612, 792], [595, 842]], texts=['First document', 'Second document'])
    save(p)

    # Realistic package of 60 pages.
    p = Package('realistic')
    add_resources(p)
    n = 60
    entries = ''.join('<OutlineEntry OutlineLevel="%d" Description="Chapter %d" OutlineTarget="../FixedDocument.fdoc#P%d"/>'
                      % (1 if k % 10 == 1 else 2, k, k) for k in range(1, n + 1))
    simple_doc(p, [realistic_page(k, gid_dv) for k in range(1, n + 1)], targets=[['P%d' % k] for k in range(1, n + 1)])
    p.core = '<dc:title>Realistic</dc:title><dc:creator>Generator</dc:creator>'
    p.parts['Documents/1/Structure/DocStructure.struct'] = (
        '<DocumentStructure xmlns="http://schemas.microsoft.com/xps/2005/06/documentstructure">'
        '<DocumentStructure.Outline><DocumentOutline>%s</DocumentOutline></DocumentStructure.Outline>'
        '</DocumentStructure>' % entries)
    p.parts['Documents/1/_rels/FixedDocument.fdoc.rels'] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="S" Type="%s" Target="/Documents/1/Structure/DocStructure.struct"/></Relationships>' % REL_STRUCT)
    p.expect.update(pages=n, sizes=[[612, 792]] * n, fonts=True,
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
                   '<FixedPage xmlns="%s" Width="816" xml:lang="en">x</FixedPage>' % NS,
                   '<Canvas xmlns="%s"/>' % NS,
                   '<FixedPage><Path',
                   '<!DOCTYPE x><FixedPage Width="816" Height="1056"/>',
                   path('M 10,10 h 50 v 50 h -50 Z', fill='#FF000000')])
    p.expect.update(pages=2, sizes=[[612, 792]] * 2)
    save(p)

    p = Package('hostile')
    deep = '<Canvas>' * 500 + path('M 0,0 h 10 v 10 Z', fill='#FF000000') + '</Canvas>' * 500
    body = (deep
            + '<Path Data="M 0,0 h 800 v 800 h -800 Z"><Path.Fill><ImageBrush ImageSource="/img.png" Viewbox="0,0,1,1" '
              'ViewboxUnits="Absolute" Viewport="0,0,0.02,0.02" ViewportUnits="Absolute" TileMode="Tile"/></Path.Fill></Path>'
            + '<Canvas><Canvas.Resources><ResourceDictionary><VisualBrush x:Key="V" Viewbox="0,0,10,10" Viewport="0,0,10,10" '
              'TileMode="Tile" Visual="{StaticResource P}"/><Path x:Key="P" Data="M 0,0 h 10 v 10 Z" '
              'Fill="{StaticResource V}"/></ResourceDictionary></Canvas.Resources>'
              '<Path Data="M 0,0 h 100 v 100 Z" Fill="{StaticResource V}"/></Canvas>'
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
    p.expect.update(pages=1, sizes=[[612, 792]])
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
            with zipfile.ZipFile(os.path.join(out, 'mutated', 'm%03d.xps' % k), 'w', zipfile.ZIP_DEFLATED) as z:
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
