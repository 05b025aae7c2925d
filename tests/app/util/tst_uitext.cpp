/*
 * Checks that each text function returns its exact English text when no translator is installed,
 * and that a translation is taken from the "QObject" context at the moment of the call. A
 * FakeTranslator is filled through Add, installed in the application, and then asked by Qt
 * whenever a text function looks up its source text. A null answer from it makes Qt go on to the
 * next translator and in the end to the source text, which is how an untranslated entry shows up
 * as English. The table test relies on no translator being installed, so the other tests take
 * theirs out again before they return.
 */
#include <QTranslator>
#include <QtTest>

#include "app/util/uitext.h"

namespace {

// A translator with entries in chosen contexts, so that the tests need no .qm file.
class FakeTranslator : public QTranslator {
public:
    // The unit separator between context and source keeps pairs apart that would otherwise run
    // together: "A" with "BC" and "AB" with "C" give different keys. translate() must build its
    // key in the same way, including the two encodings. Adding the same pair again replaces the
    // earlier translation.
    void Add(const char* context, const char* source, const QString& translation) {
        m_entries.insert(QString::fromLatin1(context) + QLatin1Char('\x1f') + QString::fromUtf8(source),
                         translation);
    }
    // The base class reports on loaded .qm data, of which there is none here. Without this
    // override installTranslator() would see an empty translator and return false, and the QVERIFY
    // around it would fail. For the same reason entries have to be added before the translator is
    // installed.
    bool isEmpty() const override { return m_entries.isEmpty(); }
    QString translate(const char* context,
                      const char* source,
                      const char* disambiguation,
                      int n) const override {
        // A plain lookup arrives with a null disambiguation and n equal to -1. Anything else gets
        // no translation, so a text function that began to pass a disambiguation or a count would
        // fall back to English and fail the tests that expect a translation.
        if (disambiguation || n != -1)
            return QString();
        // A missing key yields a default-constructed, therefore null, QString. Null matters here:
        // it is what tells Qt to keep looking.
        return m_entries.value(QString::fromLatin1(context) + QLatin1Char('\x1f') +
                               QString::fromUtf8(source));
    }

private:
    // Maps context, separator and source text, as joined in Add, to the translation.
    QHash<QString, QString> m_entries;
};

}  // namespace

class TestUiText : public QObject {
    Q_OBJECT
private slots:
    void englishTexts_data();
    void englishTexts();
    void onlyTheQObjectContextCounts();
    void languageSwitchTakesEffectAtTheNextCall();
};

using TextFunction = QString (*)();
// Lets the function pointer be stored in a QtTest data column and fetched again; addColumn needs a
// type known to the meta-type system.
Q_DECLARE_METATYPE(TextFunction)

