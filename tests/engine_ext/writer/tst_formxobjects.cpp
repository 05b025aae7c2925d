// Form XObjects from an image file and from a page of another file; moving a page.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/pdfbytes.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/writer/formxobjects.h"

namespace {

// Makes form XObjects from a saved PNG and from a page of a small handwritten PDF, then checks
// their dictionaries, content bytes and the resources that came along. The page case goes on to
// draw the form alone on a new page, saves it and lets qpdf and pdftotext judge the file. A
// further case reorders the pages of a document in memory. Small helpers decode a stream, wrap
// bytes as a stream object and print a number array as text. The library is initialised once
// before these cases run.
QByteArray Data(CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

QByteArray Stream(const QByteArray& data) {
    // Length counts the data alone; the newline before endstream is not part of it.
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray MakePdf(const QList<QByteArray>& objects) {
    return PdfFromObjects(objects);
}

QString Matrix(CPDF_Dictionary* dict, const char* key) {
    QStringList parts;
    // A missing array gives an empty string, so a comparison fails with a readable message instead
    // of a crash.
    CPDF_Array* array = dict->GetArrayBy(key);
    for (int i = 0; array && i < array->GetCount(); ++i)
        parts << QString::number(array->GetNumberAt(i));
    return parts.join(' ');
}

}  // namespace

class TestFormXObjects : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void imageForm() {
        QTemporaryDir dir;
        QImage image(101, 51, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath("i.png")));
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_Stream* form =
            CreateFormXObjectFromImage(&doc, CFX_WideString::FromUTF8(dir.filePath("i.png").toUtf8().constData()), 0);
        QVERIFY(form);
        // A number other than zero shows that the form was added to the document and can be
        // referenced.
        QVERIFY(form->GetObjNum());
        CPDF_Dictionary* dict = form->GetDict();
        QCOMPARE(Matrix(dict, "BBox"), QString("0 0 101 51"));
        // Centres the image on the origin by whole halves: 101 / 2 gives 50 and 51 / 2 gives 25.
        // The odd sizes make the rounding visible.
        QCOMPARE(Matrix(dict, "Matrix"), QString("1 0 0 1 -50 -25"));
        QCOMPARE(QByteArray(dict->GetNameBy("Name").c_str()), QByteArray("IMG"));
        // An image fills the unit square, so the matrix has to scale it by its pixel size to cover
        // the BBox.
        QCOMPARE(Data(form), QByteArray("q\n101 0 0 51 0 0 cm\n/Img Do\nQ"));
        CPDF_Stream* img = dict->GetDictBy("Resources")->GetDictBy("XObject")->GetStreamBy("Img");
        QVERIFY(img && img->GetObjNum());
        QCOMPARE(img->GetDict()->GetIntegerBy("Width"), 101);
        QVERIFY(!CreateFormXObjectFromImage(nullptr, CFX_WideString(), 0));
    }

