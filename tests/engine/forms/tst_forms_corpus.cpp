// Form fields of every corpus file whose catalog has /AcroForm, against `qpdf --json`: each widget
// qpdf lists is found with the same names, type, flags, value, default value, options,
// appearance state and page. Then, on the same files: every appearance is regenerated, form
// data is exported, and every page is flattened, all without trouble (also under the sanitizers).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "tests/engine/corpusrows.h"
#include "tests/engine/forms/acroformfiles.h"
#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfxfa_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {

QString CorpusDir() {
    return QString::fromUtf8(PARDEEL_CORPUS_DIR);
}

// Form files per row: a batch takes a few seconds.
constexpr int kFilesPerRow = 6;

// qpdf's text of a value: "u:text" for strings, "/Name" for names, null.
QString QpdfText(const QJsonValue& value) {
    if (value.isString()) {
        QString s = value.toString();
        // The prefix tells the kind of value: "u:Bern" gives "Bern", "b:4142" is hex for the bytes
        // 41 42 and gives "AB", and "/Yes" gives "Yes". Text with none of these, such as a
        // reference "12 0 R", goes through unchanged, which the comparison of signature values
        // relies on.
        if (s.startsWith("u:"))
            return s.mid(2);
        if (s.startsWith("b:"))
            return QString::fromLatin1(QByteArray::fromHex(s.mid(2).toLatin1()));
        if (s.startsWith('/'))
            return s.mid(1);
        return s;
    }
    // A list value is reduced to its first element, so ["u:Red", "u:Blue"] gives "Red". This is
    // compared with GetValue(), which also gives one text for a field with several selected items.
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        return array.isEmpty() ? QString() : QpdfText(array.first());
    }
    // Null, missing keys, numbers and objects end here. A null QString equals an empty one, so an
    // absent entry matches an empty value on our side.
    return QString();
}

// Differences that are understood. issue15092.pdf: the widget 43 0 R of the field "total"
// (10 0 R, /V 232324) carries a stray /V (3) of its own; the value belongs to the field, while
// the reference reads the widget's entry.
struct KnownDifference {
    // Path relative to CorpusDir() with forward slashes, as QDir::relativeFilePath() gives it.
    const char* file;
    // Object number of the widget; the generation plays no part in the match.
    FX_DWORD widget;
    // Must be the very label passed to check() in widgetsMatchQpdf(); rewording a label there ends
    // the match.
    const char* what;
};
const KnownDifference kKnownDifferences[] = {
    {"pdfjs/issue15092.pdf", 43, "value"},
};

// File, widget and label must all agree, so the entry for "value" of widget 43 excuses no other
// difference of that widget and no other widget of the file.
bool IsKnown(const QString& file, FX_DWORD widget, const char* what) {
    for (const KnownDifference& known : kKnownDifferences) {
        if (file == known.file && widget == known.widget && qstrcmp(what, known.what) == 0)
            return true;
    }
    return false;
}

QString Ours(const CFX_WideString& s) {
    return s.ToQString();
}

// A name as qpdf prints it (bytes outside the printable range as #xx).
QString NameText(const CFX_ByteString& name) {
    return CPDF_Name(name).GetUnicodeText().ToQString();
}

}  // namespace

// The three corpus tests take their rows from m_Files and add to the counters below, which
// totals() judges. Qt Test runs the slots in the order they are declared, so totals() has to stay
// after the corpus tests; run by itself with qpdf installed it fails, as the counters are still 0.
class TestFormsCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void widgetsMatchQpdf_data() { AddCorpusRows(kFilesPerRow, m_Files); }
    void widgetsMatchQpdf();
    void everyFormSurvivesEveryOperation_data() { AddCorpusRows(kFilesPerRow, m_Files); }
    void everyFormSurvivesEveryOperation();
    void flatteningKeepsCleanFilesClean_data() { AddCorpusRows(kFilesPerRow, m_Files); }
    void flatteningKeepsCleanFilesClean();
    void totals();
    void xfaDocumentTypes_data();
    void xfaDocumentTypes();

private:
    QStringList m_Files;
    // Widgets listed by qpdf, including those the form model does not find. When every row passes,
    // this is the sum of m_Agreeing and m_Explained.
    int m_Widgets = 0;
    int m_Agreeing = 0;
    // Widgets whose only differences are listed in kKnownDifferences.
    int m_Explained = 0;
    // Files that passed `qpdf --check` before flattening, whatever came out afterwards.
    int m_Clean = 0;
};

// Runs before the _data slots, which need m_Files filled. An empty list fails here, since
// otherwise the corpus tests would have nothing to compare.
void TestFormsCorpus::initTestCase() {
    m_Files = AcroFormFiles(CorpusFiles());
    QVERIFY(!m_Files.isEmpty());
}

