// Form and comment data files through the controller: FDF and XFDF written and read back, and
// files that cannot be used (damaged, empty, or naming fields the document lacks) leave the
// document as it was.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "model/formdatafiles.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cfdf_document.h"
#include "pageopsfixtures.h"
#include "productpage.h"

namespace {

// One page with two text fields, "Name" (value "Ann") and "Age".
bool WriteFormPdf(const QString& path) {
    FixturePage page;
    page.text = "Form";
    page.extra = "/Annots [1000 0 R 1001 0 R]";
    // Each dictionary is field and widget in one, which is why the same two object numbers stand
    // in the page's /Annots and in the form's /Fields. They follow the order of the list: 1000 is
    // "Name", 1001 is "Age".
    return WriteFixturePdf(
        path, {page}, "/AcroForm << /Fields [1000 0 R 1001 0 R] /DA (/Helv 10 Tf 0 g) >>",
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ann) /Rect [100 600 300 630] /P 10 0 R /F 4 >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Age) /Rect [100 550 300 580] /P 10 0 R /F 4 >>"});
}

// A file that cannot be opened reads as empty, so a missing export shows up as a failed content
// check in the caller.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file first. A partial write counts as a failure.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The fields are inserted as they are, so callers escape them themselves, as with "&amp;". An
// empty argument still gives well-formed XFDF, which the "no fields" row relies on.
QByteArray Xfdf(const QByteArray& fields) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>" + fields +
           "</fields></xfdf>\n";
}

}  // namespace

// The tests share one folder and one form.pdf, written in initTestCase and loaded afresh into a
// new view by each test that needs it. Imports change the document in memory, and exports go to
// other file names, so the form on disk keeps "Ann" for the next test.
class FormDataFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString form;

    // filePath joins the names without asking whether the file exists, so the tests can also name
    // missing files and folders.
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }

