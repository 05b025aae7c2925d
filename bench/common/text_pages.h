// A generated document of Letter pages whose content streams draw in Helvetica (/F1), written
// straight to a file: benchmarks of many pages make their input with it.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "pdf_file_writer.h"

// count pages; content(i) is the content stream of page i (from 0).
inline bool WriteTextPages(const QString& path, int count, const std::function<QByteArray(int)>& content) {
    PdfFileWriter pdf(path);
    if (!pdf.IsOpen())
        return false;
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
    pdf.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i) {
        const QByteArray stream = content(i);
        pdf.Add(10 + 2 * i,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                ">> /Contents " +
                    QByteArray::number(11 + 2 * i) + " 0 R >>");
        pdf.Add(11 + 2 * i,
                "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    return pdf.Finish();
}
