// Page-tree edits, the flat rebuild and page import on small in-memory documents.
#include <QtTest>

#include "engine/core/fx_coordinates.h"
#include "engine/writer/cpdf_objectwriter.h"
#include "engine/writer/cpdf_pageimport.h"
#include "engine/writer/cpdf_pagetree.h"
#include "tests/engine/writer/writer_test_util.h"

namespace {

// Gives an object's exact written form, so tests can compare number format and blanks too, as in
// "[ 0 0 100 200]".
QByteArray Serialize(const CPDF_Object* obj) {
    std::string out;
    PDF_SerializeObject(out, obj);
    return QByteArray::fromStdString(out);
}

// Pages carry /Tag so that tests can tell them apart.
CPDF_Dictionary* AddTaggedPage(CPDF_Document* doc, int index, int tag) {
    // Page creation can return null. The tag is then skipped and the null passed on, so that the
    // caller's QVERIFY reports it.
    CPDF_Dictionary* page = PDF_CreateNewPage(doc, index, 100, 200);
    if (page)
        page->SetAtInteger("Tag", tag);
    return page;
}

// Reads the page list the document holds at the moment, without touching the tree. An edit has to
// update both, so tests call this first and TreeTags() second: a change made in just one of them
// shows up as a difference.
QList<int> Tags(CPDF_Document* doc) {
    QList<int> tags;
    for (int i = 0; i < doc->GetPageCount(); ++i)
        tags << doc->GetPage(i)->GetIntegerBy("Tag");
    return tags;
}

// Page order as the tree gives it after a fresh read.
QList<int> TreeTags(CPDF_Document* doc) {
    // This replaces the current page list, so a check of the list as the edit left it has to come
    // before this call.
    doc->ReloadPages();
    return Tags(doc);
}

// root { Kids [ A { Kids [p1 p2], Resources, Rotate 90 }, p3 ] }, MediaBox on the root.
DocPtr NestedDocument() {
    // The tree is put together by hand, not with PDF_CreateNewPage(), so that its nesting and
    // counts are known exactly.
    DocPtr doc = NewDocument();
    CPDF_Dictionary* root = doc->GetRoot()->GetDictBy("Pages");
    root->SetAtRect("MediaBox", CFX_FloatRect(0, 0, 300, 400));
    auto nodeOwned = std::make_unique<CPDF_Dictionary>();
    nodeOwned->SetAtName("Type", "Pages");
    // The array must exist before the loop below, which appends pages to it through
    // GetArrayBy("Kids").
    nodeOwned->SetAt("Kids", std::make_unique<CPDF_Array>());
    // Set ahead of time to the two pages the loop will add.
    nodeOwned->SetAtInteger("Count", 2);
    nodeOwned->SetAtInteger("Rotate", 90);
    auto res = std::make_unique<CPDF_Dictionary>();
    res->SetAtName("Marker", "FromA");
    nodeOwned->SetAt("Resources", std::move(res));
    nodeOwned->SetAtReference("Parent", doc.get(), root->GetObjNum());
    FX_DWORD nodeNum = doc->AddIndirectObject(std::move(nodeOwned));
    // The owning pointer has been moved into the document, so the node is fetched again as a plain
    // pointer that the document owns.
    CPDF_Dictionary* node = doc->GetIndirectObject(nodeNum)->AsDictionary();
    // Added before the loop so that the subtree comes ahead of page 3 in the root's /Kids.
    root->GetArrayBy("Kids")->AddReference(doc.get(), nodeNum);
    for (int tag = 1; tag <= 3; ++tag) {
        auto page = std::make_unique<CPDF_Dictionary>();
        page->SetAtName("Type", "Page");
        page->SetAtInteger("Tag", tag);
        // Tags 1 and 2 go under the inner node, tag 3 directly under the root.
        CPDF_Dictionary* parent = tag < 3 ? node : root;
        page->SetAtReference("Parent", doc.get(), parent->GetObjNum());
        FX_DWORD num = doc->AddIndirectObject(std::move(page));
        parent->GetArrayBy("Kids")->AddReference(doc.get(), num);
    }
    // /Count is the number of pages below a node, not of its kids: the root has two kids but three
    // pages.
    root->SetAtInteger("Count", 3);
    // The tree was changed behind the document's back, so its page list has to be read anew before
    // a test uses it.
    doc->ReloadPages();
    return doc;
}

}  // namespace

