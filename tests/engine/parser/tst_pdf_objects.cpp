/*
 * Checks the PDF object classes and the syntax parser on their own, without a file or a document.
 * The object tests build dictionaries, arrays, numbers and streams by hand, most of them inside an
 * indirect object holder that numbers them and tracks changes, and then read the result back. The
 * lexer tests go the other way and turn bytes into objects. Each test makes its own holder and
 * objects, so no state passes between them and their order does not matter.
 */
#include <QtTest>

#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_syntax_parser.h"

// Qt Test calls the private slots itself. A slot ending in _data is not a test of its own: it
// fills the rows with which the slot of the same name is then run.
class TestPdfObjects : public QObject {
    Q_OBJECT

private slots:
    void dictionaryKeepsKeyOrder();
    void largeDictionaryLookup();
    void gettersFollowReferences();
    void indirectAddRules();
    void indirectInsertRules();
    void deletedNumbersAreNotReused();
    void modificationTracking();
    void changeMark();
    void cloneAndIdentity();
    void cloneDirectObjectEndsCycles();
    void streamSetData();
    void lexerEdgeCases_data();
    void lexerEdgeCases();
    void lexerNesting();
};

// Keys are checked by name and by index. The order starts as Type, Z, A, M; once Z is removed the
// later keys move down, so index 1 is A. ReplaceKey then renames that entry where it stands and
// keeps its value 2.
void TestPdfObjects::dictionaryKeepsKeyOrder() {
    CPDF_Dictionary d;
    d.SetAtName("Type", "Font");
    d.SetAtInteger("Z", 1);
    d.SetAtInteger("A", 2);
    d.SetAtString("M", CFX_ByteString("x"));
    d.SetAtInteger("Z", 5);  // replacing keeps the position
    std::vector<CFX_ByteString> keys = d.GetKeys();
    QCOMPARE(int(keys.size()), 4);
    QCOMPARE(keys[0], CFX_ByteString("Type"));
    QCOMPARE(keys[1], CFX_ByteString("Z"));
    QCOMPARE(keys[2], CFX_ByteString("A"));
    QCOMPARE(keys[3], CFX_ByteString("M"));
    QCOMPARE(d.GetIntegerBy("Z"), 5);
    d.RemoveAt("Z");
    QCOMPARE(d.GetKeyAt(1), CFX_ByteString("A"));
    d.ReplaceKey("A", "B");
    QCOMPARE(d.GetKeyAt(1), CFX_ByteString("B"));
    QCOMPARE(d.GetIntegerBy("B"), 2);
    // Storing null removes the key. The cast chooses the raw pointer overload, as SetAt also takes
    // a std::unique_ptr.
    d.SetAt("M", static_cast<CPDF_Object*>(nullptr));
    QVERIFY(!d.KeyExist("M"));
}

// With 2000 keys, lookup by name and lookup by position have to stay in step, also after a removal
// in the middle.
void TestPdfObjects::largeDictionaryLookup() {
    CPDF_Dictionary d;
    for (int i = 0; i < 2000; ++i)
        d.SetAtInteger(CFX_ByteString::Format("K%d", i), i);
    // Steps of 97 sample 21 keys from K0 to K1940.
    for (int i = 0; i < 2000; i += 97)
        QCOMPARE(d.GetIntegerBy(CFX_ByteString::Format("K%d", i)), i);
    // Taking out K5 moves K6 from index 6 to index 5, while its value is still found under its
    // name.
    d.RemoveAt("K5");
    QVERIFY(!d.KeyExist("K5"));
    QCOMPARE(d.GetIntegerBy("K6"), 6);
    QCOMPARE(d.GetKeyAt(5), CFX_ByteString("K6"));
}

