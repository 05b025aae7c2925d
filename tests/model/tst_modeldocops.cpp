// The document's operations that need no view, on the model alone: form data exported and
// imported as FDF and XFDF (a file that cannot be used in full changes nothing), a form field
// listed in the catalog's form, and the pages of another file inserted into the document. Runs
// under a QGuiApplication.
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentformdata.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/pageimport.h"

namespace {

QString Sample(const char* path) {
    return QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/samples/") + QString::fromUtf8(path);
}

const char* const kForm = "010-pdflatex-forms/pdflatex-forms.pdf";
const char* const kFourPages = "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
const char* const kTitled = "011-google-doc-document/google-doc-document.pdf";

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Xfdf(const char* field, const char* value) {
    return QByteArray("<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields><field name=\"") +
           field + "\"><value>" + value + "</value></field></fields></xfdf>";
}

}  // namespace

class TestModelDocOps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
    }

    void formDataRoundTrip() {
        QTemporaryDir dir;
        DocumentModel model;
        QCOMPARE(model.Load(Sample(kForm), QString()), 0);
        // Without a form layer there is no form to read or set.
        QVERIFY(!ExportFormDataOf(model, dir.filePath("none.fdf")));
        QCOMPARE(ImportFormDataInto(model, dir.filePath("none.fdf"), nullptr), FormDataImport::NoForm);
        model.EnginePages();  // the model's own pages bring the form layer

        QVERIFY(Write(dir.filePath("set.xfdf"), Xfdf("Name", "Ada Lovelace")));
        QCOMPARE(ImportFormDataInto(model, dir.filePath("set.xfdf"), nullptr), FormDataImport::Done);
        QVERIFY(ExportFormDataOf(model, dir.filePath("out.fdf")));
        QVERIFY(Read(dir.filePath("out.fdf")).contains("(Ada Lovelace)"));
        QVERIFY(ExportFormDataOf(model, dir.filePath("out.xfdf")));
        QVERIFY(Read(dir.filePath("out.xfdf")).contains("Ada Lovelace"));

        // A field the form lacks: nothing changes, and its name is reported.
        QVERIFY(Write(dir.filePath("unknown.xfdf"), Xfdf("Nope", "x")));
        QStringList unknown;
        QCOMPARE(ImportFormDataInto(model, dir.filePath("unknown.xfdf"), &unknown), FormDataImport::UnknownFields);
        QCOMPARE(unknown, QStringList{"Nope"});
        QVERIFY(Write(dir.filePath("junk.fdf"), "not a form data file"));
        QCOMPARE(ImportFormDataInto(model, dir.filePath("junk.fdf"), nullptr), FormDataImport::Unreadable);
        // What was exported goes back in.
        QCOMPARE(ImportFormDataInto(model, dir.filePath("out.fdf"), nullptr), FormDataImport::Done);
        QVERIFY(ExportFormDataOf(model, dir.filePath("again.fdf")));
        QVERIFY(Read(dir.filePath("again.fdf")).contains("(Ada Lovelace)"));
    }

    void listsAFieldOnce() {
        DocumentModel model;
        QCOMPARE(model.Load(Sample(kTitled), QString()), 0);
        CPDF_Document* document = model.Document();
        QVERIFY(!document->GetRoot()->GetDictBy("AcroForm"));
        auto* field = new CPDF_Dictionary;
        field->SetAtName("FT", "Sig");
        QVERIFY(ListFormField(document, field));
        QVERIFY(field->GetObjNum() != 0);
        QVERIFY(ListFormField(document, field));  // already listed: not twice
        CPDF_Array* fields = document->GetRoot()->GetDictBy("AcroForm")->GetArrayBy("Fields");
        QVERIFY(fields);
        QCOMPARE(int(fields->GetCount()), 1);
        QCOMPARE(fields->GetDictAt(0), field);
    }

    void insertsPagesOfAnotherFile() {
        DocumentModel model;
        QCOMPARE(model.Load(Sample(kTitled), QString()), 0);
        CPDF_Document* document = model.Document();
        const int before = document->GetPageCount();
        CPDF_Dictionary* first = document->GetPage(0);

        QString range;
        ImportedPages missing = ImportPagesOfFile(model, Sample("none/missing.pdf"), QString(), range, 0, 0, false);
        QVERIFY(!missing.source);
        QCOMPARE(missing.error, int(FPDF_ERR_FILE));
        QCOMPARE(document->GetPageCount(), before);

        // The whole file when no count is given, with the range named.
        int marked = 0;
        SetImportMarkPagesHook([&](CPDF_Document* source, CPDF_Document* target) {
            marked += source && target == document;
        });
        ImportedPages all = ImportPagesOfFile(model, Sample(kFourPages), QString(), range, 0, 0, true);
        QVERIFY(all.source);
        QCOMPARE(all.error, 0);
        QCOMPARE(all.added, 4);
        QCOMPARE(range, QString("1-4"));
        QCOMPARE(marked, 1);
        QCOMPARE(document->GetPageCount(), before + 4);
        QCOMPARE(PageIndexOfObjNum(model, int(first->GetObjNum())), 4);
        CloseImportSource(all.source);

        // A range past the source's last page imports nothing and leaves the document alone.
        range = QStringLiteral("9-12");
        ImportedPages past = ImportPagesOfFile(model, Sample(kFourPages), QString(), range, 0, 4, false);
        QVERIFY(!past.source);
        QCOMPARE(past.error, int(FPDF_ERR_PAGE));
        QCOMPARE(document->GetPageCount(), before + 4);
        QCOMPARE(marked, 1);
        SetImportMarkPagesHook(nullptr);
        QCOMPARE(PageIndexOfObjNum(model, 0), -1);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestModelDocOps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modeldocops.moc"
