// Writes a PDF file object by object as the objects are made, then its cross-reference table:
// benchmarks make large inputs without holding them in memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <algorithm>

class PdfFileWriter {
public:
    explicit PdfFileWriter(const QString& path) : file_(path) {
        if (file_.open(QIODevice::WriteOnly))
            file_.write("%PDF-1.7\n");
    }
    bool IsOpen() const { return file_.isOpen(); }
    // Object num with its body; numbers never added are written free.
    void Add(int num, const QByteArray& body) {
        offsets_.resize(std::max(int(offsets_.size()), num + 1));
        offsets_[num] = file_.pos();
        file_.write(QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n");
    }
    // The table and the trailer, object 1 as the catalog; closes the file.
    bool Finish() {
        const qint64 xref = file_.pos();
        file_.write("xref\n0 " + QByteArray::number(offsets_.size()) + "\n0000000000 65535 f \n");
        for (int n = 1; n < offsets_.size(); ++n)
            file_.write(offsets_[n] ? QByteArray::number(offsets_[n]).rightJustified(10, '0') + " 00000 n \n"
                                    : QByteArray("0000000000 65535 f \n"));
        file_.write("trailer\n<< /Size " + QByteArray::number(offsets_.size()) +
                    " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
        const bool ok = file_.error() == QFileDevice::NoError;
        file_.close();
        return ok;
    }

private:
    QFile file_;
    QVector<qint64> offsets_;
};