// GetElement hands back the stored reference itself, whereas the typed getters look through it to
// the target. A reference to a number the holder does not have acts like a missing key: null, or
// the default the caller passed.
void TestPdfObjects::gettersFollowReferences() {
    CPDF_IndirectObjectHolder holder;
    auto target = std::make_unique<CPDF_Dictionary>();
    target->SetAtName("Type", "Page");
    FX_DWORD num = holder.AddIndirectObject(std::move(target));
    CPDF_Dictionary d;
    d.SetAtReference("P", &holder, num);
    d.SetAtReference("Missing", &holder, 999);
    QVERIFY(d.GetElement("P")->IsReference());
    QCOMPARE(d.GetDictBy("P")->GetStringBy("Type"), CFX_ByteString("Page"));
    QVERIFY(!d.GetDictBy("Missing"));
    QCOMPARE(d.GetIntegerBy("Missing", 7), 7);
    QVERIFY(d.GetBooleanBy("Nothing", true));
    // Putting an indirect object into a container stores a reference to it.
    CPDF_Array a;
    a.Add(holder.GetIndirectObject(num));
    QVERIFY(a.GetElement(0)->IsReference());
    QCOMPARE(a.GetDictAt(0), holder.GetIndirectObject(num)->AsDictionary());
    // A reference to a reference resolves no further than a few steps.
    FX_DWORD self = holder.AddIndirectObject(std::make_unique<CPDF_Reference>(&holder, 0));
    // The reference is created with number 0 because its own number is known only after it has
    // been added. Pointed at itself it has no target, so GetDirect has to give up and return null.
    holder.GetIndirectObject(self)->AsReference()->SetRef(&holder, self);
    QVERIFY(!holder.GetIndirectObject(self)->GetDirect());
}

// Numbers start at 1 and go up by one for each new object.
void TestPdfObjects::indirectAddRules() {
    CPDF_IndirectObjectHolder holder;
    FX_DWORD a = holder.AddIndirectObject(std::make_unique<CPDF_Number>(1));
    FX_DWORD b = holder.AddIndirectObject(std::make_unique<CPDF_Number>(2));
    QCOMPARE(a, 1u);
    QCOMPARE(b, 2u);
    // An object that has a number keeps it.
    QCOMPARE(holder.AddIndirectObject(holder.GetIndirectObject(a)), a);
    // Adding the registered object again used up no number, so the highest is still 2.
    QCOMPARE(holder.GetLastObjNum(), 2u);
    QVERIFY(holder.IsRegistered(a));
    QVERIFY(!holder.IsRegistered(3));
    QCOMPARE(holder.GetIndirectObject(b)->GetObjNum(), b);
    // 0 is the answer for a null object and is not a number an object can have.
    QCOMPARE(holder.AddIndirectObject(static_cast<CPDF_Object*>(nullptr)), 0u);
}

// An insert at a number in use succeeds only with a higher generation. Starting from generation 2,
// a second 2 and a 1 are refused and a 3 replaces the object.
void TestPdfObjects::indirectInsertRules() {
    CPDF_IndirectObjectHolder holder;
    auto first = std::make_unique<CPDF_Number>(1);
    first->SetGenNum(2);
    QVERIFY(holder.InsertIndirectObject(10, std::move(first)));
    QCOMPARE(holder.GetLastObjNum(), 10u);
    // Same generation: the existing entry stays.
    auto same = std::make_unique<CPDF_Number>(2);
    same->SetGenNum(2);
    QVERIFY(!holder.InsertIndirectObject(10, std::move(same)));
    QCOMPARE(holder.GetIndirectObject(10)->GetInteger(), 1);
    // Older generation: kept too.
    auto older = std::make_unique<CPDF_Number>(3);
    older->SetGenNum(1);
    QVERIFY(!holder.InsertIndirectObject(10, std::move(older)));
    // Newer generation replaces.
    auto newer = std::make_unique<CPDF_Number>(4);
    newer->SetGenNum(3);
    QVERIFY(holder.InsertIndirectObject(10, std::move(newer)));
    QCOMPARE(holder.GetIndirectObject(10)->GetInteger(), 4);
    QCOMPARE(holder.GetIndirectObject(10)->GetGenNum(), 3u);
    // Next added object continues after the highest number.
    QCOMPARE(holder.AddIndirectObject(std::make_unique<CPDF_Null>()), 11u);
    // Number 0 and numbers above kPDF_MaxObjNum are refused.
    QVERIFY(!holder.InsertIndirectObject(0, std::make_unique<CPDF_Null>()));
    QVERIFY(!holder.InsertIndirectObject(kPDF_MaxObjNum + 1, std::make_unique<CPDF_Null>()));
}