void TestFormsCorpus::widgetsMatchQpdf() {
    if (QStandardPaths::findExecutable("qpdf").isEmpty())
        QSKIP("qpdf is not installed");
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    // Counted per row and added to the members only after the loop, so a row that stops at
    // QVERIFY(handle) adds nothing to the totals.
    int widgets = 0, agreeing = 0, explained = 0;
    QStringList differences;
    for (const QString& path : files) {
        QProcess qpdf;
        qpdf.start("qpdf", {"--json", "--json-key=acroform", path});
        // A run that does not finish within a minute leaves the file out without failing the row;
        // its widgets are not counted either.
        if (!qpdf.waitForFinished(60000))
            continue;
        // Output that is no JSON gives an empty object and thus an empty field list, so such a
        // file adds no widgets. That is why totals() asks for more than 0 widgets.
        QJsonObject json = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object();
        QJsonArray fields = json["acroform"].toObject()["fields"].toArray();
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        QVERIFY(handle);
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        CPDF_InterForm form(doc);
        const QString file = QDir(CorpusDir()).relativeFilePath(path);
        for (const QJsonValue& entry : fields) {
            QJsonObject ref = entry.toObject();
            ++widgets;
            // The reference "43 0 R" is cut at the first space and gives 43. A missing or
            // unreadable reference gives 0.
            FX_DWORD objnum = ref["annotation"].toObject()["object"].toString().section(' ', 0, 0).toUInt();
            CPDF_Object* widgetObj = doc->GetIndirectObject(objnum);
            CPDF_FormControl* control = widgetObj ? form.GetControlByDict(widgetObj->GetDict()) : nullptr;
            QStringList problems;
            // A widget that is not found has been counted in widgets but goes to differences
            // alone, as there is no field to compare.
            if (!control) {
                differences << QString("%1: widget %2 (%3) not found").arg(file).arg(objnum).arg(ref["fullname"].toString());
                continue;
            }
            CPDF_FormField* field = control->GetField();
            QString fullName = Ours(field->GetFullName());
            // Without /TU the alternate name is the full name, without /TM the mapping name is
            // the alternate name.
            CPDF_Dictionary* fieldDict = field->GetFieldDict();
            // The fallbacks are worked out here, from whether the entry exists, and not left to
            // the getters. With a /TU but no /TM, the mapping name expected is the /TU text.
            QString alternate = FPDF_GetFieldAttr(fieldDict, "TU") ? Ours(field->GetAlternateName()) : fullName;
            QString mapping = FPDF_GetFieldAttr(fieldDict, "TM") ? Ours(field->GetMappingName()) : alternate;
            int known = 0;
            // Equal texts leave no trace, a listed difference raises known, and anything else
            // becomes a line in problems. The label serves both as the key for IsKnown() and as
            // the start of the message.
            auto check = [&](const char* what, const QString& ours, const QString& theirs) {
                if (ours == theirs)
                    return;
                if (IsKnown(file, objnum, what)) {
                    ++known;
                    return;
                }
                problems << QString("%1 \"%2\" vs \"%3\"").arg(what, ours, theirs);
            };
            check("full name", fullName, ref["fullname"].toString());
            check("alternate name", alternate, ref["alternativename"].toString());
            check("mapping name", mapping, ref["mappingname"].toString());
            // The reference writes the type as a PDF name, such as "/Tx", so the slash is put in
            // front of our bare type name.
            check("type", "/" + QString::fromLatin1(field->GetTypeName().c_str()), ref["fieldtype"].toString());
            check("flags", QString::number(field->GetFieldFlags()), QString::number(ref["fieldflags"].toInt()));
            // A signed field's value is its signature dictionary: compared by reference.
            CPDF_Object* v = FPDF_GetFieldAttr(fieldDict, "V");
            // The reference gives such a value as text like "12 0 R", which QpdfText() would leave
            // alone. Ours is built from the object number with generation 0.
            if (v && v->IsDictionary())
                check("value", QString("%1 0 R").arg(v->GetObjNum()), ref["value"].toString());
            else
                check("value", Ours(field->GetValue()), QpdfText(ref["value"]));
            check("default value", Ours(field->GetDefaultValue()), QpdfText(ref["defaultvalue"]));
            QStringList ourOptions, theirOptions;
            // The reference lists only the options written as plain strings, not the
            // [export display] pairs.
            CPDF_Object* opt = FPDF_GetFieldAttr(fieldDict, "Opt");
            // opt is used without a null check: the body is entered only when CountOptions() is
            // above 0, which needs an /Opt array. A text field without /Opt never gets here.
            for (int i = 0; i < field->CountOptions(); ++i) {
                CPDF_Object* item = opt->AsArray()->GetElementValue(i);
                // With /Opt [(S) [(m) (Medium)]] only "S" is kept. Taking the pair as well would
                // show a difference for each field that uses pairs.
                if (item && item->IsString())
                    ourOptions << Ours(field->GetOptionLabel(i));
            }
            for (const QJsonValue& choice : ref["choices"].toArray())
                theirOptions << QpdfText(choice);
            // Other field types are not compared on options. Joining the texts makes one
            // comparison of the whole list, so a changed order is a difference too.
            if (field->GetType() == CPDF_FormField::ListBox || field->GetType() == CPDF_FormField::ComboBox)
                check("options", ourOptions.join('|'), theirOptions.join('|'));
            // Without /AS the state is compared as empty text and GetAppearanceState() is not
            // asked; the reference side is empty when its entry is missing.
            QString state = control->GetWidget()->KeyExist("AS") ? NameText(control->GetAppearanceState()) : QString();
            check("appearance state", state, QpdfText(ref["annotation"].toObject()["appearancestate"]));
            // Our page index counts from 0 and the reference from 1, so index 0 is compared with
            // 1.
            check("page", QString::number(form.GetControlPageIndex(control) + 1),
                  QString::number(ref["pageposfrom1"].toInt()));
            // A widget is explained only when its known differences are its only ones. If it has
            // others too, it goes to differences, and the message names just the unexpected ones.
            if (problems.isEmpty() && known == 0)
                ++agreeing;
            else if (problems.isEmpty())
                ++explained;
            else
                differences << QString("%1: widget %2 (%3): %4").arg(file).arg(objnum).arg(fullName, problems.join("; "));
        }
        FPDF_CloseDocument(handle);
    }
    // Added before the final check, so a row with differences still shows in the figures that
    // totals() prints.
    m_Widgets += widgets;
    m_Agreeing += agreeing;
    m_Explained += explained;
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
}

