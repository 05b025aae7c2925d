// Action chains copied into a list, edited and written back.
#include <QtTest>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/actions/pdfactionlist.h"

namespace {

// Each test builds its own Doc, so object numbers and deletions in one test can't affect another.
// The page is created at index 0 with a box of 612 by 792, and the destination tests rely on both.
struct Doc {
    CPDF_Document doc;
    CPDF_Dictionary* page = nullptr;
    Doc() {
        doc.CreateNewDoc();
        page = PDF_CreateNewPage(&doc, 0, 612, 792);
    }
    CPDF_Dictionary* Action(const char* s, const char* key = nullptr, const char* value = nullptr) {
        auto* d = new CPDF_Dictionary;
        // The document must take the dictionary before the tests ask for its number: GetObjNum is
        // what they put into references and pass to PDFActionList.
        doc.AddIndirectObject(d);
        d->SetAtName("S", s);
        if (key)
            d->SetAtString(key, value);
        return d;
    }
};

QByteArray S(CPDF_Dictionary* d, const char* key) {
    // The length is passed explicitly, so a zero byte inside the string doesn't cut the result
    // short.
    const CFX_ByteString s = d->GetStringBy(key);
    return QByteArray(s.c_str(), s.GetLength());
}

// The "S" names along a saved chain.
QList<QByteArray> Chain(CPDF_Document* doc, int first) {
    QList<QByteArray> names;
    CPDF_Object* o = doc->GetIndirectObject(FX_DWORD(first));
    // The limit of 20 names stops the walk if a saved chain loops back on itself. A Next that is
    // no dictionary also ends it, so a branching array would show up as a chain that is too short.
    for (CPDF_Dictionary* d = o ? o->AsDictionary() : nullptr; d && names.size() < 20; d = d->GetDictBy("Next"))
        names << S(d, "S") + (d->KeyExist("URI") ? ":" + S(d, "URI") : QByteArray());
    return names;
}

// References come out as a bare R, which keeps the expected texts free of object numbers. A null
// array gives an empty text, and an element that is neither reference, name nor null is printed as
// a number, so 1.5 stays "1.5" and 700 stays "700".
QByteArray Serialise(CPDF_Array* a) {
    QByteArray out;
    for (int i = 0; a && i < a->GetCount(); ++i) {
        CPDF_Object* e = a->GetElement(i);
        if (e->IsReference())
            out += "R ";
        else if (e->IsName())
            out += "/" + QByteArray(e->GetString().c_str()) + " ";
        else if (e->IsNull())
            out += "null ";
        else
            out += QByteArray::number(e->GetNumber()) + " ";
    }
    return out.trimmed();
}

}  // namespace

class TestPDFActionList : public QObject {
    Q_OBJECT

private slots:
    // The source is a tree: a leads to the array [b c], and b leads on to d. The list takes an
    // action, then what follows from it, then its next sibling, which gives a, b, d, c and puts d
    // at index 2. Save writes these four as one straight chain, which is why Chain can read them
    // back through plain Next dictionaries.
    void chainInPreOrder() {
        Doc d;
        CPDF_Dictionary* a = d.Action("URI", "URI", "a");
        CPDF_Dictionary* b = d.Action("URI", "URI", "b");
        CPDF_Dictionary* c = d.Action("URI", "URI", "c");
        CPDF_Dictionary* dd = d.Action("URI", "URI", "d");
        auto next = std::make_unique<CPDF_Array>();
        next->AddReference(&d.doc, b->GetObjNum());
        next->AddReference(&d.doc, c->GetObjNum());
        a->SetAt("Next", std::move(next));
        b->SetAtReference("Next", &d.doc, dd->GetObjNum());
        // The number is kept in a variable because Save deletes the source action, after which a
        // can no longer be asked for it.
        const FX_DWORD source = a->GetObjNum();
        PDFActionList list(int(source), nullptr, nullptr, &d.doc);
        QCOMPARE(list.Count(), 4);
        QCOMPARE(list.GetURI(2), QStringLiteral("d"));
        const int first = list.Save();
        QVERIFY(first > 0);
        QCOMPARE(Chain(&d.doc, first), (QList<QByteArray>{"URI:a", "URI:b", "URI:d", "URI:c"}));
        QVERIFY(!d.doc.GetIndirectObject(source));
    }