// After 1 and 2 were given out and 2 deleted, the next number is 3. Handing out 2 again would let
// an old reference to the deleted object name the new one.
void TestPdfObjects::deletedNumbersAreNotReused() {
    CPDF_IndirectObjectHolder holder;
    holder.AddIndirectObject(std::make_unique<CPDF_Null>());
    FX_DWORD two = holder.AddIndirectObject(std::make_unique<CPDF_Null>());
    holder.DeleteIndirectObject(two);
    QVERIFY(!holder.GetIndirectObject(two));
    QVERIFY(!holder.IsRegistered(two));
    QCOMPARE(holder.AddIndirectObject(std::make_unique<CPDF_Null>()), 3u);
    QVERIFY(holder.GetDeletedObjNums().count(two));
    std::vector<FX_DWORD> live = holder.GetLiveObjNums();
    // The outer parentheses keep the preprocessor from splitting the macro arguments at the comma
    // inside the braces.
    QCOMPARE(live, (std::vector<FX_DWORD>{1, 3}));
}

// Adding an object marks it as modified, so ClearModified comes before each check; the mark seen
// afterwards can then only come from the change being tested.
void TestPdfObjects::modificationTracking() {
    CPDF_IndirectObjectHolder holder;
    auto page = std::make_unique<CPDF_Dictionary>();
    auto kids = std::make_unique<CPDF_Array>();
    kids->AddInteger(1);
    page->SetAt("Kids", std::move(kids));
    FX_DWORD num = holder.AddIndirectObject(std::move(page));
    FX_DWORD other = holder.AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    holder.ClearModified();
    QVERIFY(!holder.HasModifications());
    // A change deep inside marks the owning indirect object.
    CPDF_Dictionary* dict = holder.GetIndirectObject(num)->AsDictionary();
    // The number sits in an array inside the dictionary and is changed without a call on the
    // holder, so the change has to travel up through both containers to the numbered object.
    dict->GetArrayBy("Kids")->GetElement(0)->AsNumber()->SetInteger(5);
    QVERIFY(holder.IsModified(num));
    QVERIFY(!holder.IsModified(other));
    holder.ClearModified();
    // Adding an element to the nested array counts as a change of the dictionary too.
    dict->GetArrayBy("Kids")->AddName("X");
    QVERIFY(holder.IsModified(num));
    holder.ClearModified();
    // A stream's dictionary belongs to the stream.
    FX_DWORD stm = holder.AddIndirectObject(std::make_unique<CPDF_Stream>());
    holder.ClearModified();
    holder.GetIndirectObject(stm)->GetDict()->SetAtName("Subtype", "Form");
    QVERIFY(holder.IsModified(stm));
    holder.ClearModified();
    // Replacing the data marks the stream just as a change to its dictionary does.
    holder.GetIndirectObject(stm)->AsStream()->SetData(reinterpret_cast<const uint8_t*>("abc"), 3);
    QVERIFY(holder.IsModified(stm));
    // New objects count as modified and as new.
    FX_DWORD fresh = holder.AddIndirectObject(std::make_unique<CPDF_Null>());
    QVERIFY(holder.IsModified(fresh));
    QVERIFY(holder.IsNewObject(fresh));
}

// The two marks differ: SetReached leaves the owning object unmodified, while SetChangeMark on the
// inner dictionary marks the outer one as modified.
void TestPdfObjects::changeMark() {
    CPDF_IndirectObjectHolder holder;
    auto d = std::make_unique<CPDF_Dictionary>();
    d->SetAt("Inner", std::make_unique<CPDF_Dictionary>());
    FX_DWORD num = holder.AddIndirectObject(std::move(d));
    holder.ClearModified();
    CPDF_Dictionary* inner = holder.GetIndirectObject(num)->AsDictionary()->GetDictBy("Inner");
    QVERIFY(!inner->IsReached());
    inner->SetReached();
    QVERIFY(inner->IsReached());
    QVERIFY(!holder.IsModified(num));
    inner->SetChangeMark(1);
    QCOMPARE(inner->GetChangeMark(), 1);
    QVERIFY(holder.IsModified(num));
}