void TestUiText::englishTexts_data() {
    // The rows hold the address of each function, not its result, so the call itself happens in
    // englishTexts.
    QTest::addColumn<TextFunction>("function");
    QTest::addColumn<QString>("text");

    // One or more from every group, with every kind of spelling detail.
    QTest::newRow("New") << &UiText::New << "New";
    // The dots are three full stops, not the single ellipsis character, and the comparison tells
    // the two apart.
    QTest::newRow("SaveAs") << &UiText::SaveAs << "Save As...";
    QTest::newRow("SelectAll") << &UiText::SelectAll << "Select All";
    QTest::newRow("DeleteObjectS") << &UiText::DeleteObjectS << "Delete Object(s)";
    QTest::newRow("Find") << &UiText::Find << "Find";
    QTest::newRow("PageLayout") << &UiText::PageLayout << "Page layout";
    QTest::newRow("SnapToGrid") << &UiText::SnapToGrid << "Snap To Grid";
    QTest::newRow("EditVectorImages") << &UiText::EditVectorImages << "Edit Vector Images";
    QTest::newRow("OCR") << &UiText::OCR << "OCR";
    QTest::newRow("AlignCenterVertical") << &UiText::AlignCenterVertical << "Align Center Vertical";
    QTest::newRow("Rotate90DegreesCounterclockwise")
        << &UiText::Rotate90DegreesCounterclockwise << "Rotate 90 degrees Counterclockwise";
    QTest::newRow("InsertPages") << &UiText::InsertPages << "Insert Pages...";
    QTest::newRow("NoPagesSelected") << &UiText::NoPagesSelected << "No pages selected.";
    QTest::newRow("BatesNumber") << &UiText::BatesNumber << "Bates Number";
    QTest::newRow("None") << &UiText::None << "None";
    QTest::newRow("Text") << &UiText::Text << "Text";
    QTest::newRow("CheckBox") << &UiText::CheckBox << "Check Box";
    QTest::newRow("AttachAFileAsAComment") << &UiText::AttachAFileAsAComment << "Attach a File as a Comment";
    QTest::newRow("Reviewed") << &UiText::Reviewed << "Reviewed";
    QTest::newRow("SearchAndRedact") << &UiText::SearchAndRedact << "Search And Redact";
    QTest::newRow("DocumentJavaScript") << &UiText::DocumentJavaScript << "Document JavaScript";
    QTest::newRow("AutosaveOnDocumentWillBeSaved")
        << &UiText::AutosaveOnDocumentWillBeSaved << "Autosave on. Document will be saved automatically.";
    // The double spaces between the sentences belong to the source text. It is also the
    // translation key, so tidying them would lose existing translations as well as fail this row.
    QTest::newRow("ThisDocumentContainsStaticXFAForms")
        << &UiText::ThisDocumentContainsStaticXFAForms
        << "This document contains static XFA forms.  Static XFA forms will be converted into PDF forms.  "
           "This behavior can be changed in settings.";
    QTest::newRow("ThisDocumentIsXFABasedXFA")
        << &UiText::ThisDocumentIsXFABasedXFA
        << "This document is XFA-based.  XFA-based PDF documents can be viewed, but they cannot be edited.";
    QTest::newRow("ThisDocumentIsProtectedYouDo")
        << &UiText::ThisDocumentIsProtectedYouDo
        << "This document is protected.  You do not have permissions to edit this document";
    // The function name does not reveal the closing punctuation: this text ends in a full stop,
    // the next one in an exclamation mark.
    QTest::newRow("Error") << &UiText::Error << "Error.";
    QTest::newRow("ErrorLoadingImage") << &UiText::ErrorLoadingImage << "Error Loading Image!";
    QTest::newRow("CertificateNotFoundPleaseInsertToken")
        << &UiText::CertificateNotFoundPleaseInsertToken
        << "Certificate not found. Please, insert token/USB smart-card and try again.";
    QTest::newRow("PleaseRemoveThePrintoutOfFirst")
        << &UiText::PleaseRemoveThePrintoutOfFirst
        << "Please remove the printout of first side from tray and place it in the input bin. Then press Ok "
           "to continue printing.";
    // The trailing space is part of the text and is compared too.
    QTest::newRow("IncorrectDateTimeFormatPleaseInsert")
        << &UiText::IncorrectDateTimeFormatPleaseInsert
        << "Incorrect date/time format. Please, insert date/time to match format: ";
    QTest::newRow("IssuedBy") << &UiText::IssuedBy << "Issued by:";
    QTest::newRow("Expires") << &UiText::Expires << "Expires";
}

void TestUiText::englishTexts() {
    QFETCH(TextFunction, function);
    QFETCH(QString, text);
    QCOMPARE(function(), text);
}

void TestUiText::onlyTheQObjectContextCounts() {
    FakeTranslator translator;
    // Both this entry and the next have a source text that matches a function called below but sit
    // in another context. A lookup that ignored the context would return the French text.
    translator.Add("ObjectInspector", "Text", QStringLiteral("Texte de l'inspecteur"));
    translator.Add("MainWindow", "Delete Pages", QStringLiteral("Supprimer (fenêtre)"));
    // The control entry: it proves that the translator is really being asked, so that the two
    // English results below mean something.
    translator.Add("QObject", "Sticky Note", QStringLiteral("Note"));
    QVERIFY(QCoreApplication::installTranslator(&translator));

    QCOMPARE(UiText::Text(), QStringLiteral("Text"));
    QCOMPARE(UiText::DeletePages(), QStringLiteral("Delete Pages"));
    QCOMPARE(UiText::StickyNote(), QStringLiteral("Note"));

    QCoreApplication::removeTranslator(&translator);
    // Back to English straight after the removal, so no translated text may be cached between
    // calls.
    QCOMPARE(UiText::StickyNote(), QStringLiteral("Sticky Note"));
}

void TestUiText::languageSwitchTakesEffectAtTheNextCall() {
    FakeTranslator german;
    german.Add("QObject", "Delete Pages", QStringLiteral("Seiten löschen"));
    FakeTranslator french;
    french.Add("QObject", "Delete Pages", QStringLiteral("Supprimer des pages"));

    QVERIFY(QCoreApplication::installTranslator(&german));
    // Kept as a plain QString to show, after the switch, that text already handed out does not
    // change. Whoever displays it has to call the function again.
    const QString before = UiText::DeletePages();
    QCOMPARE(before, QStringLiteral("Seiten löschen"));

    // Qt asks the translator installed last first, so French would win in any case; taking German
    // out leaves a single source for the next result.
    QCoreApplication::removeTranslator(&german);
    QVERIFY(QCoreApplication::installTranslator(&french));
    QCOMPARE(UiText::DeletePages(), QStringLiteral("Supprimer des pages"));
    QCOMPARE(before, QStringLiteral("Seiten löschen"));
    QCoreApplication::removeTranslator(&french);
}

// A QCoreApplication is enough, since translators are installed there and no widget is created.
QTEST_GUILESS_MAIN(TestUiText)
#include "tst_uitext.moc"
