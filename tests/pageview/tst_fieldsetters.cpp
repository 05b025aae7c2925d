// The setters of the selected form fields and comments run on the page's model: the page view
// repaints and tells its panels (not for the quiet setters), the document model's observers
// hear of it, the page's form or comment flag is set, no undo step is recorded, and the saved
// file holds the change as the engine reads it.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "model/pagemodel.h"
#include "pageobjectfixture.h"
#include "pageview/docpage.h"
#include "shapes/annotshape.h"

namespace {

using Setter = std::function<void(PageModel&)>;

// A text field "Name", a check box "Agree", a push button "Go" and a note, on one page.
bool WriteFieldsPdf(const QString& path) {
    FixturePage page;
    page.text = "Fields";
    page.extra = "/Annots [1000 0 R 1001 0 R 1002 0 R 1003 0 R]";
    return WriteFixturePdf(
        path, {page}, "/AcroForm << /Fields [1000 0 R 1001 0 R 1002 0 R] >>",
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [50 600 200 620] /F 4 /P 10 0 R >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /Rect [250 550 270 570] /F 4 /P 10 0 R "
         "/MK << /CA (4) >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Go) /Rect [400 500 500 530] /F 4 /P 10 0 R "
         ">>",
         "<< /Type /Annot /Subtype /Text /Rect [300 600 320 620] /Contents (Note) /T (Reviewer) /F 4 >>"});
}

// A value as text: strings as their text, numbers as numbers, arrays as their items joined by
// spaces.
QString Describe(CPDF_Object* object) {
    if (!object)
        return QStringLiteral("(none)");
    object = object->GetDirect();
    if (CPDF_Array* array = object->AsArray()) {
        QStringList items;
        for (int i = 0; i < array->GetCount(); ++i)
            items << Describe(array->GetElementValue(i));
        return items.join(' ');
    }
    if (object->IsNumber())
        return QString::number(object->GetNumber());
    return object->GetUnicodeText().ToQString();
}

// The value at a path of keys ("MK/BC") of the annotation of the saved file's first page whose
// rectangle has that left edge.
QString SavedValue(const QString& path, float left, const QString& keys) {
    FPDF_DOCUMENT file = FPDF_LoadDocument(path.toLocal8Bit().constData(), nullptr);
    if (!file)
        return QStringLiteral("(no file)");
    QString out = QStringLiteral("(no annotation)");
    CPDF_Array* annots = CPDFDocumentFromFPDFDocument(file)->GetPage(0)->GetArrayBy("Annots");
    for (int i = 0; annots && i < annots->GetCount(); ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!annot || annot->GetRectBy("Rect").left != left)
            continue;
        CPDF_Object* value = annot;
        for (const QString& key : keys.split('/')) {
            CPDF_Dictionary* dict = value ? value->GetDict() : nullptr;
            value = dict ? dict->GetElementValue(key.toLatin1().constData()) : nullptr;
        }
        out = Describe(value);
    }
    FPDF_CloseDocument(file);
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(Setter)

class TestFieldSetters : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString fixture;

private slots:
    void initTestCase() {
        fixture = tmp.filePath("fields.pdf");
        QVERIFY(StartObjectTests(tmp.filePath("objects.pdf")));
        QVERIFY(WriteFieldsPdf(fixture));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void settersReachTheSavedFile_data() {
        QTest::addColumn<float>("left");  // the annotation set, by its rectangle's left edge
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("comment");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("value");
        QTest::newRow("field name") << 50.f << Setter([](PageModel& m) { m.ChangeFieldName("Renamed"); })
                                    << false << false << "T"
                                    << "Renamed";
        QTest::newRow("alternate name")
            << 50.f << Setter([](PageModel& m) { m.ChangeFieldAlternateName("Your name"); }) << false << false
            << "TU"
            << "Your name";
        QTest::newRow("text value") << 50.f << Setter([](PageModel& m) { m.ChangeTextValue("typed", false); })
                                    << true << false << "V"
                                    << "typed";
        QTest::newRow("border colour")
            << 50.f << Setter([](PageModel& m) { m.ChangeFieldColorBorder(Qt::red); }) << false << false
            << "MK/BC"
            << "1 0 0";
        QTest::newRow("required") << 50.f << Setter([](PageModel& m) { m.SetFieldFlags(2, 0); }) << false
                                  << false << "Ff"
                                  << "2";
        QTest::newRow("button label") << 400.f << Setter([](PageModel& m) { m.ChangeButtonLabel("Press"); })
                                      << false << false << "MK/CA"
                                      << "Press";
        QTest::newRow("comment texts")
            << 300.f << Setter([](PageModel& m) { m.SetCommentTexts("Subject", "Author", "Changed"); })
            << true << true << "Contents"
            << "Changed";
        QTest::newRow("comment author")
            << 300.f << Setter([](PageModel& m) { m.SetCommentTexts("Subject", "Author", "Changed"); })
            << true << true << "T"
            << "Author";
    }
    void settersReachTheSavedFile() {
        QFETCH(float, left);
        QFETCH(Setter, setter);
        QFETCH(bool, quiet);
        QFETCH(bool, comment);
        QFETCH(QString, keys);
        QFETCH(QString, value);
        ObjectView v;
        DocPage* page = v.Open(fixture, comment ? EditAllObjects : EditForms);
        QVERIFY(page);
        int index = -1;
        for (int i = 0; i < page->Model().PageObjects().shapes.size() && index < 0; ++i) {
            PDFShape* shape = page->Model().PageObjects().shapes[i];
            CPDF_Dictionary* dict =
                shape->IsAnnotation() ? static_cast<AnnotShape*>(shape)->GetAnnotDict() : nullptr;
            if (dict && dict->GetRectBy("Rect").left == left)
                index = i;
        }
        QVERIFY(index >= 0);
        // The page's setters change the selection only: nothing selected, nothing changes.
        PageModel& model = page->Model();
        QSignalSpy viewTold(page, &PageWidget::changeShapes);
        QList<DocumentModel::Changes> heard;
        connect(v.doc->Model(), &DocumentModel::changed, this,
                [&heard](DocumentModel::Changes what, const QList<int>& pages) {
                    if (pages == QList<int>{0})
                        heard << what;
                });
        setter(model);
        QVERIFY(heard.isEmpty());
        QVERIFY(!page->IsModified(false));

        page->SetActiveShape(index, false);
        viewTold.clear();
        const int undoBefore = page->Model().UndoDepth();
        const bool canUndo = v.doc->CanUndo();
        setter(model);
        QCOMPARE(viewTold.count(), quiet ? 0 : 1);
        QCOMPARE(heard.size(), 1);
        QVERIFY(heard[0] & DocumentModel::AnnotationsChanged);
        QCOMPARE(bool(heard[0] & DocumentModel::FormValuesChanged), !comment);
        QVERIFY(page->IsModified(false));
        QVERIFY(comment ? model.PageObjects().commentsChanged : model.PageObjects().formsChanged);
        QVERIFY(model.ChangeFlags() &
                (quiet ? PageModel::AnnotationsChangedQuietly : PageModel::AnnotationsChanged));
        // As before they moved to the model, the setters record no undo step.
        QCOMPARE(page->Model().UndoDepth(), undoBefore);
        QCOMPARE(v.doc->CanUndo(), canUndo);

        const QString saved =
            tmp.filePath(QStringLiteral("set-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        QCOMPARE(SavedValue(saved, left, keys), value);
    }
};

QTEST_MAIN(TestFieldSetters)
#include "tst_fieldsetters.moc"
