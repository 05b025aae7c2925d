// Fixtures shared by the controller tests: small PDFs written here, a plain scroll area and
// running the outside judges.
#pragma once

#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include "document/documentservices.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"

struct FixturePage {
    QSizeF size{612, 792};
    QString text;  // drawn at the top left in Helvetica 12
    int rotate = 0;
    QByteArray extra;  // added to the page dictionary (for instance "/Annots [1000 0 R]")
};

// Writes a PDF with one page per entry; `catalogExtra` is added to the catalog dictionary and
// `extraObjects` are appended as objects 1000, 1001, ... (their text without "obj").
inline bool WriteFixturePdf(const QString& path, const QVector<FixturePage>& pages,
                            const QByteArray& catalogExtra = QByteArray(),
                            const QList<QByteArray>& extraObjects = {}) {
    QByteArray out = "%PDF-1.7\n";
    QVector<QPair<int, int>> offsets;  // object number, offset
    auto add = [&](int num, const QByteArray& body) {
        offsets.append({num, out.size()});
        out += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int n = pages.size();
    QByteArray kids;
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    add(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        const FixturePage& p = pages[i];
        QByteArray content = "BT /F1 12 Tf 36 " + QByteArray::number(p.size.height() - 48) + " Td (" +
                             p.text.toLatin1() + ") Tj ET";
        add(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(p.size.width()) + " " +
                            QByteArray::number(p.size.height()) + "] /Rotate " + QByteArray::number(p.rotate) +
                            " /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(11 + 2 * i) +
                            " 0 R" + (p.extra.isEmpty() ? QByteArray() : " " + p.extra) + " >>");
        add(11 + 2 * i, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                            "\nendstream");
    }
    for (int i = 0; i < extraObjects.size(); ++i)
        add(1000 + i, extraObjects[i]);
    int maxNum = 0;
    for (auto& o : offsets)
        maxNum = std::max(maxNum, o.first);
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(maxNum + 1) + "\n0000000000 65535 f \n";
    for (int num = 1; num <= maxNum; ++num) {
        int offset = -1;
        for (auto& o : offsets)
            if (o.first == num)
                offset = o.second;
        out += offset < 0 ? QByteArray("0000000000 65535 f \n")
                          : QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(maxNum + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// Outline objects for WriteFixturePdf's extra objects: 1000 the root, then one top-level item per
// listed 0-based page, titled prefix and the page number, going to that page.
inline QList<QByteArray> FixtureOutline(const QString& prefix, const QList<int>& pages) {
    QList<QByteArray> objects;
    const int n = pages.size();
    objects << "<< /Type /Outlines /First 1001 0 R /Last " + QByteArray::number(1000 + n) + " 0 R /Count " +
                   QByteArray::number(n) + " >>";
    for (int i = 0; i < n; ++i) {
        QByteArray item = "<< /Title (" + prefix.toLatin1() + QByteArray::number(pages[i] + 1) +
                          ") /Parent 1000 0 R /Dest [" + QByteArray::number(10 + 2 * pages[i]) + " 0 R /XYZ 0 792 0]";
        if (i > 0)
            item += " /Prev " + QByteArray::number(1000 + i) + " 0 R";
        if (i + 1 < n)
            item += " /Next " + QByteArray::number(1002 + i) + " 0 R";
        objects << item + " >>";
    }
    return objects;
}

inline QVector<FixturePage> NumberedPages(int count, QSizeF size = QSizeF(612, 792)) {
    QVector<FixturePage> pages;
    for (int i = 0; i < count; ++i)
        pages.append({size, QString("Page %1 alpha").arg(i + 1)});
    return pages;
}

// The corpus folder; PARDEEL_CORPUS_DIR in the environment overrides the configured one.
inline QString CorpusDir() {
    return qEnvironmentVariable("PARDEEL_CORPUS_DIR", QString::fromUtf8(PARDEEL_CORPUS_DIR));
}

// Runs a tool and gives what it printed, standard error after standard output (load failures and
// other errors are reported there).
inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class TestScrollArea : public QScrollArea, public DocumentScrollArea {
public:
    TestScrollArea() { setWidgetResizable(false); }
    QScrollArea* ScrollWidget() override { return this; }
    void BlockWheelEvent() override { ++blocked; }
    int GetVerticalScrollValue() override { return verticalScrollBar()->value(); }
    bool IsZoomKeyHeld() override { return zoomKey; }
    void SyncScrollBars() override { ++syncs; }
    int blocked = 0;
    int syncs = 0;
    bool zoomKey = false;
};

// A controller at 72 dpi shown in the scroll area, which owns it.
inline QPDFDocument* NewControllerIn(TestScrollArea* area) {
    auto* doc = new QPDFDocument(nullptr, false, false, 72);
    doc->SetScrollArea(area);
    area->setWidget(doc);
    return doc;
}