// The copy keeps "R" as a reference. The holder has no object 4, so the clone and the comparison
// have to work without resolving it.
void TestPdfObjects::cloneAndIdentity() {
    CPDF_IndirectObjectHolder holder;
    CPDF_Dictionary d;
    d.SetAtRect("Rect", CFX_FloatRect(0, 0, 10.5f, 20));
    // The euro sign lies outside Latin-1, so the text comes back right only if the stored string
    // can hold wider characters.
    d.SetAtString("T", CFX_WideString(L"Grüße €"));
    d.SetAtReference("R", &holder, 4);
    std::unique_ptr<CPDF_Object> copy = d.Clone();
    QVERIFY(copy->IsIdentical(&d));
    QVERIFY(copy->AsDictionary()->GetElement("R")->IsReference());
    QCOMPARE(copy->AsDictionary()->GetUnicodeTextBy("T"), CFX_WideString(L"Grüße €"));
    QCOMPARE(copy->AsDictionary()->GetRectBy("Rect"), CFX_FloatRect(0, 0, 10.5f, 20));
    copy->AsDictionary()->SetAtInteger("X", 1);
    QVERIFY(!copy->IsIdentical(&d));
    // The integer 1 and the real 1.0 have the same value but do not count as identical.
    QVERIFY(!CPDF_Number(1).IsIdentical(&*std::make_unique<CPDF_Number>(1.0f)));
}

// Objects a and b refer to each other. CloneDirectObject puts copies in place of the references,
// so without an end to the cycle it would copy a, b, a and so on.
void TestPdfObjects::cloneDirectObjectEndsCycles() {
    CPDF_IndirectObjectHolder holder;
    FX_DWORD a = holder.AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    FX_DWORD b = holder.AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    holder.GetIndirectObject(a)->AsDictionary()->SetAtReference("Next", &holder, b);
    holder.GetIndirectObject(b)->AsDictionary()->SetAtReference("Next", &holder, a);
    holder.GetIndirectObject(b)->AsDictionary()->SetAtInteger("V", 42);
    std::unique_ptr<CPDF_Object> copy = holder.GetIndirectObject(a)->CloneDirectObject();
    CPDF_Dictionary* next = copy->AsDictionary()->GetDictBy("Next");
    QVERIFY(next);
    QCOMPARE(next->GetIntegerBy("V"), 42);
    // The way back to a, which is already being copied, becomes a null object; the key itself
    // stays.
    QVERIFY(next->GetElement("Next")->IsNull());
}

// The last argument of SetData says whether the new bytes are still encoded as the dictionary
// describes. With true /Filter stays; with false /Filter and /DecodeParms both go, since they
// would no longer fit the data. /Length follows the new size either way.
void TestPdfObjects::streamSetData() {
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Filter", "FlateDecode");
    dict->SetAtInteger("DecodeParms", 1);
    CPDF_Stream s(reinterpret_cast<const uint8_t*>("xyz"), 3, std::move(dict));
    s.SetData(reinterpret_cast<const uint8_t*>("abcd"), 4, true);
    QVERIFY(s.GetDict()->KeyExist("Filter"));
    QCOMPARE(s.GetDict()->GetIntegerBy("Length"), 4);
    s.SetData(reinterpret_cast<const uint8_t*>("ab"), 2, false);
    QVERIFY(!s.GetDict()->KeyExist("Filter"));
    QVERIFY(!s.GetDict()->KeyExist("DecodeParms"));
    QCOMPARE(s.GetDict()->GetIntegerBy("Length"), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(s.GetRawData()), int(s.GetRawSize())),
             QByteArray("ab"));
}