// Each test builds its own documents, so no state passes from one slot to another.
class TestWriterPageTree : public QObject {
    Q_OBJECT
private slots:
    void newPages();
    void nestedInsertAndDeleteKeepCounts();
    void damagedCountsFallBackToFlatTree();
    void movePage_data();
    void movePage();
    void rebuildFlatCopiesInheritedAttributes();
    void pageRanges_data();
    void pageRanges();
    void importPages();
};

void TestWriterPageTree::newPages() {
    DocPtr doc = NewDocument();
    QVERIFY(AddTaggedPage(doc.get(), 0, 1));
    QVERIFY(AddTaggedPage(doc.get(), 1, 2));
    QVERIFY(AddTaggedPage(doc.get(), 0, 3));
    QVERIFY(AddTaggedPage(doc.get(), 99, 4));  // past the end: appended
    // The order grows as 1, then 1 2, then 3 1 2; index 99 lies past the end and puts tag 4 last.
    QCOMPARE(Tags(doc.get()), QList<int>({3, 1, 2, 4}));
    QCOMPARE(TreeTags(doc.get()), QList<int>({3, 1, 2, 4}));

    CPDF_Dictionary* page = doc->GetPage(0);
    QCOMPARE(Serialize(page->GetElement("MediaBox")), QByteArray("[ 0 0 100 200]"));
    // The default of -1 tells a missing /Rotate from a stored 0.
    QCOMPARE(page->GetIntegerBy("Rotate", -1), 0);
    // An empty dictionary is expected here, not a missing entry: without one the page would
    // inherit resources from its parents.
    QVERIFY(page->GetDictBy("Resources") && page->GetDictBy("Resources")->IsEmpty());
    QVERIFY(!page->KeyExist("CropBox"));

    // A crop box equal to the page adds nothing, since /CropBox defaults to /MediaBox, and so it
    // must be left out.
    CFX_FloatRect same(0, 0, 100, 200);
    CPDF_Dictionary* noCrop = PDF_CreateNewPage(doc.get(), 0, 100, 200, &same);
    QVERIFY(noCrop && !noCrop->KeyExist("CropBox"));
    CFX_FloatRect crop(10, 20, 90, 180);
    CPDF_Dictionary* cropped = PDF_CreateNewPage(doc.get(), 0, 100, 200, &crop);
    QVERIFY(cropped);
    QCOMPARE(Serialize(cropped->GetElement("CropBox")), QByteArray("[ 10 20 90 180]"));

    if (HaveQpdf()) {
        int pages = 0;
        const QString problems = QpdfCheckBytes(SaveBytes(doc.get(), 0), &pages);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        // Four tagged pages and the two made for the crop box checks.
        QCOMPARE(pages, 6);
    }
}

void TestWriterPageTree::nestedInsertAndDeleteKeepCounts() {
    DocPtr doc = NestedDocument();
    QCOMPARE(Tags(doc.get()), QList<int>({1, 2, 3}));
    CPDF_Dictionary* root = doc->GetRoot()->GetDictBy("Pages");
    // Held across the edits below to check that they change the tree in place. Had the tree been
    // flattened, this node would no longer take part in it.
    CPDF_Dictionary* node = root->GetArrayBy("Kids")->GetDictAt(0);

    // Index 1 lies between two pages of the inner node, so the new page belongs there and both
    // ancestors must count it: 2 becomes 3 and 3 becomes 4.
    CPDF_Dictionary* page = AddTaggedPage(doc.get(), 1, 9);
    QVERIFY(page);
    QCOMPARE(page->GetDictBy("Parent"), node);  // went into the subtree, not flattened
    QCOMPARE(node->GetIntegerBy("Count"), 3);
    QCOMPARE(root->GetIntegerBy("Count"), 4);
    QCOMPARE(Tags(doc.get()), QList<int>({1, 9, 2, 3}));
    QCOMPARE(TreeTags(doc.get()), QList<int>({1, 9, 2, 3}));

    QVERIFY(PDF_DeletePage(doc.get(), 0));
    // The first deletion leaves 9 2 3, so index 2 is now tag 3, directly under the root. Only the
    // root's count drops this time: it goes from 4 to 3 to 2 overall, while the inner node goes
    // from 3 to 2 once.
    QVERIFY(PDF_DeletePage(doc.get(), 2));
    QVERIFY(!PDF_DeletePage(doc.get(), 2));  // out of range
    QCOMPARE(node->GetIntegerBy("Count"), 2);
    QCOMPARE(root->GetIntegerBy("Count"), 2);
    QCOMPARE(Tags(doc.get()), QList<int>({9, 2}));
    QCOMPARE(TreeTags(doc.get()), QList<int>({9, 2}));
}

