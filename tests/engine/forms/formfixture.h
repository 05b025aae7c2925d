// A small form built in the tests: one page with a field of every kind, written as PDF bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// PDF bytes with a correct cross-reference table from object bodies (object i + 1 is
// bodies[i]); "STREAM:dict|data" bodies become streams with their /Length.
inline QByteArray BuildPdf(const QList<QByteArray>& bodies, int rootObj = 1) {
    // The second line is a comment with four bytes above 127, which marks the file as binary. The
    // header takes 15 bytes, so object 1 starts at offset 15.
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<int> offsets;
    for (int i = 0; i < bodies.size(); ++i) {
        // Must be taken before the object is appended, because the table has to point at the "1 0
        // obj" text itself.
        offsets << out.size();
        QByteArray body = bodies[i];
        if (body.startsWith("STREAM:")) {
            // The first bar separates the two parts, so the dictionary text may not contain one,
            // while the data may.
            int bar = body.indexOf('|');
            QByteArray dict = body.mid(7, bar - 7);
            QByteArray data = body.mid(bar + 1);
            // The length counts the data alone, not the line break before endstream: "0 g 4 4 12
            // 12 re f" gives 18, and the empty face gives 0.
            body = "<<" + dict + " /Length " + QByteArray::number(data.size()) + ">>\nstream\n" + data +
                   "\nendstream";
        }
        out += QByteArray::number(i + 1) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The trailer's startxref needs the position of the word xref, so it is noted before the table
    // is written.
    int xref = out.size();
    // Entry 0, the head of the free list, counts too: 25 bodies give "0 26".
    out += "xref\n0 " + QByteArray::number(bodies.size() + 1) + "\n0000000000 65535 f \n";
    // Entries have a fixed size of 20 bytes, hence the ten padded digits and the blank before the
    // line break: 15 becomes "0000000015 00000 n ".
    for (int offset : offsets)
        out += QString("%1 00000 n \n").arg(offset, 10, 10, QChar('0')).toLatin1();
    out += "trailer\n<< /Size " + QByteArray::number(bodies.size() + 1) + " /Root " + QByteArray::number(rootObj) +
           " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Objects: 1 catalog, 2 pages, 3 AcroForm, 4 page, 5 Helvetica, 6/7 check box on/off faces,
// 8 text "name", 9 password "pass", 10 comb "comb", 11 "addr" with 12 "addr.street" and 13
// "addr.city" (required), 14 check box "agree", 15 radio group "choice" with widgets 16 (a)
// and 17 (b), 18 multi-select list "colors", 19 combo "size", 20 push button "go", 21
// signature "sig", 22/23 a loop of fields, 24 a field with malformed entries, 25 rotated
// multi-line text "notes" with a beveled border.
inline QByteArray FormFixture() {
    // The position in the list is the object number, and the references below are written by hand.
    // Append new objects at the end, or renumber every reference after the insertion.
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    o << "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    // Only top-level fields stand here. 12, 13, 16, 17 and 23 are reached through the /Kids of
    // their parents. Fields without their own /DA fall back to this one, whose size 0 asks for
    // automatic sizing.
    o << "<< /Fields [8 0 R 9 0 R 10 0 R 11 0 R 14 0 R 15 0 R 18 0 R 19 0 R 20 0 R 21 0 R 22 0 R 24 0 R 25 0 R]"
         " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO [9 0 R] >>";
    // Only objects with a /Rect are listed, so the pure field nodes 11, 15, 22 and 23 are absent.
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Tabs /R /Annots [8 0 R 9 0 R 10 0 R 12 0 R 13 0 R"
         " 14 0 R 16 0 R 17 0 R 18 0 R 19 0 R 20 0 R 21 0 R 24 0 R 25 0 R] >>";
    o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    o << "STREAM:/Type /XObject /Subtype /Form /BBox [0 0 20 20]|0 g 4 4 12 12 re f";
    o << "STREAM:/Type /XObject /Subtype /Form /BBox [0 0 20 20]|";
    // The value starts with the FEFF mark and so takes two bytes a character, while /DV is a plain
    // string.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V <FEFF0047007200FC00DF0065> /DV (x) /Q 1"
         " /DA (/Helv 12 Tf 0 0 1 rg) /Rect [20 450 200 475] /F 4 /MK << /BC [0 0 1] /BG [0.9 0.9 1] >>"
         " /BS << /S /D /W 1 >> /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (pass) /Ff 8192 /Rect [220 450 380 475] /F 4"
         " /MK << /BC [0] >> /P 4 0 R >>";
    // The comb flag (1 << 24) needs /MaxLen for its cell count: 180 points over 5 cells make 36
    // each, and the value fills them all.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (comb) /Ff 16777216 /MaxLen 5 /V (12345)"
         " /Rect [20 410 200 435] /F 4 /MK << /BC [1 0 0] >> /BS << /S /U >> /P 4 0 R >>";
    o << "<< /T (addr) /Kids [12 0 R 13 0 R] >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (street) /Parent 11 0 R /V (Main St)"
         " /Rect [220 410 380 435] /F 4 /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /Ff 2 /Parent 11 0 R /Rect [20 370 200 395] /F 4"
         " /MK << /BC [0] /BG [1 1 0.8] >> /BS << /S /I /W 2 >> /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [220 370 240 390] /F 4"
         " /AP << /N << /Yes 6 0 R /Off 7 0 R >> >> /MK << /CA (8) /BC [0] >> /P 4 0 R >>";
    // 49152 is 32768 (radio) plus 16384 (no switching off). /V is /b, so widget 17 has /AS /b and
    // 16 has /Off; the default /a differs, so that a reset is visible.
    o << "<< /FT /Btn /T (choice) /Ff 49152 /V /b /DV /a /Kids [16 0 R 17 0 R] >>";
    // The widget has neither /FT nor /T: type and name come from the parent.
    o << "<< /Type /Annot /Subtype /Widget /Parent 15 0 R /AS /Off /Rect [260 370 280 390] /F 4"
         " /AP << /N << /a 6 0 R /Off 7 0 R >> >> /MK << /BC [0] /BG [1] >> /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /Parent 15 0 R /AS /b /Rect [290 370 310 390] /F 4"
         " /AP << /N << /b 6 0 R /Off 7 0 R >> >> /MK << /BC [0] /CA (u) >> /P 4 0 R >>";
    // /I must agree with /V: indexes 0 and 2 are Red and Blue. Green alone has an export value,
    // "g", apart from its label.
    o << "<< /Type /Annot /Subtype /Widget /FT /Ch /T (colors) /Ff 2097152 /Opt [(Red) [(g) (Green)] (Blue)]"
         " /V [(Red) (Blue)] /I [0 2] /TI 0 /DA (/Helv 10 Tf 0 g) /Rect [20 290 200 350] /F 4"
         " /MK << /BC [0] >> /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Ch /T (size) /Ff 131072 /Opt [(S) (M) (L)] /V (M) /DV (S)"
         " /Rect [220 320 380 345] /F 4 /MK << /BC [0] >> /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Btn /T (go) /Ff 65536 /Rect [220 280 380 310] /F 4"
         " /DA (/Helv 0 Tf 0 g) /MK << /CA (Go) /AC (Going) /BC [0] /BG [0.8] >> /BS << /S /B /W 2 >> /P 4 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [20 230 200 270] /F 4"
         " /MK << /BC [0 0.5 0] /BG [0.95] >> /P 4 0 R >>";
    // Both nodes list themselves and each other as kids, so a walk over the field tree ends only
    // if it notices nodes it has already met.
    o << "<< /T (loop) /Kids [23 0 R 22 0 R] >>";
    o << "<< /T (inner) /Parent 22 0 R /Kids [22 0 R 23 0 R] >>";
    // Entries of the wrong type: a /DA without a size, a text /MaxLen, numbers for /Opt, /MK and
    // /AP. The field is in both /Fields and /Annots, so walks over the form and over the page meet
    // it.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (bad) /DA (/Helv Tf zz rg) /MaxLen (abc) /Opt 7"
         " /MK 5 /Rect [220 230 380 270] /V [] /AP 3 /F 4 /P 4 0 R >>";
    // The doubled backslash leaves the escape \r in the PDF string, which a reader turns into a
    // line break inside the value.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (notes) /Ff 4096 /V (One line\\rand a longer second line"
         " of text that wraps) /DA (/Helv 0 Tf 0 0.4 0 rg) /Rect [20 20 120 200] /F 4 /Q 2"
         " /MK << /R 90 /BC [0 0 0] /BG [0.95 1 0.95] >> /BS << /S /B /W 1 >> /P 4 0 R >>";
    return BuildPdf(o);
}
