// Applying redaction marks through the controller removes what lies under them from the page:
// the marked word is gone from the extracted text and from the uncompressed file, the words
// beside it stay, and one undo brings the page back.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/page/cpdf_page.h"
#include "shapes/pdfshape.h"
#include "tests/pageview/pageobjectfixture.h"

class TestPageRedaction : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

    static QByteArray Uncompressed(const QString& file, const QString& out) {
        RunTool("qpdf", {"--qdf", "--object-streams=disable", file, out});
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        fixture = tmp.filePath("objects.pdf");
        QVERIFY(StartObjectTests(fixture));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void redactedWordIsGone() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        QVERIFY(Uncompressed(fixture, tmp.filePath("before.qdf")).contains("SECRET"));
        const int shapesBefore = page->Model().PageObjects().shapes.size();
        // "SECRET" spans about 67.4..116.1 on the baseline 744; the mark also touches the
        // comment and half the image.
        page->CreateRedaction(CFX_FloatRect(68, 740, 115, 754), false);
        page->CreateRedaction(CFX_FloatRect(420, 280, 460, 360), false);
        QCOMPARE(page->Model().PageObjects().shapes.size(), shapesBefore + 2);
        QVERIFY(v.doc->ApplyRedactions());
        // Two overlays came, the marks and the image went; the text object stays, cut.
        int redactions = 0, images = 0, texts = 0;
        for (PDFShape* shape : page->Model().PageObjects().shapes) {
            redactions += shape->IsRedaction() ? 1 : 0;
            images += shape->IsImage() ? 1 : 0;
            texts += shape->IsText() ? 1 : 0;
        }
        QCOMPARE(redactions, 0);
        QCOMPARE(images, 0);
        QCOMPARE(texts, 1);
        QCOMPARE(page->Model().UndoDepth(), 1 + 1 + 1 + 1);  // the cut, the overlays, the removal, the group

        const QString saved = tmp.filePath("redacted.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString words = RunTool("pdftotext", {saved, "-"}).simplified();
        QVERIFY2(!words.contains("SECRET"), qPrintable(words));
        QVERIFY2(words.contains("Keep") && words.contains("words"), qPrintable(words));
        const QByteArray qdf = Uncompressed(saved, tmp.filePath("after.qdf"));
        QVERIFY(!qdf.isEmpty());
        QVERIFY(!qdf.contains("SECRET"));
        QVERIFY(!qdf.contains("/Redact"));
        // The overlay is black where the word was.
        QImage image;
        QVERIFY(page->RenderToImage(image, 1.0, false, false, false, false, 0));
        QCOMPARE(QColor(image.pixel(90, 792 - 747)), QColor(Qt::black));

        // One undo step brings the word, the marks and the image back.
        page->Model().Undo(true);
        int marks = 0;
        images = 0;
        for (PDFShape* shape : page->Model().PageObjects().shapes) {
            marks += shape->IsRedaction() ? 1 : 0;
            images += shape->IsImage() ? 1 : 0;
        }
        QCOMPARE(marks, 2);
        QCOMPARE(images, 1);
        QCOMPARE(page->Model().PageObjects().shapes.size(), shapesBefore + 2);
        const QString restored = tmp.filePath("restored.pdf");
        QVERIFY(v.doc->SaveFile(restored, nullptr, false));
        QVERIFY(RunTool("pdftotext", {restored, "-"}).contains("Keep SECRET words"));
    }

    void noMarksChangesNothing() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        QVERIFY(!page->ApplyRedaction(nullptr));
        QCOMPARE(page->Model().UndoDepth(), 0);
        QVERIFY(!page->IsModified(false));
    }
};

QTEST_MAIN(TestPageRedaction)
#include "tst_pageredaction.moc"