// The steps build on each other: appearances are made first, the exported data is parsed back and
// imported into the form it came from, and flattening comes last because it takes the widgets
// away.
void TestFormsCorpus::everyFormSurvivesEveryOperation() {
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    for (const QString& path : files) {
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        QVERIFY(handle);
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        {
            CPDF_InterForm form(doc);
            // The result is not checked: a widget without a usable rectangle gets no appearance,
            // and a corpus file may well hold one.
            for (int i = 0; i < form.CountFields(); ++i)
                CPDF_AppearanceGenerator::GenerateField(form.GetField(i));
            std::unique_ptr<CFDF_Document> fdf = form.ExportToFDF(L"form.pdf");
            QVERIFY(fdf);
            // One WriteBuf() call supplies the pointer and the other the length, so writing the
            // same data twice must give the same bytes.
            std::unique_ptr<CFDF_Document> again =
                CFDF_Document::ParseMemory(fdf->WriteBuf().raw_str(), fdf->WriteBuf().GetLength());
            QVERIFY2(again, qPrintable(path));
            // The result is left unchecked, because ImportFromFDF() returns false when the data
            // reaches no field, which can happen with an empty form.
            form.ImportFromFDF(again.get());
            for (int i = 0; i < doc->GetPageCount(); ++i)
                QVERIFY(form.FlattenPage(doc->GetPage(i)) >= 0);
            // A loop of its own, so that each page is looked at after all of them were flattened;
            // a widget that came back on an earlier page would show.
            for (int i = 0; i < doc->GetPageCount(); ++i)
                QCOMPARE(form.CountPageControls(doc->GetPage(i)), 0);
        }
        // The block above has ended the form by now; it works on the document that is closed here.
        FPDF_CloseDocument(handle);
    }
}

// Gives the exit code of `qpdf --check`, or -1 when it does not finish within a minute. The caller
// takes only 0 as clean, so warnings and timeouts count as not clean.
static int QpdfCheck(const QString& path) {
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", path});
    if (!qpdf.waitForFinished(60000))
        return -1;
    return qpdf.exitCode();
}

