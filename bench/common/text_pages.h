// A generated document of Letter pages whose content streams draw in Helvetica (/F1), written
// straight to a file: benchmarks of many pages make their input with it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>

// count pages; content(i) is the content stream of page i (from 0).
inline bool WriteTextPages(const QString& path, int count, const std::function<QByteArray(int)>& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QVector<qint64> offsets;
    auto add = [&](int num, const QByteArray& body) {
        offsets.resize(std::max(int(offsets.size()), num + 1));
        offsets[num] = f.pos();
        f.write(QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n");
    };
    f.write("%PDF-1.7\n");
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i) {
        const QByteArray stream = content(i);
        add(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                        ">> /Contents " + QByteArray::number(11 + 2 * i) + " 0 R >>");
        add(11 + 2 * i, "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    const qint64 xref = f.pos();
    f.write("xref\n0 " + QByteArray::number(offsets.size()) + "\n0000000000 65535 f \n");
    for (int n = 1; n < offsets.size(); ++n)
        f.write(offsets[n] ? QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n"
                           : QByteArray("0000000000 65535 f \n"));
    f.write("trailer\n<< /Size " + QByteArray::number(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
            QByteArray::number(xref) + "\n%%EOF\n");
    return true;
}