private slots:
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        form = Path("form.pdf");
        QVERIFY(WriteFormPdf(form));
    }

    // The suffix of the path picks the format: ".fdf" must give the FDF header and ".xfdf" the XML
    // with the stored value.
    void exportBothFormats() {
        ControllerView view;
        QCOMPARE(view.doc->LoadPDF(form, ""), 0);
        QVERIFY(view.doc->ExportFormData(Path("out.fdf")));
        QVERIFY(Read(Path("out.fdf")).startsWith("%FDF-"));
        QVERIFY(view.doc->ExportFormData(Path("out.xfdf")));
        const QByteArray xfdf = Read(Path("out.xfdf"));
        QVERIFY2(xfdf.contains("<field name=\"Name\"><value>Ann</value></field>"), xfdf.constData());
        // A folder that does not exist cannot take the file: the export says so.
        QVERIFY(!view.doc->ExportFormData(Path("missing/out.fdf")));
        QVERIFY(!view.doc->ExportCommentsData(Path("missing/out.fdf")));
        // The form holds widgets but no comments, and the export still succeeds.
        QVERIFY(view.doc->ExportCommentsData(Path("comments.fdf")));
    }

    void importRoundTrip_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xfdf") << "xfdf";
        QTest::newRow("fdf") << "fdf";
    }
    void importRoundTrip() {
        QFETCH(QString, suffix);
        // The values of a filled copy go into a fresh copy of the document.
        const QString data = Path("round.") + suffix;
        {
            // The source view ends with this block, before the target opens the same form, so the
            // values can reach the target through the data file alone.
            ControllerView source;
            QCOMPARE(source.doc->LoadPDF(form, ""), 0);
            // "&amp;" stands for a plain "&" in the field's value, so the round trip also covers a
            // character that XML has to escape. "Age" starts without a value and must gain one.
            QVERIFY(Write(Path("fill.xfdf"),
                          Xfdf("<field name=\"Name\"><value>Zed &amp; Co</value></field>"
                               "<field name=\"Age\"><value>42</value></field>")));
            QCOMPARE(source.doc->ImportFormData(Path("fill.xfdf")), QPDFDocument::DataImport::Done);
            QVERIFY(source.doc->IsModifiedFlag());
            QVERIFY(source.doc->ExportFormData(data));
        }
        ControllerView target;
        QCOMPARE(target.doc->LoadPDF(form, ""), 0);
        // The target starts from the untouched form, where "Name" is "Ann".
        QCOMPARE(target.doc->ImportFormData(data), QPDFDocument::DataImport::Done);
        QVERIFY(target.doc->ExportFormData(Path("check.xfdf")));
        const QByteArray check = Read(Path("check.xfdf"));
        // The check is made on an XFDF export in both rows. In the "fdf" row the "&" has therefore
        // passed through FDF and been escaped again on the way out.
        QVERIFY2(check.contains("<value>Zed &amp; Co</value>") && check.contains("<value>42</value>"),
                 check.constData());
    }

    // The result is stored as int, which needs no metatype declaration for the enum.
    void unusableFilesChangeNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("unknown");
        using R = QPDFDocument::DataImport;
        // The header is right, but no object follows it.
        QTest::newRow("garbage fdf") << "bad.fdf" << QByteArray("%FDF-1.2\nnot really\n") << int(R::Unreadable)
                                     << QStringList();
        QTest::newRow("garbage xfdf") << "bad.xfdf" << QByteArray("<xfdf><fields><field") << int(R::Unreadable)
                                      << QStringList();
        // Well-formed XML with another root element is unreadable as form data. XFDF without any
        // field, in the next row, counts as Empty instead.
        QTest::newRow("other xml") << "other.xfdf" << QByteArray("<html/>") << int(R::Unreadable) << QStringList();
        QTest::newRow("no fields") << "empty.xfdf" << Xfdf("") << int(R::Empty) << QStringList();
        // "Name" exists and "Nobody" does not. One unknown field stops the whole import: "Name"
        // must not become "Eve", and just the unknown name is reported.
        QTest::newRow("unknown field")
            << "unknown.xfdf"
            << Xfdf("<field name=\"Name\"><value>Eve</value></field><field name=\"Nobody\"><value>x</value></field>")
            << int(R::UnknownFields) << QStringList{"Nobody"};
        // Nested names are joined with a dot. That "Name" exists does not help, since it has no
        // child "Part".
        QTest::newRow("unknown nested")
            << "nested.xfdf" << Xfdf("<field name=\"Name\"><field name=\"Part\"><value>x</value></field></field>")
            << int(R::UnknownFields) << QStringList{"Name.Part"};
    }
    void unusableFilesChangeNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QStringList, unknown);
        QVERIFY(Write(dir.filePath(name), bytes));
        ControllerView view;
        QCOMPARE(view.doc->LoadPDF(form, ""), 0);
        QStringList names;
        // The second argument receives the unknown names; for the other results it has to stay
        // empty.
        QCOMPARE(int(view.doc->ImportFormData(dir.filePath(name), &names)), result);
        QCOMPARE(names, unknown);
        // The flag alone would not reveal a value that was changed without being marked, so the
        // stored value is exported and checked as well.
        QVERIFY(!view.doc->IsModifiedFlag());
        QVERIFY(view.doc->ExportFormData(Path("after.xfdf")));
        QVERIFY(Read(Path("after.xfdf")).contains("<field name=\"Name\"><value>Ann</value></field>"));
    }

    void commentsFromUnusableFiles() {
        ControllerView view;
        QCOMPARE(view.doc->LoadPDF(form, ""), 0);
        QCOMPARE(view.doc->ImportAnnotationsFromFDF(Path("nothing-here.fdf")), QPDFDocument::DataImport::Unreadable);
        QVERIFY(Write(Path("text.fdf"), "plain text"));
        QCOMPARE(view.doc->ImportAnnotationsFromFDF(Path("text.fdf")), QPDFDocument::DataImport::Unreadable);
        // A comment for a page the document does not have.
        QVERIFY(Write(Path("far.fdf"),
                      "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [2 0 R] >> >>\nendobj\n2 0 obj\n<< /Type /Annot "
                      "/Subtype /Text /Rect [0 0 20 20] /Page 7 /Contents (far) >>\nendobj\ntrailer\n<< /Root 1 0 R "
                      ">>\n%%EOF\n"));
        // The form has one page and the comment asks for /Page 7. The file can be read but leaves
        // nothing to add, hence Empty and not Unreadable.
        QCOMPARE(view.doc->ImportAnnotationsFromFDF(Path("far.fdf")), QPDFDocument::DataImport::Empty);
        QVERIFY(!view.doc->IsModifiedFlag());
    }

    void xfdfSuffix() {
        // The suffix is matched without regard to case.
        QVERIFY(IsXfdfPath("a/b.XFDF"));
        QVERIFY(!IsXfdfPath("a/b.fdf"));
        QVERIFY(!ReadXfdfFormData(Path("nothing.xfdf")));
    }
};

QTEST_MAIN(FormDataFilesTest)
#include "tst_formdatafiles.moc"
