// The document model without a view: loading (and the password question), the document's
// texts and fonts, the save roads (full, incremental, optimized, encrypted, certificate) with
// the pages' side and the progress reaching the model through its interfaces, and the change
// signals. Runs under a QGuiApplication: nothing here needs a widget.
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/pagecopyrecord.h"
#include "model/documentmodel.h"
#include "tests/support/testfiles.h"
#include "tests/support/testfonts.h"

Q_DECLARE_METATYPE(DocumentModel::Changes)

namespace {

QString Sample(const char* path) {
    return QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/samples/") + QString::fromUtf8(path);
}

const char* const kFourPages = "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
const char* const kPassword = "005-libreoffice-writer-password/libreoffice-writer-password.pdf";
const char* const kTitled = "011-google-doc-document/google-doc-document.pdf";

// Answers the password question from a list, recording how it was asked.
class Answers : public DocumentQuestions {
public:
    QStringList passwords;
    QList<bool> asked;  // `again` of each question
    QStringList warnings;
    QString AskPassword(const QString&, bool again) override {
        asked << again;
        return passwords.isEmpty() ? QString() : passwords.takeFirst();
    }
    void Warn(const QString& title, const QString& text) override { warnings << title + ": " + text; }
};

// A view's pages as the save sees them: how many, and which were asked to write their edits.
class Pages : public DocumentPages {
public:
    int count = 0;
    QList<int> prepared;
    int PageCount() const override { return count; }
    void PreparePageForSave(int index, FontSubsetCollection&, bool) override { prepared << index; }
};

// qpdf --check's exit code (0 clean, 3 warnings only); -1 when qpdf is missing.
int QpdfCheck(const QString& path, const QString& password = QString()) {
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        return -1;
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), args << path);
    qpdf.waitForFinished(-1);
    return qpdf.exitCode();
}

}  // namespace

class TestDocumentModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        qRegisterMetaType<DocumentModel::Changes>();
        // The model's tests need no widget application.
        QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
    }

    void loadsAndReadsTheDocument() {
        DocumentModel model;
        QCOMPARE(model.Load(Sample(kTitled), QString()), 0);
        QVERIFY(model.Document());
        QCOMPARE(model.FilePath(), Sample(kTitled));
        QCOMPARE(model.DocType(), 0);
        QVERIFY(model.Security().fullAccess);
        QCOMPARE(model.GetDocInfo().title, QStringLiteral("PDF Example Document"));
        QCOMPARE(model.GetTitle(), model.GetDocInfo().title);
        QVERIFY(model.GetPageMode() >= 0);
        // A font from the font list is added once, found again by its name; added for the
        // program's own text (subset when saved), it is not listed among the document's fonts.
        QList<sys_font_list_t> fonts = LiberationSansFonts();
        model.SetFontList(&fonts);
        const int fontsBefore = model.GetDocumentFonts().size();
        CPDF_Font* font = model.GetFont("Liberation Sans", true);
        QVERIFY(font);
        QCOMPARE(model.GetFont("Liberation Sans", true), font);
        QCOMPARE(model.GetDocumentFonts().size(), fontsBefore);
        // A file that is not there: an error, and no document.
        QVERIFY(model.Load(Sample("none/missing.pdf"), QString()) != 0);
        QVERIFY(!model.Document());
    }

    // The password question: asked until the answer opens the file, or stops at an empty one.
    void asksForThePassword_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QList<bool>>("asked");
        QTest::newRow("given right") << "openpassword" << QStringList() << true << QList<bool>();
        QTest::newRow("asked once") << "" << QStringList{"openpassword"} << true << QList<bool>{false};
        QTest::newRow("given wrong, asked") << "wrong" << QStringList{"openpassword"} << true << QList<bool>{true};
        QTest::newRow("wrong then right") << "" << QStringList{"nope", "openpassword"} << true
                                          << QList<bool>{false, true};
        QTest::newRow("gives up") << "" << QStringList() << false << QList<bool>{false};
    }
    void asksForThePassword() {
        QFETCH(QString, given);
        QFETCH(QStringList, answers);
        QFETCH(bool, opens);
        QFETCH(QList<bool>, asked);
        Answers questions;
        questions.passwords = answers;
        DocumentModel model;
        const int code = model.Load(Sample(kPassword), given, &questions);
        QCOMPARE(code == 0, opens);
        QCOMPARE(model.Document() != nullptr, opens);
        QCOMPARE(questions.asked, asked);
        if (!opens)
            QCOMPARE(code, int(FPDF_ERR_PASSWORD));
        // Without a question asker a missing password is the caller's to ask.
        DocumentModel quiet;
        QCOMPARE(quiet.Load(Sample(kPassword), QString()), int(FPDF_ERR_PASSWORD));
    }

    // Each save road writes a file qpdf accepts that opens again with the same pages and texts;
    // the pages' side is asked for every page, with progress from 16 pages on.
    void savesThroughEachRoad_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("full") << "full";
        QTest::newRow("incremental") << "incremental";
        QTest::newRow("optimized") << "optimized";
        QTest::newRow("password") << "password";
        QTest::newRow("pdfa") << "pdfa";
    }
    void savesThroughEachRoad() {
        QFETCH(QString, road);
        ScratchFolder folder;
        const QString target = folder.Path(QStringLiteral("out.pdf"));
        DocumentModel model;
        Pages pages;
        pages.count = 16;
        model.SetPages(&pages);
        QCOMPARE(model.Load(Sample(kFourPages), QString()), 0);
        const int pageCount = model.Document()->GetPageCount();
        const DocInfo before = model.GetDocInfo();
        QString password;
        if (road == "optimized")
            model.SetPackStreams(true);
        if (road == "pdfa")
            model.SetPdfAMetadata();
        if (road == "password") {
            DocSecurityInfo record = model.Security();
            record.userPassword = password = QStringLiteral("user");
            record.ownerPassword = QStringLiteral("owner");
            record.changed = true;
            model.SetSecurity(record);
        }
        QSignalSpy changes(&model, &DocumentModel::changed);
        QList<int> steps;
        int maximum = 0;
        bool finished = false;
        ProgressCallback progress{[&](int m) { maximum = m; }, [&](int v) { steps << v; }, [&] { finished = true; }};
        QVERIFY2(model.Save(target, progress, road == "incremental"), qPrintable(model.LastSaveError()));
        QCOMPARE(pages.prepared.size(), 16);
        QCOMPARE(maximum, 16);
        QCOMPARE(steps.size(), 16);
        QCOMPARE(steps.last(), 16);
        QVERIFY(finished);
        QCOMPARE(changes.count(), road == "pdfa" ? 1 : 0);  // the new packet
        const int check = QpdfCheck(target, password);
        if (check >= 0)
            QVERIFY2(check == 0 || check == 3, qPrintable(QStringLiteral("qpdf --check: %1").arg(check)));
        if (road == "incremental")
            QVERIFY(ReadFile(target).startsWith(ReadFile(Sample(kFourPages))));
        DocumentModel again;
        QCOMPARE(again.Load(target, password), 0);
        QCOMPARE(again.Document()->GetPageCount(), pageCount);
        QCOMPARE(again.GetDocInfo().title, before.title);
        QCOMPARE(again.Security().fullAccess, road != "password");
    }

    // A certificate that cannot be found: the save says so through the question asker and
    // leaves no file.
    void certificateSaveWarns() {
        ScratchFolder folder;
        const QString target = folder.Path(QStringLiteral("out.pdf"));
        DocumentModel model;
        QCOMPARE(model.Load(Sample(kFourPages), QString()), 0);
        DocSecurityInfo record = model.Security();
        record.handlerKind = 2;
        record.recipientSerials = QStringList{QStringLiteral("0badc0ffee")};
        record.changed = true;
        model.SetSecurity(record);
        Answers questions;
        QVERIFY(!model.Save(target, ProgressCallback(), false, &questions));
        QCOMPARE(questions.warnings.size(), 1);
        QVERIFY(questions.warnings.first().startsWith(QStringLiteral("Save Failed: Certificate not found.")));
        QVERIFY(!QFile::exists(target));
    }

    // The views are told what changed.
    void signalsTheChanges() {
        DocumentModel model;
        QCOMPARE(model.Load(Sample(kFourPages), QString()), 0);
        QSignalSpy changes(&model, &DocumentModel::changed);
        model.SetSecurity(model.Security());
        model.AddMetadata();
        model.RemoveUnusedElements(false);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(changes.at(0).at(0).value<DocumentModel::Changes>(), DocumentModel::Changes(DocumentModel::SecurityChanged));
        QCOMPARE(changes.at(1).at(0).value<DocumentModel::Changes>(), DocumentModel::Changes(DocumentModel::PropertiesChanged));
        QCOMPARE(changes.at(2).at(0).value<DocumentModel::Changes>(), DocumentModel::Changes(DocumentModel::PropertiesChanged));
        model.Close();
        QVERIFY(!model.Document());
        QCOMPARE(changes.count(), 3);
    }
    // Copied from another document, a text object and an annotation are re-homed without a view:
    // the font becomes an object of the pasting document, the annotation its indirect object
    // without the source's page links.
    void rehomesCopiesFromAnotherDocument() {
        DocumentModel source, target;
        QCOMPARE(source.Load(Sample(kFourPages), QString()), 0);
        QCOMPARE(target.Load(Sample(kTitled), QString()), 0);
        CPDF_Page page(source.Document(), source.Document()->GetPage(0));
        CPDF_ParseOptions options;
        page.ParseContent(&options);
        CPDF_PageObject* text = nullptr;
        for (int i = 0; i < page.CountObjects() && !text; ++i)
            if (page.GetObjectAt(i)->GetType() == CPDF_PageObject::TEXT)
                text = page.GetObjectAt(i);
        QVERIFY(text && text->m_TextState.GetFont());
        QVector<PageCopyRecord> records(2);
        records[0].object = std::shared_ptr<CPDF_PageObject>(text->Clone().release());
        records[0].sourceDocument = source.Document();
        auto annotation = std::make_shared<CPDF_Dictionary>();
        annotation->SetAtName("Subtype", "Square");
        annotation->SetAtRect("Rect", CFX_FloatRect(10, 10, 50, 50));
        annotation->SetAtReference("P", source.Document(), page.GetPageDict()->GetObjNum());
        records[1].annotation = annotation;
        records[1].sourceDocument = source.Document();

        target.ImportCopiedObjects(records);
        QVERIFY(records[0].pastedObject);
        CPDF_Font* font = records[0].pastedObject->m_TextState.GetFont();
        QVERIFY(font && font->GetDocument() == target.Document());
        QCOMPARE(target.Document()->GetIndirectObject(font->GetFontDict()->GetObjNum()), font->GetFontDict());
        CPDF_Dictionary* pasted = records[1].pastedAnnotation;
        QVERIFY(pasted);
        QCOMPARE(target.Document()->GetIndirectObject(pasted->GetObjNum()), pasted);
        QVERIFY(!pasted->KeyExist("P"));
        QCOMPARE(pasted->GetStringBy("T"), CFX_ByteString("name"));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestDocumentModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentmodel.moc"