void TestFormsCorpus::flatteningKeepsCleanFilesClean() {
    if (QStandardPaths::findExecutable("qpdf").isEmpty())
        QSKIP("qpdf is not installed");
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    QTemporaryDir dir;
    QStringList failures;
    for (const QString& path : files) {
        // A file that qpdf already complains about would tell nothing about flattening, so only
        // those with code 0 go on.
        if (QpdfCheck(path) != 0)
            continue;
        ++m_Clean;
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        QVERIFY(handle);
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        // One name for every file of the row: each pass overwrites the result of the one before,
        // so it has to be checked within the same pass.
        QString out = dir.filePath("flat.pdf");
        {
            CPDF_InterForm form(doc);
            for (int i = 0; i < doc->GetPageCount(); ++i)
                form.FlattenPage(doc->GetPage(i));
            CFX_SafeFileWrite file(out.toStdString());
            CPDF_Creator creator(doc);
            // Commit() is reached only if Create() succeeded. The block then ends the writer, the
            // creator and the form before the document is closed and qpdf reads the result.
            QVERIFY(creator.Create(&file, 0) && file.Commit());
        }
        FPDF_CloseDocument(handle);
        int code = QpdfCheck(out);
        // Collected and not failed at once, so that one run names each file of the row that went
        // wrong.
        if (code != 0)
            failures << QString("%1: qpdf --check %2").arg(QDir(CorpusDir()).relativeFilePath(path)).arg(code);
        // No widget is left on any page.
        handle = FPDF_LoadDocument(out.toUtf8().constData(), nullptr);
        QVERIFY(handle);
        doc = CPDFDocumentFromFPDFDocument(handle);
        // The saved file is opened again and its /Annots read straight from the page dictionaries.
        // CPDF_InterForm, which did the flattening, has no part in judging it.
        for (int i = 0; i < doc->GetPageCount(); ++i) {
            CPDF_Array* annots = doc->GetPage(i)->GetArrayBy("Annots");
            // A page may have lost its /Annots, or may keep it for annotations of other kinds,
            // such as links.
            for (int j = 0; annots && j < annots->GetCount(); ++j) {
                CPDF_Dictionary* annot = annots->GetDictAt(j);
                if (annot && annot->GetNameBy("Subtype") == "Widget")
                    failures << QDir(CorpusDir()).relativeFilePath(path) + ": a widget is left";
            }
        }
        FPDF_CloseDocument(handle);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
}

// Over all rows: the comparison saw widgets, and flattening had clean files to work on.
void TestFormsCorpus::totals() {
    if (QStandardPaths::findExecutable("qpdf").isEmpty())
        QSKIP("qpdf is not installed");
    qInfo("widget agreement with qpdf: %d of %d widgets in %d files (%d explained differences)", m_Agreeing,
          m_Widgets, int(m_Files.size()), m_Explained);
    qInfo("flattened %d files that qpdf found clean", m_Clean);
    // Files can be passed over in the tests above, by a timeout or a failed check, without failing
    // a row. These two lines keep a run that compared nothing from passing.
    QVERIFY(m_Widgets > 0);
    QVERIFY(m_Clean > 0);
}

void TestFormsCorpus::xfaDocumentTypes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    // The types are the values that both FPDF_HasXFAField() and CPDFXFA_Document::GetDocType()
    // must give; the plain form stands for a file without XFA.
    QTest::newRow("dynamic 1") << "pdfjs/issue14130.pdf" << DOCTYPE_DYNAMIC_XFA;
    QTest::newRow("dynamic 2") << "pdfjs/xfa_filled_imm1344e.pdf" << DOCTYPE_DYNAMIC_XFA;
    QTest::newRow("static 1") << "pdfjs/annotation-choice-widget.pdf" << DOCTYPE_STATIC_XFA;
    QTest::newRow("static 2") << "pdfjs/annotation-text-widget.pdf" << DOCTYPE_STATIC_XFA;
    QTest::newRow("plain form") << "pdfjs/resetform.pdf" << DOCTYPE_PDF;
}

void TestFormsCorpus::xfaDocumentTypes() {
    QFETCH(QString, file);
    QFETCH(int, type);
    QString path = QDir(CorpusDir()).filePath(file);
    // The files are named one by one here, so a corpus without one of them skips that row, while
    // initTestCase() fails on a corpus without any form.
    if (!QFile::exists(path))
        QSKIP("corpus file missing");
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
    QVERIFY(handle);
    // Compared only where XFA is expected. That a plain form leaves the value alone is checked by
    // xfaDocumentTypes() of the form model tests.
    int found = -1;
    QCOMPARE(FPDF_HasXFAField(handle, &found), type != DOCTYPE_PDF);
    if (type != DOCTYPE_PDF)
        QCOMPARE(found, type);
    // The wrapper is made for the plain form too: loading must succeed there as well and give
    // DOCTYPE_PDF.
    CPDFXFA_Document wrapper(CPDFDocumentFromFPDFDocument(handle));
    QVERIFY(wrapper.LoadXFADoc());
    QCOMPARE(wrapper.GetDocType(), type);
    // Every PDF page is there.
    QVERIFY(wrapper.GetPageCount() > 0);
    QVERIFY(wrapper.GetPage(0));
}

QTEST_GUILESS_MAIN(TestFormsCorpus)
#include "tst_forms_corpus.moc"