void TestWriterPageTree::damagedCountsFallBackToFlatTree() {
    DocPtr doc = NestedDocument();
    CPDF_Dictionary* root = doc->GetRoot()->GetDictBy("Pages");
    // The node really has two pages. Trusting the 7 would place index 2 inside this subtree,
    // although it is the position just after it.
    root->GetArrayBy("Kids")->GetDictAt(0)->SetAtInteger("Count", 7);  // lies about its pages
    root->SetAtInteger("Count", 12);
    QVERIFY(AddTaggedPage(doc.get(), 2, 9));
    QCOMPARE(Tags(doc.get()), QList<int>({1, 2, 9, 3}));
    QCOMPARE(TreeTags(doc.get()), QList<int>({1, 2, 9, 3}));
    // The count is worked out afresh from the pages, three and the new one. Adding one to the
    // false 12 would give 13.
    QCOMPARE(root->GetIntegerBy("Count"), 4);
    // Pages that lost their subtree keep what they inherited from it.
    QCOMPARE(doc->GetPage(0)->GetIntegerBy("Rotate"), 90);
}

// The target index is the page's position after the move: taking tag 1 out leaves 2 3, and putting
// it back at 2 gives 2 3 1. A target past the end means last, and a move in place counts as a
// success. A bad source index fails and leaves the order alone.
void TestWriterPageTree::movePage_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("first to last") << 0 << 2 << true << QList<int>({2, 3, 1});
    QTest::newRow("last to first") << 2 << 0 << true << QList<int>({3, 1, 2});
    QTest::newRow("in place") << 1 << 1 << true << QList<int>({1, 2, 3});
    QTest::newRow("beyond the end") << 0 << 9 << true << QList<int>({2, 3, 1});
    QTest::newRow("from out of range") << 3 << 0 << false << QList<int>({1, 2, 3});
    QTest::newRow("negative from") << -1 << 0 << false << QList<int>({1, 2, 3});
}

void TestWriterPageTree::movePage() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, moved);
    QFETCH(QList<int>, order);
    // Each row runs on a flat and on a nested tree, as moving a page out of a subtree also has to
    // deal with counts and inherited values.
    for (bool nested : {false, true}) {
        DocPtr doc = nested ? NestedDocument() : NewDocument();
        if (!nested) {
            for (int tag = 1; tag <= 3; ++tag)
                AddTaggedPage(doc.get(), tag - 1, tag);
        }
        // For a source index out of range the first page's dictionary is passed, so the refusal
        // has to come from the index and not from a null page.
        CPDF_Dictionary* pageDict = from >= 0 && from < 3 ? doc->GetPage(from) : doc->GetPage(0);
        QCOMPARE(PDF_MovePage(doc.get(), from, to, pageDict), moved);
        QCOMPARE(Tags(doc.get()), order);
        QCOMPARE(TreeTags(doc.get()), order);
        if (nested && moved) {
            // A page leaving subtree A keeps A's Rotate and Resources.
            for (int i = 0; i < 3; ++i) {
                CPDF_Dictionary* page = doc->GetPage(i);
                // Tag 3 never was under the inner node and has no /Rotate to find. For the others
                // the lookup covers both cases: the value copied onto the page, or still
                // inherited.
                if (page->GetIntegerBy("Tag") != 3)
                    QCOMPARE(CPDF_Document::GetInheritedAttribute(page, "Rotate")->GetInteger(), 90);
            }
        }
    }
}

