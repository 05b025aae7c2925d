// Copying object trees between documents, form-field surgery and the small matrix helper.
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/forms/cfdf_document.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/docutil/docutil.h"

namespace {

// The returned pointer owns the document. The tests keep it in a local variable declared before
// the raw dictionary pointers, which are valid no longer than the document.
std::unique_ptr<CPDF_Document> NewDocument() {
    auto doc = std::make_unique<CPDF_Document>();
    doc->CreateNewDoc();
    return doc;
}

CPDF_Dictionary* AddDict(CPDF_Document* doc, const char* type = nullptr) {
    auto dict = std::make_unique<CPDF_Dictionary>();
    if (type)
        dict->SetAtName("Type", type);
    // The raw pointer is taken before the move, which leaves dict empty. From then on the document
    // owns the dictionary.
    CPDF_Dictionary* raw = dict.get();
    doc->AddIndirectObject(std::move(dict));
    return raw;
}

}  // namespace

class TestDocUtil : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the other tests, so the engine's global state is set up
    // before the first document is made.
    void initTestCase() { FPDF_InitLibrary(); }

    // The six numbers are a PDF matrix [a b c d e f]. One turn gives [0 1 -1 0 0 0], which sends
    // the point (1, 0) to (0, 1), a quarter turn counterclockwise. Counts outside 0 to 3 are not
    // reduced modulo 4: -1 gives the identity and not the matrix for 3.
    void rotationMatrixArray_data() {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QList<int>>("matrix");
        QTest::newRow("0") << 0 << QList<int>{1, 0, 0, 1, 0, 0};
        QTest::newRow("1") << 1 << QList<int>{0, 1, -1, 0, 0, 0};
        QTest::newRow("2") << 2 << QList<int>{-1, 0, 0, -1, 0, 0};
        QTest::newRow("3") << 3 << QList<int>{0, -1, 1, 0, 0, 0};
        QTest::newRow("4 is identity") << 4 << QList<int>{1, 0, 0, 1, 0, 0};
        QTest::newRow("-1 is identity") << -1 << QList<int>{1, 0, 0, 1, 0, 0};
    }
    void rotationMatrixArray() {
        QFETCH(int, turns);
        QFETCH(QList<int>, matrix);
        std::unique_ptr<CPDF_Array> array = CreateRotationMatrixArray(turns);
        QCOMPARE(array->GetCount(), 6);
        QList<int> got;
        for (int i = 0; i < 6; ++i)
            got << array->GetIntegerAt(i);
        QCOMPARE(got, matrix);
    }

    // The widget (object 11 of the parent's kids [10 11]) becomes a field of its own.
    void detachWidget() {
        auto doc = NewDocument();
        CPDF_Dictionary* parent = AddDict(doc.get());
        // FT, V, Ff and MK are set on the parent alone. Once the widget has left it, there is
        // nothing to inherit them from, so the call has to copy them down.
        parent->SetAtName("FT", "Tx");
        parent->SetAtString("V", CFX_WideString(L"inherited"));
        parent->SetAtInteger("Ff", 4096);
        auto mk = std::make_unique<CPDF_Dictionary>();
        mk->SetAtInteger("R", 90);
        parent->SetAt("MK", std::move(mk));
        CPDF_Dictionary* sibling = AddDict(doc.get());
        CPDF_Dictionary* widget = AddDict(doc.get());
        auto kids = std::make_unique<CPDF_Array>();
        kids->AddReference(doc.get(), sibling->GetObjNum());
        kids->AddReference(doc.get(), widget->GetObjNum());
        parent->SetAt("Kids", std::move(kids));
        // The links run both ways: Kids leads down and Parent leads up. Detaching has to undo both
        // for the widget and leave the sibling's pair intact.
        widget->SetAtReference("Parent", doc.get(), parent->GetObjNum());
        sibling->SetAtReference("Parent", doc.get(), parent->GetObjNum());

        DetachWidgetFromParent(widget);
        QVERIFY(!widget->KeyExist("Parent"));
        QCOMPARE(parent->GetArrayBy("Kids")->GetCount(), 1);
        QCOMPARE(parent->GetArrayBy("Kids")->GetDictAt(0), sibling);
        QCOMPARE(widget->GetNameBy("FT"), CFX_ByteString("Tx"));
        QCOMPARE(QString::fromStdWString(widget->GetUnicodeTextBy("V").str()), QString("inherited"));
        QCOMPARE(widget->GetIntegerBy("Ff"), 4096);
        QCOMPARE(widget->GetDictBy("MK")->GetIntegerBy("R"), 90);
        // MK is a direct dictionary, so the widget needs a clone. Sharing the parent's object
        // would give it two owners, and an edit on one side would show on the other.
        QVERIFY(widget->GetDictBy("MK") != parent->GetDictBy("MK"));

        // Without a parent nothing changes.
        const int count = widget->GetCount();
        DetachWidgetFromParent(widget);
        QCOMPARE(widget->GetCount(), count);
    }

    void removeField() {
        auto doc = NewDocument();
        QVERIFY(!RemoveAcroFormField(doc.get(), 5));  // no AcroForm
        CPDF_Dictionary* field = AddDict(doc.get());
        auto fields = std::make_unique<CPDF_Array>();
        fields->AddReference(doc.get(), field->GetObjNum());
        auto form = std::make_unique<CPDF_Dictionary>();
        form->SetAt("Fields", std::move(fields));
        doc->GetRoot()->SetAt("AcroForm", std::move(form));
        // Fields holds a single entry, so a number 100 higher matches nothing and the result is
        // false.
        QVERIFY(!RemoveAcroFormField(doc.get(), field->GetObjNum() + 100));
        QVERIFY(RemoveAcroFormField(doc.get(), field->GetObjNum()));
        // Taking out the last field leaves an empty Fields array in the form. The second call with
        // the same number then returns false, as there is nothing left to remove.
        QCOMPARE(doc->GetRoot()->GetDictBy("AcroForm")->GetArrayBy("Fields")->GetCount(), 0);
        QVERIFY(!RemoveAcroFormField(doc.get(), field->GetObjNum()));
    }

    // An annotation's tree moves into another holder: its page stays behind, an object reached
    // twice is copied once, a cycle ends, OC keeps its reference and a page is not walked.
    void importObjectTree() {
        auto source = NewDocument();
        CPDF_Dictionary* page = AddDict(source.get(), "Page");
        CPDF_Dictionary* shared = AddDict(source.get());
        shared->SetAtString("Name", "shared");
        shared->SetAtReference("Back", source.get(), shared->GetObjNum());  // a cycle
        CPDF_Dictionary* layer = AddDict(source.get(), "OCG");

        // The annotation belongs to this test and not to a document. ImportObjectTree changes it
        // in place and puts just the objects it refers to into the target.
        auto annot = std::make_unique<CPDF_Dictionary>();
        annot->SetAtName("Subtype", "Text");
        annot->SetAtReference("P", source.get(), page->GetObjNum());
        // Parent is a plain integer here. It must be dropped as well, so the removal goes by key
        // and not by the kind of value.
        annot->SetAtInteger("Parent", 3);
        annot->SetAtReference("First", source.get(), shared->GetObjNum());
        annot->SetAtReference("OC", source.get(), layer->GetObjNum());
        auto list = std::make_unique<CPDF_Array>();
        // This is the second way to the shared object, after First. Both references must end up
        // with the same number in the target.
        list->AddReference(source.get(), shared->GetObjNum());
        auto inner = std::make_unique<CPDF_Dictionary>();
        inner->SetAtReference("Page", source.get(), page->GetObjNum());
        inner->SetAtString("Kept", "yes");
        list->Add(std::move(inner));
        annot->SetAt("List", std::move(list));

        std::unique_ptr<CFDF_Document> target = CFDF_Document::CreateNewDoc();
        // Taken before the import, so that the check on the last object number can tell how many
        // objects were added.
        const FX_DWORD before = target->GetLastObjNum();
        ImportObjectTree(annot.get(), target.get());
        QVERIFY(!annot->KeyExist("P"));
        QVERIFY(!annot->KeyExist("Parent"));
        // GetElement returns the entry itself without following it. That is needed to look at the
        // reference's holder and number instead of the object behind it.
        CPDF_Reference* first = annot->GetElement("First")->AsReference();
        QCOMPARE(first->GetRefHolder(), static_cast<CPDF_IndirectObjectHolder*>(target.get()));
        CPDF_Array* copiedList = annot->GetArrayBy("List");
        QCOMPARE(copiedList->GetElement(0)->AsReference()->GetRefObjNum(), first->GetRefObjNum());
        CPDF_Dictionary* copy = target->GetIndirectObject(first->GetRefObjNum())->AsDictionary();
        QCOMPARE(copy->GetStringBy("Name"), CFX_ByteString("shared"));
        // The copy's Back must name the copy itself. This works when the new number is recorded
        // before the entries of the object are walked; otherwise the cycle would never end.
        QCOMPARE(copy->GetElement("Back")->AsReference()->GetRefObjNum(), first->GetRefObjNum());
        // The direct dictionary in the list became an object of the target, without its Page.
        CPDF_Reference* innerRef = copiedList->GetElement(1)->AsReference();
        QVERIFY(innerRef);
        CPDF_Dictionary* innerCopy = target->GetIndirectObject(innerRef->GetRefObjNum())->AsDictionary();
        QVERIFY(!innerCopy->KeyExist("Page"));
        QCOMPARE(innerCopy->GetStringBy("Kept"), CFX_ByteString("yes"));
        // The layer was not copied, so this reference still belongs to the source document, which
        // therefore has to stay alive as long as the annotation is used.
        QCOMPARE(annot->GetElement("OC")->AsReference()->GetRefHolder(),
                 static_cast<CPDF_IndirectObjectHolder*>(source.get()));
        QCOMPARE(target->GetLastObjNum(), before + 2);  // the shared object and the inner dictionary

        // A page dictionary itself is left as it is.
        page->SetAtReference("Parent", source.get(), shared->GetObjNum());
        // In the annotation the Parent key was removed. That it survives here shows that the walk
        // turns back at a page before touching its entries.
        ImportObjectTree(page, target.get());
        QVERIFY(page->KeyExist("Parent"));
    }

    void importDictionaryEntries() {
        auto source = NewDocument();
        auto target = NewDocument();
        CPDF_Dictionary* from = AddDict(source.get());
        CPDF_Dictionary* referenced = AddDict(source.get());
        referenced->SetAtString("T", "value");
        // The two source dictionaries refer to each other, so the copy has to cope with a cycle
        // that leads back to its starting point.
        referenced->SetAtReference("Self", source.get(), from->GetObjNum());
        from->SetAtReference("Ref", source.get(), referenced->GetObjNum());
        from->SetAtInteger("N", 7);
        CPDF_Dictionary* to = AddDict(target.get());
        to->SetAtInteger("N", 1);
        to->SetAtInteger("Other", 2);
        // Entries are merged into the target: N exists on both sides and changes from 1 to 7,
        // Other exists just in the target and stays 2, and Ref is new.
        ImportDictionaryEntries(from, to, target.get());
        QCOMPARE(to->GetIntegerBy("N"), 7);
        QCOMPARE(to->GetIntegerBy("Other"), 2);
        CPDF_Reference* ref = to->GetElement("Ref")->AsReference();
        QCOMPARE(ref->GetRefHolder(), static_cast<CPDF_IndirectObjectHolder*>(target.get()));
        CPDF_Dictionary* copied = target->GetIndirectObject(ref->GetRefObjNum())->AsDictionary();
        QCOMPARE(copied->GetStringBy("T"), CFX_ByteString("value"));
        // The source's own number maps to the target dictionary.
        QCOMPARE(copied->GetElement("Self")->AsReference()->GetRefObjNum(), to->GetObjNum());
        // A null source or target makes the call return without doing anything; the test passes if
        // neither call crashes.
        ImportDictionaryEntries(nullptr, to, target.get());
        ImportDictionaryEntries(from, nullptr, target.get());
    }

    void exportAnnotsToFdf() {
        QTemporaryDir dir;
        auto doc = NewDocument();
        CPDF_Dictionary* page = AddDict(doc.get(), "Page");
        CPDF_Dictionary* popup = AddDict(doc.get());
        std::vector<std::unique_ptr<CPDF_Dictionary>> annots;
        auto a = std::make_unique<CPDF_Dictionary>();
        a->SetAtName("Subtype", "Text");
        // This integer supplies the page index: the written annotation has 2 under both Page and
        // Parent.
        a->SetAtInteger("Parent", 2);
        a->SetAtReference("P", doc.get(), page->GetObjNum());
        a->SetAtReference("Popup", doc.get(), popup->GetObjNum());
        annots.push_back(std::move(a));
        // An empty path gives false, and so does the path in a folder that doesn't exist further
        // down. The export doesn't create missing folders.
        QVERIFY(!ExportAnnotsToFdf("a.pdf", QString(), {}));
        const QString path = dir.filePath("c.fdf");
        // The vector is moved in, so the export owns the annotations and may change them. The
        // accented file name checks that text outside ASCII survives the trip through the file.
        QVERIFY(ExportAnnotsToFdf(QString::fromUtf8("d\xc3\xa9j\xc3\xa0.pdf"), path, std::move(annots)));
        // The result is parsed from disk again, so the checks cover what was really written and
        // not the state in memory.
        std::unique_ptr<CFDF_Document> fdf = CFDF_Document::ParseFile(CFX_WideString(path.toStdWString()));
        QVERIFY(fdf);
        QCOMPARE(QString::fromStdWString(fdf->GetFilePath().str()), QString::fromUtf8("d\xc3\xa9j\xc3\xa0.pdf"));
        QCOMPARE(fdf->GetAnnots()->GetCount(), 1);
        CPDF_Dictionary* written = fdf->GetAnnots()->GetDictAt(0);
        QCOMPARE(written->GetIntegerBy("Page"), 2);
        QCOMPARE(written->GetIntegerBy("Parent"), 2);
        QVERIFY(!written->KeyExist("P"));
        // Neither P nor Popup may remain: both refer to objects of the original document, which
        // the FDF file does not contain.
        QVERIFY(!written->KeyExist("Popup"));
        QVERIFY(!ExportAnnotsToFdf("a.pdf", dir.filePath("missing/folder/c.fdf"), {}));
    }

    void referencedObjects() {
        auto doc = NewDocument();
        CPDF_Dictionary* reached = AddDict(doc.get());
        CPDF_Dictionary* orphan = AddDict(doc.get());
        // This entry in the root is what makes the object reachable. The orphan is in the document
        // too but has nothing pointing at it, so it must be left out of the set.
        doc->GetRoot()->SetAtReference("Extra", doc.get(), reached->GetObjNum());
        const std::unordered_set<FX_DWORD> set = CollectReferencedObjNums(doc.get());
        QVERIFY(set.count(reached->GetObjNum()));
        QVERIFY(!set.count(orphan->GetObjNum()));
        // The root belongs to the set as well, so a caller that deletes whatever is outside it
        // keeps the root.
        QVERIFY(set.count(doc->GetRootObjNum()));
    }
};

// Nothing here needs fonts or windows, so the tests run with a core application and without a
// display.
QTEST_GUILESS_MAIN(TestDocUtil)
#include "tst_docutil.moc"
