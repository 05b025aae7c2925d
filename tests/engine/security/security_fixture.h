// Shared by the security tests: a temporary folder holding the plain test file that the tests
// encrypt with qpdf, the table of qpdf encryption settings, and small conversions.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "engine/api/fpdfview.h"
#include "engine/core/fx_string.h"
#include "tests/engine/crypto/qpdf_fixture.h"
#include "tests/support/testfiles.h"

namespace security_fixture {

// The folder of one test program's files. Call WritePlain from initTestCase once HaveQpdf()
// says qpdf runs.
class QpdfFiles : public ScratchFolder {
public:
    bool WritePlain() const { return qpdf_fixture::WriteFile(Plain(), qpdf_fixture::PlainPdf()); }
    // qpdf_fixture::PlainPdf() as a file.
    QString Plain() const { return filePath("plain.pdf"); }
    // A file named after the current data row: <prefix><tag>.pdf.
    QString RowPath(const QString& prefix = QString()) const {
        return filePath(prefix + QString::fromUtf8(QTest::currentDataTag()) + ".pdf");
    }
};

// Columns bits, aes, objectStreams and revision: every cipher qpdf writes, with and without
// object streams, and the revision it gives each.
inline void AddEncryptionRows() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("aes");
    QTest::addColumn<bool>("objectStreams");
    QTest::addColumn<int>("revision");
    for (bool objectStreams : {false, true}) {
        const char* suffix = objectStreams ? "-objstm" : "";
        QTest::addRow("rc4-40%s", suffix) << 40 << false << objectStreams << 2;
        QTest::addRow("rc4-128%s", suffix) << 128 << false << objectStreams << 3;
        QTest::addRow("aes-128%s", suffix) << 128 << true << objectStreams << 4;
        QTest::addRow("aes-256%s", suffix) << 256 << true << objectStreams << 6;
    }
}

// qpdf's option for the objectStreams column.
inline QStringList ObjectStreamsOption(bool objectStreams) {
    return {objectStreams ? "--object-streams=generate" : "--object-streams=disable"};
}

inline QByteArray ToQ(const CFX_ByteString& s) {
    return QByteArray::fromStdString(s.str());
}

struct DocCloser {
    void operator()(fpdf_document_t__* doc) const { FPDF_CloseDocument(doc); }
};
using DocPtr = std::unique_ptr<fpdf_document_t__, DocCloser>;

}  // namespace security_fixture
