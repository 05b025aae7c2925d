// Pages copied between documents keep their form fields: the widgets stay under their parents,
// the fields join the target's form, a name both documents use is made unique, and the form's
// defaults come along.
#include <QtTest>

#include <functional>

#include "engine/writer/cpdf_pageimport.h"
#include "tests/engine/parser/pdfbuilder.h"
#include "tests/engine/writer/writer_test_util.h"

namespace {

// Two pages: page 1 holds the widget of "A.NOM" (a parent A without a widget) and the radio
// group "R" with one of its two kids, page 2 the other kid. The form asks for new appearances
// and has default resources.
std::string FormFile(const std::string& da) {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 9 0 R] /NeedAppearances true /DA (" + da +
                 ") /DR << /Font << /Helv 8 0 R >> >> /CO [6 0 R] /SigFlags 1 >> >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [6 0 R 10 0 R] >>");
    b.Add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [11 0 R] >>");
    b.Add(5, "<< /T (A) /Kids [6 0 R] >>");
    b.Add(6, "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /T (NOM) /FT /Tx /V (Dupont) /Rect [20 80 200 100] "
             "/P 3 0 R >>");
    b.Add(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Add(9, "<< /T (R) /FT /Btn /Ff 49152 /V /a /Kids [10 0 R 11 0 R] >>");
    b.Add(10, "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [20 20 40 40] /P 3 0 R /AS /a >>");
    b.Add(11, "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [60 20 80 40] /P 4 0 R /AS /Off >>");
    return b.FinishTable();
}

CPDF_Dictionary* Form(CPDF_Document* doc) {
    return doc->GetRoot() ? doc->GetRoot()->GetDictBy("AcroForm") : nullptr;
}

// Every terminal field's full name with the number of its widgets, walking /Fields.
QStringList FieldNames(CPDF_Document* doc) {
    QStringList names;
    CPDF_Dictionary* form = Form(doc);
    CPDF_Array* fields = form ? form->GetArrayBy("Fields") : nullptr;
    std::function<void(CPDF_Dictionary*, const QString&, CPDF_Dictionary*)> walk =
        [&](CPDF_Dictionary* node, const QString& prefix, CPDF_Dictionary* parent) {
            if (parent && node->GetDictBy("Parent") != parent)
                names << "bad parent of " + prefix;
            const QString part = QString::fromStdWString(node->GetUnicodeTextBy("T").c_str());
            const QString name = prefix.isEmpty() ? part : part.isEmpty() ? prefix : prefix + "." + part;
            CPDF_Array* kids = node->GetArrayBy("Kids");
            int widgets = 0;
            for (int i = 0; kids && i < kids->GetCount(); ++i) {
                CPDF_Dictionary* kid = kids->GetDictAt(i);
                if (kid->KeyExist("T"))
                    walk(kid, name, node);
                else if (kid->GetDictBy("Parent") == node)
                    ++widgets;
            }
            if (node->GetStringBy("Subtype") == "Widget")
                ++widgets;
            if (widgets)
                names << QString("%1:%2").arg(name).arg(widgets);
        };
    for (int i = 0; fields && i < fields->GetCount(); ++i)
        walk(fields->GetDictAt(i), QString(), nullptr);
    return names;
}

}  // namespace

class TestWriterFormMerge : public QObject {
    Q_OBJECT
private slots:
    void fieldsFollowTheirPages_data();
    void fieldsFollowTheirPages();
    void defaultsOfTheForm();
};

void TestWriterFormMerge::fieldsFollowTheirPages_data() {
    QTest::addColumn<QList<int>>("first");
    QTest::addColumn<QList<int>>("second");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("both pages") << QList<int>{0, 1} << QList<int>{} << QStringList{"A.NOM:1", "R:2"};
    // Only the kid of the radio group on the page taken comes along.
    QTest::newRow("page 2 only") << QList<int>{1} << QList<int>{} << QStringList{"R:1"};
    // A second import from the same file meets the names of the first: its fields are renamed.
    QTest::newRow("the same file twice") << QList<int>{0, 1} << QList<int>{0}
                                         << QStringList{"A.NOM:1", "R:2", "A_2.NOM:1", "R_2:1"};
}

