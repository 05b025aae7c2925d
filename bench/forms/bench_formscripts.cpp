// Form scripts: a generated form of 500 text fields in chains of AFSimple_Calculate and
// AFNumber_Format; 50 values filled and saved by `pdfprobe fill --scripts` and by mutool with
// JavaScript on, interleaved, five rounds. Prints both median times and our ratio (goal: at most
// 1.0).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/common/time_tool.h"

namespace {

constexpr int kFields = 500;
// The last field of each chain is the one with i % kChain == kChain - 1: f9, f19, up to f499.
// BuildForm and the choice of values in main both rely on this test.
constexpr int kChain = 10;  // every tenth field sums the nine before it

// Object n of the file is objects[n - 1], so the order of the appends fixes the numbers: catalog
// 1, page tree 2, form 3, page 4, font 5 and field i at 6 + i. The references are written as
// literals, so an object inserted before the fields would break them.
QByteArray BuildForm() {
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    objects << "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    QByteArray fields, annots, order;
    for (int i = 0; i < kFields; ++i) {
        QByteArray ref = QByteArray::number(6 + i) + " 0 R ";
        fields += ref;
        // The calculation order lists only the summing fields, since the others have no calculate
        // action.
        if (i % kChain == kChain - 1)
            order += ref;
    }
    objects << "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO [" + order +
                   "] >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + fields + "] >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (int i = 0; i < kFields; ++i) {
        // Ten columns of 50 rows fit on the one page: field 499 is in column 9, row 49, and its
        // box is 550 745 605 757.
        const int column = i / 50, row = i % 50;
        QByteArray rect = QByteArray::number(10 + column * 60) + " " + QByteArray::number(10 + row * 15) + " " +
                          QByteArray::number(65 + column * 60) + " " + QByteArray::number(22 + row * 15);
        QByteArray aa = "/F << /S /JavaScript /JS (AFNumber_Format\\(2,0,0,0,\"\",true\\);) >>";
        if (i % kChain == kChain - 1) {
            QByteArray names;
            // For i = 19 this names f10 to f18, so no sum feeds another chain.
            for (int k = i - kChain + 1; k < i; ++k)
                names += "\"f" + QByteArray::number(k) + "\",";
            names.chop(1);
            aa += " /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(" + names + "\\)\\);) >>";
        }
        objects << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + QByteArray::number(i) + ") /Rect [" + rect +
                       "] /F 4 /DA (/Helv 8 Tf 0 g) /P 4 0 R /AA << " + aa + " >> >>";
    }
    QByteArray out = "%PDF-1.7\n";
    std::vector<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, as the cross-reference table needs the byte where
        // it starts.
        offsets.push_back(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, which the space before the newline completes.
    for (int offset : offsets)
        out += QString("%1 00000 n \n").arg(offset, 10, 10, QChar('0')).toLatin1();
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Sorts its own copy; the list must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString probe = QCoreApplication::applicationDirPath() + "/../../bin/pdfprobe-full";
    const QString script = QStringLiteral(PARDEEL_SOURCE_DIR) + "/tests/scripting/peer/fill.js";
    QTemporaryDir dir;
    const QString in = dir.filePath("form.pdf");
    QFile file(in);
    file.open(QIODevice::WriteOnly);
    file.write(BuildForm());
    // Closing flushes the form to disk before the child processes read it.
    file.close();
    QStringList values;
    // Sums are skipped because scripts compute them. Nine fields per chain are filled, so the 50
    // values end at f54=54.5.
    for (int i = 0; i < kFields && values.size() < 50; ++i)
        if (i % kChain != kChain - 1)
            values << QString("f%1=%2.5").arg(i).arg(i);
    std::vector<double> ours, peer;
    for (int round = 0; round < 5; ++round) {
        ours.push_back(TimeTool(probe, QStringList{"fill", "--scripts", in, dir.filePath("ours.pdf")} + values));
        peer.push_back(TimeTool("mutool", QStringList{"run", script, in, dir.filePath("peer.pdf")} + values));
    }
    const double a = Median(ours), b = Median(peer);
    printf("form scripts, %d fields, 50 values: pdfprobe %.3f s, mutool %.3f s, ratio %.2f\n", kFields, a, b,
           b > 0 ? a / b : 0.0);
    return 0;
}