    // a and b point at each other. Count must be 2: following b back to a has to stop at the
    // action already visited instead of copying it again.
    void cycleEnds() {
        Doc d;
        CPDF_Dictionary* a = d.Action("URI", "URI", "a");
        CPDF_Dictionary* b = d.Action("Named", "N", "NextPage");
        a->SetAtReference("Next", &d.doc, b->GetObjNum());
        b->SetAtReference("Next", &d.doc, a->GetObjNum());
        PDFActionList list(int(a->GetObjNum()), nullptr, nullptr, &d.doc);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.GetNamedAction(1), QStringLiteral("NextPage"));
    }

    // The GoToR action is not copied, yet its Next is still followed, so the URI action behind it
    // lands at index 0. The type code for URI is 6, and the saved chain starts directly with it.
    void uncopiedTypesDropOut() {
        Doc d;
        CPDF_Dictionary* r = d.Action("GoToR");
        CPDF_Dictionary* u = d.Action("URI", "URI", "x");
        r->SetAtReference("Next", &d.doc, u->GetObjNum());
        PDFActionList list(int(r->GetObjNum()), nullptr, nullptr, &d.doc);
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.GetActionType(0), 6);
        QCOMPARE(Chain(&d.doc, list.Save()), (QList<QByteArray>{"URI:x"}));
    }

    // The old chain goes when only the edited entry pointed at it; an action that another trigger
    // also uses stays.
    void sharedActionsSurviveSave() {
        Doc d;
        CPDF_Dictionary* first = d.Action("URI", "URI", "a");
        CPDF_Dictionary* shared = d.Action("URI", "URI", "b");
        first->SetAtReference("Next", &d.doc, shared->GetObjNum());
        const FX_DWORD firstNum = first->GetObjNum();
        const FX_DWORD sharedNum = shared->GetObjNum();
        // After this setup the first action has one reference, from O. The shared one has two,
        // from C and from the Next of the first action.
        auto aa = std::make_unique<CPDF_Dictionary>();
        aa->SetAtReference("O", &d.doc, firstNum);
        aa->SetAtReference("C", &d.doc, sharedNum);
        d.page->SetAt("AA", std::move(aa));
        PDFActionList list(int(firstNum), nullptr, nullptr, &d.doc);
        list.SetURI("c", 0);
        // O still points at the old first action while Save runs. That single reference counts as
        // the entry being edited and doesn't keep the action alive, whereas C keeps the shared
        // one.
        list.Save();
        QVERIFY(!d.doc.GetIndirectObject(firstNum));
        QVERIFY(d.doc.GetIndirectObject(sharedNum));
        // Also used by the close trigger and by a second link: the first action stays too.
        CPDF_Dictionary* again = d.Action("URI", "URI", "d");
        // O is pointed at a live action again, since its former target has just been deleted. With
        // Extra this makes two references to the new action, one more than the edited entry
        // accounts for, so Save must leave it in place.
        d.page->GetDictBy("AA")->SetAtReference("O", &d.doc, again->GetObjNum());
        d.page->SetAtReference("Extra", &d.doc, again->GetObjNum());
        PDFActionList second(int(again->GetObjNum()), nullptr, nullptr, &d.doc);
        second.SetURI("e", 0);
        second.Save();
        QVERIFY(d.doc.GetIndirectObject(again->GetObjNum()));
    }

    // The action names its target "chapter", which is looked up in the Dests dictionary of the
    // document root. The saved action carries the array found there instead of the name, with its
    // numbers unchanged, including the zoom of 0.
    void namedDestinationBecomesExplicit() {
        Doc d;
        auto dest = std::make_unique<CPDF_Array>();
        dest->AddReference(&d.doc, d.page->GetObjNum());
        dest->AddName("XYZ");
        dest->AddNumber(10);
        dest->AddNumber(700);
        dest->AddNumber(0);
        auto dests = std::make_unique<CPDF_Dictionary>();
        dests->SetAt("chapter", std::move(dest));
        d.doc.GetRoot()->SetAt("Dests", std::move(dests));
        CPDF_Dictionary* go = d.Action("GoTo");
        go->SetAtName("D", "chapter");
        PDFActionList list(int(go->GetObjNum()), nullptr, nullptr, &d.doc);
        // Page numbers count from 1 here: the page created at index 0 is reported as 1.
        QCOMPARE(list.GetDestPageNumber(0), 1);
        const int first = list.Save();
        CPDF_Dictionary* saved = d.doc.GetIndirectObject(FX_DWORD(first))->AsDictionary();
        QCOMPARE(Serialise(saved->GetArrayBy("D")), QByteArray("R /XYZ 10 700 0"));
        // GetDictAt follows the reference, so equal pointers show that the array leads to the very
        // same page and not to a copy.
        QCOMPARE(saved->GetArrayBy("D")->GetDictAt(0), d.page);
    }

    void javaScriptStream() {
        Doc d;
        // 12 is the length of app.alert(1) in bytes, without the closing zero.
        auto* js = new CPDF_Stream(reinterpret_cast<const uint8_t*>("app.alert(1)"), 12, std::make_unique<CPDF_Dictionary>());
        d.doc.AddIndirectObject(js);
        CPDF_Dictionary* a = d.Action("JavaScript");
        a->SetAtReference("JS", &d.doc, js->GetObjNum());
        PDFActionList list(int(a->GetObjNum()), nullptr, nullptr, &d.doc);
        QCOMPARE(list.GetJavaScript(0), QStringLiteral("app.alert(1)"));
        // The index comes first here, while SetURI and SetFilePath take it last.
        list.SetJavaScript(0, "app.alert(2)");
        const int first = list.Save();
        CPDF_Dictionary* saved = d.doc.GetIndirectObject(FX_DWORD(first))->AsDictionary();
        CPDF_Stream* newJs = saved->GetStreamBy("JS");
        // The edited script must go into a new stream. Rewriting the old one in place would also
        // change it for other users of that object.
        QVERIFY(newJs && newJs != js);
        CPDF_StreamAcc acc;
        acc.LoadAllData(newJs);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize())), QByteArray("app.alert(2)"));
        // The old stream is left alone.
        QCOMPARE(d.doc.GetIndirectObject(js->GetObjNum()), static_cast<CPDF_Object*>(js));
    }

    // Left is 20 and zoom 1.5 in each row, so a row shows which values its mode uses. XYZ takes
    // left, top and zoom and writes a top of 0 as null; FitH takes the top, FitV the left, and
    // FitR the page box. Mode 9 matches no fit type and leaves just the page reference.
    void destinations_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("top");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("XYZ top 0") << 0 << 0 << QByteArray("R /XYZ 20 null 1.5");
        QTest::newRow("XYZ") << 0 << 300 << QByteArray("R /XYZ 20 300 1.5");
        QTest::newRow("Fit") << 1 << 300 << QByteArray("R /Fit");
        QTest::newRow("FitH") << 2 << 300 << QByteArray("R /FitH 300");
        QTest::newRow("FitV") << 3 << 300 << QByteArray("R /FitV 20");
        QTest::newRow("FitR with the page box") << 4 << 300 << QByteArray("R /FitR 0 0 612 792");
        QTest::newRow("mode 9") << 9 << 300 << QByteArray("R");
    }
    void destinations() {
        QFETCH(int, mode);
        QFETCH(int, top);
        QFETCH(QByteArray, expected);
        Doc d;
        CPDF_Dictionary action;
        PDFActionList::SetDestinationOf(&action, &d.doc, int(d.page->GetObjNum()), 20, top, 1.5f, mode);
        QCOMPARE(Serialise(action.GetArrayBy("D")), expected);
    }

    void goToReuseAndRemove() {
        Doc d;
        PDFActionList list(0, nullptr, nullptr, &d.doc);
        // A list made from source 0 without a dictionary or destination is empty, and saving it
        // gives 0 instead of an object number.
        QCOMPARE(list.Save(), 0);
        list.AddAction("GoTo");
        list.AddAction("GoTo");
        list.AddAction("URI");
        dest_t dest;
        dest.pageId = int(d.page->GetObjNum());
        dest.left = 10.7;
        dest.top = 500.9;
        dest.zoom = 2;
        // The list holds GoTo, GoTo, URI. The destination goes into the last GoTo, at index 1, so
        // the count stays 3 and the first GoTo gets no D. Fractions of the position are cut off,
        // not rounded: 10.7 becomes 10 and 500.9 becomes 500.
        list.SetGoToDestination(dest, true);
        QCOMPARE(list.Count(), 3);
        QCOMPARE(Serialise(list.GetAction(1)->GetArrayBy("D")), QByteArray("R /XYZ 10 500 2"));
        QVERIFY(!list.GetAction(0)->KeyExist("D"));
        // Both GoTo actions go, and the URI action moves from index 2 to 0. Indexes taken before
        // this call no longer fit.
        list.RemoveGoToActions();
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.GetActionType(0), 6);
    }

    void destinationAsSource() {
        Doc d;
        CPDF_Array dest;
        // The page is given as the index 0 instead of a reference. The action built from the array
        // must hold a page reference, hence the leading R in the expected text.
        dest.AddInteger(0);
        dest.AddName("FitH");
        dest.AddNumber(640);
        PDFActionList list(0, nullptr, &dest, &d.doc);
        QCOMPARE(list.Count(), 1);
        QCOMPARE(Serialise(list.GetAction(0)->GetArrayBy("D")), QByteArray("R /FitH 640"));
    }

    void fieldsAndFlags() {
        Doc d;
        PDFActionList list(0, nullptr, nullptr, &d.doc);
        const int hide = list.AddAction("Hide");
        // A new Hide action reports true without being told so, while an index past the end
        // reports false.
        QVERIFY(list.GetHideState(hide));
        QVERIFY(!list.GetHideState(5));
        list.SetHideTarget(hide, "Name.First");
        QCOMPARE(list.GetFieldCount(hide), 1);
        QCOMPARE(list.GetFieldName(hide, 0), QStringLiteral("Name.First"));
        const int submit = list.AddAction("SubmitForm");
        list.SetFields(submit, {"a", QString::fromUtf8("ü")});
        QCOMPARE(list.GetFieldCount(submit), 2);
        QCOMPARE(list.GetFieldName(submit, 1), QString::fromUtf8("ü"));
        // An empty list removes the Fields key altogether instead of leaving an empty array.
        list.SetFields(submit, {});
        QVERIFY(!list.GetAction(submit)->KeyExist("Fields"));
        list.SetFlags(submit, 4);
        QCOMPARE(list.GetFlags(submit), 4);
        list.SetFilePath("/tmp/x.fdf", submit);
        QCOMPARE(list.GetFilePath(submit), QStringLiteral("/tmp/x.fdf"));
        QCOMPARE(list.GetFilePath(99), QString());
    }

    void uriBase() {
        Doc d;
        auto uri = std::make_unique<CPDF_Dictionary>();
        uri->SetAtString("Base", CFX_ByteString("https://example.org/"));
        d.doc.GetRoot()->SetAt("URI", std::move(uri));
        PDFActionList list(0, nullptr, nullptr, &d.doc);
        // AddAction returns the index of the new action, so the inner call runs first and its
        // result selects the entry to fill.
        list.SetURI("page.html", list.AddAction("URI"));
        list.SetURI("mailto:a@b", list.AddAction("URI"));
        // The base address is put in front of a relative address. One that has its own scheme,
        // such as mailto:, is returned as it was set.
        QCOMPARE(list.GetURI(0), QStringLiteral("https://example.org/page.html"));
        QCOMPARE(list.GetURI(1), QStringLiteral("mailto:a@b"));
    }
};

QTEST_MAIN(TestPDFActionList)
#include "tst_pdfactionlist.moc"