// Each row gives the bytes to parse, the expected object type and the expected string form of the
// value.
void TestPdfObjects::lexerEdgeCases_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("value");
    // The codes 20 and 2f are a blank and a slash, characters that would otherwise end the name.
    QTest::newRow("name with #xx") << QByteArray("/A#20B#2f") << int(PDFOBJ_NAME) << QByteArray("A B/");
    // "zz" is not a pair of hex digits, so the # stands for itself.
    QTest::newRow("name with bad #") << QByteArray("/A#zz") << int(PDFOBJ_NAME) << QByteArray("A#zz");
    QTest::newRow("nested string") << QByteArray("(a(b)c)") << int(PDFOBJ_STRING) << QByteArray("a(b)c");
    // After C++ unescaping the input holds \101, octal for "A", and \7, which ends after one digit
    // because "x" is not octal.
    QTest::newRow("escapes") << QByteArray("(\\n\\t\\(\\)\\\\\\101\\7x)") << int(PDFOBJ_STRING)
                             << QByteArray("\n\t()\\A\x07x");
    // A backslash before a line end joins the lines, and CR LF counts as one line end.
    QTest::newRow("line continuation")
        << QByteArray("(ab\\\r\ncd)") << int(PDFOBJ_STRING) << QByteArray("abcd");
    QTest::newRow("raw CR becomes LF")
        << QByteArray("(a\r\nb\rc)") << int(PDFOBJ_STRING) << QByteArray("a\nb\nc");
    // The end of the input closes the string, and what was read so far is kept.
    QTest::newRow("unterminated string") << QByteArray("(abc") << int(PDFOBJ_STRING) << QByteArray("abc");
    // The blank is skipped and the missing last digit counts as 0, so the final 4 becomes 40, the
    // character "@".
    QTest::newRow("hex odd digits") << QByteArray("<4142 4>") << int(PDFOBJ_STRING) << QByteArray("AB@");
    // Characters that are not hex digits are skipped, which leaves 41 and 42.
    QTest::newRow("hex with junk") << QByteArray("<41zz42>") << int(PDFOBJ_STRING) << QByteArray("AB");
    QTest::newRow("number -.5") << QByteArray("-.5") << int(PDFOBJ_NUMBER) << QByteArray("-0.5");
    QTest::newRow("number 1.") << QByteArray("1.") << int(PDFOBJ_NUMBER) << QByteArray("1");
    QTest::newRow("number --5") << QByteArray("--5") << int(PDFOBJ_NUMBER) << QByteArray("-5");
    // The value does not fit 32 bits and is held as a float. Floats of this size are 8192 apart,
    // and 99999997952 is the nearest one.
    QTest::newRow("huge integer") << QByteArray("99999999999") << int(PDFOBJ_NUMBER)
                                  << QByteArray("99999997952");
    // A null QByteArray means that only the type is checked.
    QTest::newRow("reference") << QByteArray("12 0 R") << int(PDFOBJ_REFERENCE) << QByteArray();
    // Without the R the two following words do not make a reference, so the first number comes
    // back alone.
    QTest::newRow("not a reference") << QByteArray("12 0 obj") << int(PDFOBJ_NUMBER) << QByteArray("12");
    QTest::newRow("boolean") << QByteArray("true") << int(PDFOBJ_BOOLEAN) << QByteArray("true");
    // A lone CR ends the comment, so the name after it is seen.
    QTest::newRow("comment first") << QByteArray("% note\r/N") << int(PDFOBJ_NAME) << QByteArray("N");
}

void TestPdfObjects::lexerEdgeCases() {
    QFETCH(QByteArray, input);
    QFETCH(int, type);
    QFETCH(QByteArray, value);
    CPDF_SyntaxParser syntax(reinterpret_cast<const uint8_t*>(input.constData()), input.size());
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    QVERIFY(obj);
    QCOMPARE(int(obj->GetType()), type);
    // isNull, not isEmpty: a row with an empty but not null value would still be compared. The
    // length is passed along so that the comparison does not stop at a zero byte.
    if (!value.isNull())
        QCOMPARE(QByteArray(obj->GetString().c_str(), obj->GetString().GetLength()), value);
}

// Both inputs are malformed, and the parser has to return the outer container with what it could
// read instead of nothing.
void TestPdfObjects::lexerNesting() {
    // Arrays nested far too deep end without exhausting the stack.
    QByteArray deep(100000, '[');
    // No bracket is ever closed. A parser that recursed once per level would need 100000 stack
    // frames; here it has to stop early and still hand back an array.
    CPDF_SyntaxParser syntax(reinterpret_cast<const uint8_t*>(deep.constData()), deep.size());
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    QVERIFY(obj && obj->IsArray());
    // A dictionary with junk, a key without value and a null value.
    QByteArray text("<< /A 1 junk /B (x) /C null /D >>");
    // "junk" stands where a key belongs and is skipped, so /B after it is still read. /C has the
    // value null, which equals an absent key, and /D meets the closing brackets before any value.
    CPDF_SyntaxParser s2(reinterpret_cast<const uint8_t*>(text.constData()), text.size());
    obj = s2.GetObject();
    QVERIFY(obj && obj->IsDictionary());
    QCOMPARE(obj->AsDictionary()->GetIntegerBy("A"), 1);
    QCOMPARE(obj->AsDictionary()->GetStringBy("B"), CFX_ByteString("x"));
    QVERIFY(!obj->AsDictionary()->KeyExist("C"));
    QVERIFY(!obj->AsDictionary()->KeyExist("D"));
    // Escaped names come out with #xx escapes.
    QCOMPARE(CPDF_Name::Escape("A B#/"), CFX_ByteString("/A#20B#23#2F"));
}

QTEST_APPLESS_MAIN(TestPdfObjects)
#include "tst_pdf_objects.moc"