void TestWriterFormMerge::fieldsFollowTheirPages() {
    QFETCH(QList<int>, first);
    QFETCH(QList<int>, second);
    QFETCH(QStringList, names);
    DocPtr src = LoadBytes(FormFile("/Helv 10 Tf 0 g"));
    QVERIFY(src);
    DocPtr dest = NewDocument();
    QVERIFY(PDF_ImportPages(dest.get(), src.get(), std::vector<int>(first.begin(), first.end()), 0));
    if (!second.isEmpty())
        QVERIFY(PDF_ImportPages(dest.get(), src.get(), std::vector<int>(second.begin(), second.end()),
                                dest->GetPageCount()));
    QCOMPARE(FieldNames(dest.get()), names);
    // Every widget's /P is its page in the target.
    for (int p = 0; p < dest->GetPageCount(); ++p) {
        CPDF_Array* annots = dest->GetPage(p)->GetArrayBy("Annots");
        for (int i = 0; annots && i < annots->GetCount(); ++i)
            QCOMPARE(annots->GetDictAt(i)->GetDictBy("P"), dest->GetPage(p));
    }
    // Read back by our reader and by qpdf.
    const std::string saved = SaveBytes(dest.get(), 0);
    DocPtr again = LoadBytes(saved);
    QVERIFY(again);
    QCOMPARE(FieldNames(again.get()), names);
    if (HaveQpdf()) {
        const QString problems = QpdfCheckBytes(saved);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

// The form's own defaults come with its fields: /NeedAppearances, /SigFlags and /DR into the
// target, /DA taken over by an empty target and written onto the copied fields where the
// target's differs; the calculation order names the copies.
void TestWriterFormMerge::defaultsOfTheForm() {
    DocPtr small = LoadBytes(FormFile("/Helv 10 Tf 0 g"));
    DocPtr large = LoadBytes(FormFile("/Helv 14 Tf 1 0 0 rg"));
    QVERIFY(small && large);
    DocPtr dest = NewDocument();
    QVERIFY(PDF_ImportPages(dest.get(), small.get(), {0}, 0));
    CPDF_Dictionary* form = Form(dest.get());
    QVERIFY(form);
    QVERIFY(form->GetBooleanBy("NeedAppearances"));
    QCOMPARE(form->GetIntegerBy("SigFlags"), 1);
    QCOMPARE(form->GetStringBy("DA"), CFX_ByteString("/Helv 10 Tf 0 g"));
    CPDF_Dictionary* helv = form->GetDictBy("DR")->GetDictBy("Font")->GetDictBy("Helv");
    QVERIFY(helv);
    QCOMPARE(helv->GetStringBy("BaseFont"), CFX_ByteString("Helvetica"));
    CPDF_Array* order = form->GetArrayBy("CO");
    QVERIFY(order && order->GetCount() == 1);
    QCOMPARE(order->GetDictAt(0)->GetUnicodeTextBy("T"), CFX_WideString(L"NOM"));
    QCOMPARE(order->GetDictAt(0)->GetDictBy("Parent")->GetUnicodeTextBy("T"), CFX_WideString(L"A"));

    QVERIFY(PDF_ImportPages(dest.get(), large.get(), {0}, 1));
    QCOMPARE(form->GetStringBy("DA"), CFX_ByteString("/Helv 10 Tf 0 g"));
    CPDF_Array* fields = form->GetArrayBy("Fields");
    QCOMPARE(fields->GetCount(), 4);
    QVERIFY(!fields->GetDictAt(0)->KeyExist("DA"));
    QCOMPARE(fields->GetDictAt(2)->GetUnicodeTextBy("T"), CFX_WideString(L"A_2"));
    QCOMPARE(fields->GetDictAt(2)->GetStringBy("DA"), CFX_ByteString("/Helv 14 Tf 1 0 0 rg"));
    QCOMPARE(form->GetArrayBy("CO")->GetCount(), 2);
}

QTEST_GUILESS_MAIN(TestWriterFormMerge)
#include "tst_writer_formmerge.moc"
