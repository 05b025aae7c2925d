// A generated page with one object of each kind the Object Inspector shows: page objects on
// layers, comments, a link with a chained action and every kind of form field.
#pragma once

#include <QByteArray>
#include <QList>

#include "tests/pdfbytes.h"

namespace inspectorfixture {

QByteArray Stream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Page 300 x 300. Content: a red-filled, blue-stroked text "Hello" (12 pt, character spacing
// 0.5, word spacing 1, line width 3); a green rectangle 144 x 72 at fill opacity 128 of 255; a
// stroked two-point line on layer "Ink"; a rectangle under a membership dictionary of both layers;
// a stroked rectangle under a membership dictionary of the second layer only; an image.
// Annotations in order: sticky note (locked, icon Key), link (underline border, H /T, a URI action
// with two Next actions), check box (export value "Ja"), comb text field (MaxLen 8), list box with
// a keystroke script, combo box with a number format, push button (Push), stamp, caret, free text,
// radio button, barcode (QR code, level 2).
QByteArray ObjectsPdf()
{
    const QByteArray content =
        "BT /F1 12 Tf 2 Tr 0.5 Tc 1 Tw 1 0 0 rg 0 0 1 RG 3 w 10 250 Td (Hello) Tj ET\n"
        "q /GS1 gs 0 1 0 rg 20 100 144 72 re f Q\n"
        "/OC /L1 BDC q 1 0 0 RG 50 50 m 100 60 l S Q EMC\n"
        "/OC /M2 BDC q 0 0 1 rg 200 100 20 20 re f Q EMC\n"
        "/OC /M3 BDC q 0 0 0 RG 230 100 20 20 re S Q EMC\n"
        "q 40 0 0 40 200 20 cm /Im1 Do Q\n";
    const QByteArray widget = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4 ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [22 0 R 23 0 R] /D << /Order [22 0 R 23 0 R] >> >> "
        "/AcroForm << /Fields [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 15 0 R 16 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 24 0 R /ZaDb 25 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 24 0 R >> "
        "/ExtGState << /GS1 << /ca 0.50196 >> >> /XObject << /Im1 21 0 R >> "
        "/Properties << /L1 22 0 R /M2 << /Type /OCMD /OCGs [22 0 R 23 0 R] >> "
        "/M3 << /Type /OCMD /OCGs 23 0 R >> >> >> /Contents 4 0 R "
        "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>",
        Stream("", content),
        // 5 sticky note
        "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Name /Key /C [0.2 0.4 0.6] /CA 0.6 "
        "/Contents (note text) /T (Ann) /Subj (Sticky Note) /F 132 >>",
        // 6 link
        "<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /BS << /S /U /W 2 >> /H /T /C [0 0 1] "
        "/A << /S /URI /URI (http://example.org/) /Next [<< /S /JavaScript /JS (app.alert\\(1\\);) >> "
        "<< /S /Named /N /NextPage >>] >> >>",
        // 7 check box
        "<< " + widget + "/FT /Btn /T (cb) /Rect [10 40 30 60] /MK << /CA (4) /BG [1 1 0] /BC [1 0 0] >> "
        "/DA (/ZaDb 9 Tf 0 g) /V /Off /AS /Off /AP << /N << /Ja 17 0 R /Off 17 0 R >> >> >>",
        // 8 comb text field
        "<< " + widget + "/FT /Tx /T (tx) /TU (Tip) /Rect [10 70 110 90] /Ff 16777216 /MaxLen 8 "
        "/DA (/Helv 10 Tf 0 0 1 rg) /V (abc) /DV (def) /Q 1 >>",
        // 9 list box
        "<< " + widget + "/FT /Ch /T (lb) /Rect [120 40 180 90] /Opt [[(e1) (One)] [(e2) (Two)]] /V (e2) "
        "/DA (/Helv 10 Tf 0 g) /AA << /K << /S /JavaScript /JS (check\\(\\);) >> >> >>",
        // 10 combo box
        "<< " + widget + "/FT /Ch /T (co) /Rect [120 100 180 120] /Ff 393216 /Opt [(A) (B)] "
        "/DA (/Helv 11 Tf 0 g) /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> "
        "/K << /S /JavaScript /JS (AFNumber_Keystroke\\(2, 0, 0, 0, \"\", true\\);) >> >> >>",
        // 11 push button with Push behaviour
        "<< " + widget + "/FT /Btn /Ff 65536 /T (pb) /Rect [190 40 250 60] /H /P /MK << /CA (Go) /TP 0 >> "
        "/DA (/Helv 9 Tf 0 g) >>",
        // 12 stamp
        "<< /Type /Annot /Subtype /Stamp /Rect [150 150 190 170] /Name /Approved /C [1 0 0] >>",
        // 13 caret
        "<< /Type /Annot /Subtype /Caret /Rect [100 150 110 160] /C [0 0 1] >>",
        // 14 free text
        "<< /Type /Annot /Subtype /FreeText /Rect [20 200 120 230] /DA (0 0.5 0 rg /Helv 12 Tf) "
        "/Contents (typed) >>",
        // 15 radio button (one kid)
        "<< " + widget + "/FT /Btn /Ff 49152 /T (rb) /Rect [260 40 280 60] /MK << /CA (l) >> "
        "/DA (/ZaDb 9 Tf 0 g) /AS /Off /AP << /N << /One 17 0 R /Off 17 0 R >> >> >>",
        // 16 barcode field
        "<< " + widget + "/FT /Tx /T (bc) /Rect [200 230 260 290] /PMD << /Symbology /QRCode /ECC 2 >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""),
        "null", "null", "null",
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
               QByteArray("\x10\x80\x80\x10", 4)),
        "<< /Type /OCG /Name (Ink) >>",
        "<< /Type /OCG /Name (Notes) >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    };
    return PdfFromObjects(objects);
}

enum AnnotIndex {
    Note, Link, CheckBox, TextField, ListBox, ComboBox, PushButton, Stamp, Caret, FreeText, Radio, Barcode
};

} // namespace inspectorfixture