void TestWriterPageTree::rebuildFlatCopiesInheritedAttributes() {
    DocPtr doc = NestedDocument();
    CPDF_Dictionary* oldRoot = doc->GetRoot()->GetDictBy("Pages");
    RebuildFlatPageTree(doc.get());
    CPDF_Dictionary* root = doc->GetRoot()->GetDictBy("Pages");
    // The root dictionary is reused, so pointers and references to it stay good.
    QCOMPARE(root, oldRoot);
    // A number other than 0 means the root is an indirect object, which each page's /Parent needs
    // to refer to it.
    QVERIFY(root->GetObjNum() != 0);
    QCOMPARE(root->GetIntegerBy("Count"), 3);
    CPDF_Array* kids = root->GetArrayBy("Kids");
    QCOMPARE(kids->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CPDF_Dictionary* page = kids->GetDictAt(i);
        // The page objects themselves are hung under the root, not copies of them.
        QCOMPARE(page, doc->GetPage(i));
        QCOMPARE(page->GetDictBy("Parent"), root);
        QVERIFY(page->KeyExist("MediaBox"));
        // The height of 400 comes from the root's /MediaBox, so each page now carries its own
        // copy.
        QCOMPARE(page->GetRectBy("MediaBox").top, 400.0f);
    }
    QCOMPARE(kids->GetDictAt(0)->GetIntegerBy("Rotate"), 90);
    QCOMPARE(kids->GetDictAt(0)->GetDictBy("Resources")->GetNameBy("Marker"), CFX_ByteString("FromA"));
    // Page 3 was outside the subtree, so the rotation of 90 must not spread to it.
    QVERIFY(!kids->GetDictAt(2)->KeyExist("Rotate"));
    QCOMPARE(TreeTags(doc.get()), QList<int>({1, 2, 3}));

    // A catalog without /Pages gets a new indirect root.
    DocPtr bare = NewDocument();
    // The page is added while the tree is whole. After /Pages is removed, the document's page list
    // is what the rebuild has to work from.
    AddTaggedPage(bare.get(), 0, 1);
    bare->GetRoot()->RemoveAt("Pages");
    RebuildFlatPageTree(bare.get());
    // GetElement() is used because it shows the entry as stored; GetDictBy() would follow a
    // reference and hide the difference.
    QVERIFY(bare->GetRoot()->GetElement("Pages")->IsReference());
    QCOMPARE(TreeTags(bare.get()), QList<int>({1}));
}

// Ranges count from 1 and the results from 0, so "2" gives index 1 and "1,3-4" gives 0, 2, 3. The
// order and repeats of the input are kept. An empty text is a valid empty list, yet an empty part
// beside a comma is an error.
void TestWriterPageTree::pageRanges_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("single") << QByteArray("2") << true << QList<int>({1});
    QTest::newRow("list and span") << QByteArray("1,3-4") << true << QList<int>({0, 2, 3});
    QTest::newRow("repeats, any order") << QByteArray("4,2,4") << true << QList<int>({3, 1, 3});
    QTest::newRow("blanks ignored") << QByteArray(" 1 - 2 , 4 ") << true << QList<int>({0, 1, 3});
    QTest::newRow("equal ends") << QByteArray("3-3") << true << QList<int>({2});
    QTest::newRow("empty") << QByteArray("") << true << QList<int>();
    QTest::newRow("blank only") << QByteArray("   ") << true << QList<int>();
    QTest::newRow("page zero") << QByteArray("0") << false << QList<int>();
    QTest::newRow("descending") << QByteArray("3-1") << false << QList<int>();
    // One bad part rejects the whole text, even though page 1 exists among the four.
    QTest::newRow("beyond count") << QByteArray("1,5") << false << QList<int>();
    QTest::newRow("open end") << QByteArray("1-") << false << QList<int>();
    QTest::newRow("letter") << QByteArray("1a") << false << QList<int>();
    QTest::newRow("semicolon") << QByteArray("1;2") << false << QList<int>();
    QTest::newRow("empty part") << QByteArray("1,,2") << false << QList<int>();
    QTest::newRow("trailing comma") << QByteArray("1,") << false << QList<int>();
    QTest::newRow("sign") << QByteArray("-1") << false << QList<int>();
    // This exceeds even an unsigned 64-bit integer; it must be refused and not wrap round to some
    // small page number.
    QTest::newRow("huge number") << QByteArray("99999999999999999999") << false << QList<int>();
}