    // A page with two content streams, a box away from 0 0 and inherited resources.
    void pageForm() {
        QTemporaryDir dir;
        const QString source = dir.filePath("src.pdf");
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 6 0 R >> >> >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 210 120] /Contents [4 0 R 5 0 R] >>",
                             Stream("BT /F1 12 Tf 20 60 Td (Hello) Tj ET"), Stream(" 0 0 1 rg 100 30 50 40 re f"),
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
        }
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_Stream* form = CreateFormXObjectFromPage(&doc, CFX_WideString::FromUTF8(source.toUtf8().constData()), 0);
        QVERIFY(form);
        // Both content streams are joined in order. The blank between ET and 0 is the one the
        // second stream starts with; without a separator the two tokens would run together.
        QCOMPARE(Data(form), QByteArray("BT /F1 12 Tf 20 60 Td (Hello) Tj ET 0 0 1 rg 100 30 50 40 re f"));
        CPDF_Dictionary* dict = form->GetDict();
        QCOMPARE(Matrix(dict, "BBox"), QString("10 20 210 120"));
        // Moves the lower left corner of the box, 10 20, to the origin, so that a user of the form
        // need not know where the page box lay.
        QCOMPARE(Matrix(dict, "Matrix"), QString("1 0 0 1 -10 -20"));
        QVERIFY(!dict->KeyExist("Rotate"));
        const QByteArray date = dict->GetDictBy("PieceInfo")->GetDictBy("ADBE_CompoundType")->GetStringBy("LastModified").c_str();
        // Fourteen digits from year to second, then a signed offset with apostrophes after the
        // hours and the minutes.
        QVERIFY2(QRegularExpression("^D:\\d{14}[+-]\\d\\d'\\d\\d'$").match(QString::fromLatin1(date)).hasMatch(), date);
        CPDF_Dictionary* font = dict->GetDictBy("Resources")->GetDictBy("Font")->GetDictBy("F1");
        // The font sits in the resources of the page tree node, not of the page, so the copy must
        // follow inheritance and bring the font object into the new document.
        QVERIFY(font && font->GetObjNum());
        QCOMPARE(QByteArray(font->GetNameBy("BaseFont").c_str()), QByteArray("Helvetica"));

        // Drawn alone on a page of its size, after the source is gone.
        CPDF_Dictionary* page = PDF_CreateNewPage(&doc, 0, 200, 100);
        auto xobjects = std::make_unique<CPDF_Dictionary>();
        xobjects->SetAtReference("P", &doc, form->GetObjNum());
        page->GetDictBy("Resources")->SetAt("XObject", std::move(xobjects));
        const QByteArray content = "/P Do";
        page->SetAtReference("Contents", &doc,
                             doc.AddIndirectObject(std::make_unique<CPDF_Stream>(
                                 reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size()),
                                 std::make_unique<CPDF_Dictionary>())));
        const QString out = dir.filePath("out.pdf");
        {
            // The inner block ends the writer and its sink before the tools open the file.
            CFX_SafeFileWrite sink(out.toStdString());
            CPDF_Creator creator(&doc);
            QVERIFY(creator.Create(&sink, 0));
            QVERIFY(sink.Commit());
        }
        QProcess qpdf;
        qpdf.start("qpdf", {"--check", out});
        // Both tools are required in this case: when a program cannot be started, waitForFinished
        // returns false and the test fails.
        QVERIFY(qpdf.waitForFinished(60000));
        QCOMPARE(qpdf.exitCode(), 0);
        QProcess text;
        text.start("pdftotext", {out, "-"});
        QVERIFY(text.waitForFinished(60000));
        QVERIFY(text.readAllStandardOutput().contains("Hello"));

        // The source has one page, so index 1 lies past its end and gives null.
        QVERIFY(!CreateFormXObjectFromPage(&doc, CFX_WideString::FromUTF8(source.toUtf8().constData()), 1));
        QVERIFY(!CreateFormXObjectFromPage(&doc, CFX_WideString::FromUTF8("/nonexistent/file.pdf"), 0));
        // The code FPDFium uses for a file that cannot be opened, set by the call just before;
        // another call in between could change it.
        QCOMPARE(FPDF_GetLastError(), 2ul);
    }

    void movePage() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        for (int i = 0; i < 3; ++i)
            PDF_CreateNewPage(&doc, i, 100 + i, 100);
        CPDF_Dictionary* first = doc.GetPage(0);
        // Taking page 0 out and putting it at index 2 leaves the widths 101, 102, 100.
        QVERIFY(doc.MovePage(0, 2, first));
        QCOMPARE(doc.GetPage(0)->GetRectBy("MediaBox").right, 101.0f);
        QCOMPARE(doc.GetPage(1)->GetRectBy("MediaBox").right, 102.0f);
        QCOMPARE(doc.GetPage(2)->GetRectBy("MediaBox").right, 100.0f);
        // With three pages, index 3 is out of range; the move is refused and the page count stays
        // as it was.
        QVERIFY(!doc.MovePage(3, 0, first));
        QCOMPARE(doc.GetPageCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFormXObjects)
#include "tst_formxobjects.moc"