void TestWriterPageTree::pageRanges() {
    QFETCH(QByteArray, range);
    QFETCH(bool, valid);
    QFETCH(QList<int>, pages);
    std::vector<int> out;
    QCOMPARE(PDF_ParsePageRange(range.constData(), 4, &out), valid);
    // After a failure the contents of the output list are left open, so callers should not use
    // them.
    if (valid)
        QCOMPARE(QList<int>(out.begin(), out.end()), pages);
}

void TestWriterPageTree::importPages() {
    // Source: the nested tree, pages 1 and 2 sharing one font through inherited Resources.
    DocPtr src = NestedDocument();
    auto font = std::make_unique<CPDF_Dictionary>();
    font->SetAtName("Type", "Font");
    FX_DWORD fontNum = src->AddIndirectObject(std::move(font));
    CPDF_Dictionary* nodeRes = src->GetPage(0)->GetDictBy("Parent")->GetDictBy("Resources");
    auto fonts = std::make_unique<CPDF_Dictionary>();
    fonts->SetAtReference("F1", src.get(), fontNum);
    // The font is put on the inner node's resources, so pages 1 and 2 reach the same object by
    // inheritance alone.
    nodeRes->SetAt("Font", std::move(fonts));
    // An ordinary entry on the source page, looked for again on the copy.
    src->GetPage(0)->SetAtInteger("PageObjNum", 77);

    DocPtr dest = NewDocument();
    AddTaggedPage(dest.get(), 0, 100);
    AddTaggedPage(dest.get(), 1, 200);
    // The baseline for telling objects made by the import from those already in the target.
    const FX_DWORD before = dest->GetLastObjNum();
    std::vector<int> pages{0, 1, 0};
    QVERIFY(PDF_ImportPages(dest.get(), src.get(), pages, 1));
    QCOMPARE(Tags(dest.get()), QList<int>({100, 1, 2, 1, 200}));
    QCOMPARE(TreeTags(dest.get()), QList<int>({100, 1, 2, 1, 200}));
    // A repeated page is a page object of its own each time.
    QVERIFY(dest->GetPage(1) != dest->GetPage(3));
    // Inherited values resolved onto the copies; the shared font copied once.
    CPDF_Dictionary* first = dest->GetPage(1);
    QCOMPARE(first->GetIntegerBy("Rotate"), 90);
    QCOMPARE(first->GetRectBy("MediaBox").top, 400.0f);
    QCOMPARE(first->GetIntegerBy("PageObjNum"), 77);
    CPDF_Dictionary* f1 = first->GetDictBy("Resources")->GetDictBy("Font")->GetDictBy("F1");
    QVERIFY(f1);
    // A number above the baseline shows that the font is a new object of the target and not the
    // source's number carried over.
    QVERIFY(f1->GetObjNum() > before);
    QCOMPARE(dest->GetPage(2)->GetDictBy("Resources")->GetDictBy("Font")->GetDictBy("F1"), f1);
    QCOMPARE(dest->GetPage(3)->GetDictBy("Resources")->GetDictBy("Font")->GetDictBy("F1"), f1);
    // Three pages, one font; nothing of the source's page-tree nodes (Parent is not followed).
    QCOMPARE(dest->GetLastObjNum(), before + 4);
    QCOMPARE(dest->GetInfo()->GetUnicodeTextBy("Producer"), CFX_WideString(L"Pardeel"));
    // The imported pages become direct kids of the target's root, so the source's nesting is not
    // reproduced.
    QCOMPARE(dest->GetRoot()->GetDictBy("Pages")->GetArrayBy("Kids")->GetCount(), 5);

    // A bad index list changes nothing.
    std::vector<int> bad{0, 7};
    // Index 0 is good and 7 is not. A partial import would leave six pages, so the list has to be
    // accepted or refused as a whole.
    QVERIFY(!PDF_ImportPages(dest.get(), src.get(), bad, 0));
    QCOMPARE(dest->GetPageCount(), 5);

    if (HaveQpdf()) {
        int count = 0;
        // Saved with object streams, whereas newPages() has qpdf check the plain layout.
        const QString problems = QpdfCheckBytes(SaveBytes(dest.get(), FPDFCREATE_OBJECTSTREAM), &count);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(count, 5);
    }
}

QTEST_GUILESS_MAIN(TestWriterPageTree)
#include "tst_writer_pagetree.moc"
