// The page's text editors driven by mouse and keys: new text at a click, page text edited in
// place over its glyphs (widths, Enter, Tab, Backspace, copy, paste, the change-font dialog), rich
// text with a bold word, the "RTF" text format, the text property panel, undo and redo, and the
// saved file read back by the outside tools.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QPainter>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "app/widgets/valuespinbox.h"
#include "annotations/annottextinspectordlg.h"
#include "app/fonts/fontpickers.h"
#include "app/fonts/sysfontlist.h"
#include "app/settings/globalsettings.h"
#include "app/theme/thememanager.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "pageview/annottextedit.h"
#include "pageview/dlgchangefont.h"
#include "pageview/rtftextedit.h"
#include "pageview/texteditor.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapetext.h"
#include "engine/font/cfx_font.h"
#include "tests/pageview/pageobjectfixture.h"
#include "tests/pdfbytes.h"

namespace {

const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

QPoint At(double x, double y) {
    return QPoint(qRound(x), qRound(792 - y));
}

// The widths of the character images of the editor, line by line.
QList<QList<int>> ImageWidths(QTextEdit* edit) {
    QList<QList<int>> lines;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        QList<int> widths;
        for (int pos = b.position(); pos < b.position() + b.length() - 1; ++pos) {
            QTextCursor c(edit->document());
            c.setPosition(pos + 1);
            widths << int(c.charFormat().toImageFormat().width());
        }
        lines << widths;
    }
    return lines;
}

QString Chars(PdfShapeText* text) {
    text->GetCharRects(nullptr, false);
    return text->GetCharTexts().join(QString());
}

// The text of a container's form as its parsed objects give it through their fonts: what the
// page shows and finds before the file is saved.
QString FormText(PDFShape* shape) {
    CPDF_FormObject* form =
        shape && shape->IsContainer() ? static_cast<PDFShape_Container*>(shape)->GetFormObject() : nullptr;
    if (!form || !form->m_pForm)
        return QString();
    QString out;
    for (const auto& object : *form->m_pForm->GetPageObjectList()) {
        if (!object->IsText())
            continue;
        auto* text = static_cast<CPDF_TextObject*>(object.get());
        CPDF_Font* font = text->m_TextState.GetFont();
        for (uint32_t code : text->GetCharCodes())
            if (font && code != CPDF_TextObject::kKerningCode)
                out += font->UnicodeFromCharCode(code).ToQString();
    }
    return out;
}

void Type(QWidget* w, const QString& text) {
    for (QChar c : text)
        QTest::keyClick(w, c.toLatin1() ? c.toLatin1() : ' ');
}

// Picks the page text at the point, opens it in place and types c at its end; null when no
// text is picked or no editor opens.
TextEditor* TypeAtEndInPlace(DocPage* page, QPoint at, char c) {
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, at);
    if (page->Model().PageObjects().activeIndex < 0)
        return nullptr;
    emit page->signalEditText();
    TextEditor* inPlace = page->GetTextEditor();
    if (!inPlace)
        return nullptr;
    QTest::keyClick(inPlace->Edit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(inPlace->Edit(), c);
    return inPlace;
}

}  // namespace

class TestTextEditors : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;
    QList<sys_font_list_t> fonts;

    // A page in the mode with the default font loaded for the text tools.
    DocPage* OpenPage(ObjectView& v, int mode) {
        v.doc->SetFontList(&fonts);
        DocPage* page = v.Open(fixture, mode);
        if (page)
            page->ViewSettings().SetFonts(&fonts);
        return page;
    }

    // Clicks with the Add Text tool and gives the new editor.
    TextEditor* NewTextAt(ObjectView& v, DocPage* page, QPoint at) {
        v.doc->SetTool(DocPageBase::AddText);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, at);
        return page->GetTextEditor();
    }

    void Check(const QString& file, const QString& words, const QString& embeddedFont) {
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", file}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString text = RunTool("pdftotext", {file, "-"});
        QVERIFY2(text.contains(words), qPrintable(text));
        const QString list = RunTool("pdffonts", {file});
        bool found = false;
        for (const QString& line : list.split('\n'))
            if (line.contains(embeddedFont))
                found = found || line.contains(QRegularExpression("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
        QVERIFY2(found, qPrintable(list));
    }

private slots:
    void initTestCase() {
        fixture = tmp.filePath("objects.pdf");
        QVERIFY(StartObjectTests(fixture));
        ScanFontFolders(&fonts, QString());
        QVERIFY(!fonts.isEmpty());
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetDefaultFont(s, "Liberation Sans");
        GlobalSettings::SetDefaultFontSize(s, 12);
        GlobalSettings::SetDefaultFontColor(s, 0);
        GlobalSettings::SetEditTextElementsAsBlocks(s, false);
        GlobalSettings::SetChangeFont(s, true);
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void init() { GlobalSettings::SetDefaultFontSize(GlobalSettings::Instance(), 12); }

    // Typing into a new text: the "A" of a font 667 thousandths wide at 12 points is 8 pixels;
    // ten characters of 4.4 pixels keep their total within one pixel of 44.
    void typedWidths_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("A at 12 points") << 12.0 << "A" << QList<int>{8};
        // "e" is 556 thousandths: 4.4 pixels at 7.9137 points.
        QTest::newRow("ten of 4.4") << 4.4 / 0.556 << "eeeeeeeeee" << QList<int>();
    }
    void typedWidths() {
        QFETCH(double, size);
        QFETCH(QString, typed);
        QFETCH(QList<int>, widths);
        GlobalSettings::SetDefaultFontSize(GlobalSettings::Instance(), size);
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        TextEditor* editor = NewTextAt(v, page, At(100, 400));
        QVERIFY(editor);
        Type(editor->Edit(), typed);
        const QList<QList<int>> lines = ImageWidths(editor->Edit());
        QCOMPARE(lines.size(), 1);
        if (!widths.isEmpty()) {
            QCOMPARE(lines[0], widths);
        } else {
            QCOMPARE(lines[0].size(), typed.size());
            int total = 0;
            for (int w : lines[0]) {
                QVERIFY2(w == 4 || w == 5, qPrintable(QString::number(w)));
                total += w;
            }
            QVERIFY2(std::abs(total - 44) <= 1, qPrintable(QString::number(total)));
        }
        QCOMPARE(Chars(editor->GetTextObject()), typed);
    }

    // On a page turned a quarter the new text is written turned back, so that it reads upright on
    // screen, and it is saved with its typed text.
    void newTextOnTurnedPage() {
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        v.doc->RotatePage(0, 1, false);
        QCOMPARE(page->GetRotation(), 1);
        TextEditor* editor = NewTextAt(v, page, QPoint(200, 100));
        QVERIFY(editor);
        Type(editor->Edit(), "Turned");
        PdfShapeText* text = editor->GetTextObject();
        QCOMPARE(Chars(text), QStringLiteral("Turned"));
        const CFX_Matrix m = text->GetTextObject()->GetTextMatrix();
        QCOMPARE(m.a, 0.0f);
        QCOMPARE(m.b, 1.0f);
        QCOMPARE(m.c, -1.0f);
        // Upright on screen: wider than high.
        QVERIFY2(text->GetRect().width() > text->GetRect().height(), qPrintable(QString("%1 x %2").arg(text->GetRect().width()).arg(text->GetRect().height())));
        QTest::keyClick(editor->Edit(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        const QString saved = tmp.filePath("turned.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        Check(saved, "Turned", "LiberationSans");
    }

    // The keys of the in-place editor, each on a fresh text "ab" / "cd".
    void keys_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("enter at the start") << "start enter" << QStringList{" ", "ab", "cd"};
        QTest::newRow("tab") << "end tab" << QStringList{"ab", "cd        "};
        QTest::newRow("backspace joins") << "firstend backspace backspace" << QStringList{"cd"};
    }
    void keys() {
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        TextEditor* editor = NewTextAt(v, page, At(100, 400));
        QVERIFY(editor);
        PlainTextEdit* edit = editor->Edit();
        Type(edit, "ab");
        QTest::keyClick(edit, Qt::Key_Return);
        Type(edit, "cd");
        for (const QString& step : script.split(' ')) {
            if (step == "start")
                QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
            else if (step == "end")
                QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
            else if (step == "firstend") {
                QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
                QTest::keyClick(edit, Qt::Key_End);
            } else if (step == "enter")
                QTest::keyClick(edit, Qt::Key_Return);
            else if (step == "tab")
                QTest::keyClick(edit, Qt::Key_Tab);
            else if (step == "backspace") {
                QTest::keyClick(edit, Qt::Key_Backspace);
                QCoreApplication::processEvents();
            }
        }
        QStringList got;
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
            QString line;
            for (int pos = b.position(); pos < b.position() + b.length() - 1; ++pos) {
                QTextCursor c(edit->document());
                c.setPosition(pos + 1);
                line += c.charFormat().toImageFormat().name().left(1);
            }
            got << line;
        }
        QCOMPARE(got, lines);
        // The text object holds the same characters, the lines one below the other.
        QCOMPARE(Chars(editor->GetTextObject()), lines.join(QString()));
        const QVector<CharItem> items = edit->GetCharItems();
        if (lines.size() > 1)
            QVERIFY(items.last().y < items.first().y);
    }

    // Text written upside down by its matrix with a negative size (so that it shows upright) opens
    // upright with a positive size and keeps its place and its characters.
    void upsideDownTextOpensUpright() {
        const QString file = tmp.filePath("upsidedown.pdf");
        FixturePage fixturePage;
        fixturePage.text = "Top";
        const QByteArray content = "BT /F1 -12 Tf -1 0 0 -1 300 300 Tm (Up) Tj ET";
        fixturePage.extra = "/Contents [11 0 R 1000 0 R]";
        QVERIFY(WriteFixturePdf(file, {fixturePage}, QByteArray(),
                                {"<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                                 "\nendstream"}));
        ObjectView v;
        v.doc->SetFontList(&fonts);
        DocPage* page = v.Open(file, EditAllObjects);
        QVERIFY(page);
        page->ViewSettings().SetFonts(&fonts);
        QCOMPARE(page->Model().PageObjects().shapes.size(), 2);
        auto* text = static_cast<PdfShapeText*>(page->Model().PageObjects().shapes[1]);
        const QRectF before = text->GetRectF();
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, text->GetRect().center());
        QCOMPARE(page->Model().PageObjects().activeIndex, 1);
        emit page->signalEditText();
        TextEditor* editor = page->GetTextEditor();
        QVERIFY(editor);
        QCOMPARE(editor->GetTextObject(), text);
        QCOMPARE(text->GetTextObject()->m_TextState.GetFontSize(), 12.0f);
        const CFX_Matrix m = text->GetTextObject()->GetTextMatrix();
        QCOMPARE(m.a, 1.0f);
        QCOMPARE(m.d, 1.0f);
        QCOMPARE(Chars(text), QStringLiteral("Up"));
        QVERIFY2(std::abs(text->GetRectF().left() - before.left()) < 12,
                 qPrintable(QString("%1 %2").arg(text->GetRectF().left()).arg(before.left())));
    }

    // Copying a selection across two lines gives both lines with one line feed; pasting text
    // whose characters the font lacks inserts the others without any dialog.
    void copyAndPaste() {
        QRawFont liberation(kLiberation, 12);
        QChar missing;
        for (ushort u : {0x263A, 0x2713, 0x4E2D})
            if (!liberation.supportsCharacter(QChar(u)))
                missing = QChar(u);
        QVERIFY(!missing.isNull());
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        TextEditor* editor = NewTextAt(v, page, At(100, 400));
        QVERIFY(editor);
        PlainTextEdit* edit = editor->Edit();
        Type(edit, "ab");
        QTest::keyClick(edit, Qt::Key_Return);
        Type(edit, "cd");
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab\ncd"));

        QSignalSpy errors(editor, &TextEditor::ShowErrorMessage);
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QApplication::clipboard()->setText(QString("x") + missing + "y\nz");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(Chars(editor->GetTextObject()), QStringLiteral("abcdxyz"));
        QCOMPARE(edit->document()->blockCount(), 3);
    }

    // With "change_font" off a typed character without a glyph opens the change-font dialog; the
    // font chosen in the real dialog is taken and the character can be typed.
    void changeFontDialog() {
        QRawFont liberation(kLiberation, 12), dejavu(kDejaVu, 12);
        QChar missing;
        for (ushort u : {0x263A, 0x2713, 0x2600})
            if (!liberation.supportsCharacter(QChar(u)) && dejavu.supportsCharacter(QChar(u)))
                missing = QChar(u);
        QVERIFY(!missing.isNull());
        GlobalSettings::SetChangeFont(GlobalSettings::Instance(), false);
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        page->ViewSettings().ReloadPreferences();
        TextEditor* editor = NewTextAt(v, page, At(100, 400));
        QVERIFY(editor);
        Type(editor->Edit(), "ab");
        bool answered = false;
        QTimer::singleShot(200, [&] {
            auto* dialog = qobject_cast<DlgChangeFont*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QComboBox* combo = dialog->FontCombo();
            const int i = combo->findText("DejaVu Sans", Qt::MatchStartsWith);
            if (i < 0)
                return;
            combo->setCurrentIndex(i);
            emit combo->activated(i);
            for (QAbstractButton* b : dialog->ButtonBox()->buttons())
                if (dialog->ButtonBox()->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    b->click();
            answered = true;
        });
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(missing));
        QApplication::sendEvent(editor->Edit(), &press);
        GlobalSettings::SetChangeFont(GlobalSettings::Instance(), true);
        QVERIFY(answered);
        PdfShapeText* text = editor->GetTextObject();
        QVERIFY2(text->GetFontDisplayName().startsWith("DejaVu Sans"), qPrintable(text->GetFontDisplayName()));
        QSignalSpy errors(editor, &TextEditor::ShowErrorMessage);
        QApplication::sendEvent(editor->Edit(), &press);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(Chars(text), QString("ab") + missing);
    }

    // New text and page text edited in place are saved in embedded fonts; each change is one
    // undo step and comes back with one redo.
    void savedAndUndone() {
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        TextEditor* editor = NewTextAt(v, page, At(100, 400));
        QVERIFY(editor);
        Type(editor->Edit(), "Typed here");
        QTest::keyClick(editor->Edit(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!page->GetTextEditor());
        v.doc->SetTool(DocPageBase::None);

        // The fixture's Helvetica text gets a font loaded for editing; "X" is typed at its end.
        TextEditor* inPlace = TypeAtEndInPlace(page, At(50, 748), 'X');
        QVERIFY(inPlace);
        PdfShapeText* edited = inPlace->GetTextObject();
        QCOMPARE(Chars(edited), QStringLiteral("Keep SECRET wordsX"));
        QVERIFY(edited->GetFont()->IsLoadedForEditing());
        QTest::keyClick(inPlace->Edit(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        page->CommitPendingChanges();

        // One undo takes the typed "X" back, one redo brings it again.
        const int depth = page->Model().UndoDepth();
        page->Model().Undo(false);
        QCOMPARE(page->Model().UndoDepth(), depth - 1);
        bool foundAfterUndo = false, foundAfterRedo = false;
        for (PDFShape* s : page->Model().PageObjects().shapes)
            if (s->IsText() && Chars(static_cast<PdfShapeText*>(s)).startsWith("Keep SECRET words"))
                foundAfterUndo = Chars(static_cast<PdfShapeText*>(s)).endsWith("X");
        QVERIFY(!foundAfterUndo);
        page->Model().Redo(false);
        for (PDFShape* s : page->Model().PageObjects().shapes)
            if (s->IsText() && Chars(static_cast<PdfShapeText*>(s)).startsWith("Keep SECRET words"))
                foundAfterRedo = Chars(static_cast<PdfShapeText*>(s)).endsWith("X");
        QVERIFY(foundAfterRedo);

        const QString saved = tmp.filePath("texts.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        Check(saved, "Typed here", "LiberationSans");
        // Helvetica's installed file has outlines that cannot be embedded: the text takes the
        // closest embeddable match.
        Check(saved, "Keep SECRET wordsX", "LiberationSans");
    }

    // Page text in fonts the machine lacks, edited in place, is set in an installed face of its
    // own family class: the descriptor's Serif or FixedPitch flag, else the name decides.
    void inPlaceEditKeepsFamilyClass_data() {
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("family");
        QTest::newRow("serif by its flag") << 700.0 << "Serif";
        QTest::newRow("serif by its name") << 600.0 << "Serif";
        QTest::newRow("sans by its name") << 500.0 << "Sans";
        QTest::newRow("mono by its flag") << 400.0 << "Mono";
    }
    void inPlaceEditKeepsFamilyClass() {
        QFETCH(double, y);
        QFETCH(QString, family);
        const QString file = tmp.filePath("classes.pdf");
        if (!QFileInfo::exists(file)) {
            const QByteArray content = "BT /F1 24 Tf 72 700 Td (Serif Heading) Tj ET BT /F2 24 Tf 72 600 Td (Roman Heading) Tj ET "
                                       "BT /F3 24 Tf 72 500 Td (Plain Heading) Tj ET BT /F4 24 Tf 72 400 Td (Fixed Heading) Tj ET";
            const QByteArray descriptor = "/Type /FontDescriptor /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 "
                                          "/Descent -200 /CapHeight 700 /StemV 80";
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(PdfFromObjects({
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
                "/F1 5 0 R /F2 7 0 R /F3 8 0 R /F4 9 0 R >> >> >>",
                "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                "<< /Type /Font /Subtype /TrueType /BaseFont /Heading-Bold /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                "<< " + descriptor + " /FontName /Heading-Bold /Flags 34 >>",
                "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPS-BoldMT /Encoding /WinAnsiEncoding >>",
                "<< /Type /Font /Subtype /TrueType /BaseFont /Verdana /Encoding /WinAnsiEncoding >>",
                "<< /Type /Font /Subtype /TrueType /BaseFont /Heading /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>",
                "<< " + descriptor + " /FontName /Heading /Flags 33 >>",
            }));
        }
        ObjectView v;
        v.doc->SetFontList(&fonts);
        DocPage* page = v.Open(file, EditAllObjects);
        QVERIFY(page);
        page->ViewSettings().SetFonts(&fonts);
        TextEditor* inPlace = TypeAtEndInPlace(page, At(90, y + 8), 'X');
        QVERIFY(inPlace);
        CPDF_Font* font = inPlace->GetTextObject()->GetFont();
        QVERIFY(font && font->IsLoadedForEditing());
        const QString face = QString::fromLatin1(font->GetFont()->GetFaceName().c_str());
        QVERIFY2(face.contains(family), qPrintable(face));
        if (family != "Sans")
            QVERIFY2(!face.contains("Sans") || family == "Mono", qPrintable(face));
        QTest::keyClick(inPlace->Edit(), Qt::Key_Escape);
    }

    // Pasted plain text becomes a new text object of two lines through the in-place editor, which
    // closes again; one undo removes it.
    void pastedText() {
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        v.doc->AddDefaultFont();
        QCursor::setPos(page->mapToGlobal(QPoint(300, 300)));
        const int before = page->Model().PageObjects().shapes.size();
        QCOMPARE(page->PasteText("Pasted\nlines"), 2);
        QVERIFY(!page->GetTextEditor());
        QCOMPARE(page->Model().PageObjects().shapes.size(), before + 1);
        int index = -1;
        auto* text = static_cast<PdfShapeText*>(page->GetCurrentShape(index));
        QVERIFY(text && text->IsText());
        QCOMPARE(Chars(text), QStringLiteral("Pastedlines"));
        const QVector<float>& ys = text->GetCharY();
        QVERIFY(ys.first() != ys.last());
        // Centred on the cursor.
        QVERIFY2(std::abs(text->GetRect().center().x() - 300) <= 2, qPrintable(QString::number(text->GetRect().center().x())));
        QVERIFY(std::abs(text->GetRect().center().y() - 300) <= 2);
        const QString saved = tmp.filePath("pasted.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        Check(saved, "Pasted\nlines", "LiberationSans");
        page->Model().Undo(false);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before);
    }

    // The window hands the text panel to the controller once, before the pages are made: the
    // rich-text editor a page opens takes the panel's formatting controls and gets the keys.
    void richTextTakesTheControllersPanel() {
        ObjectView v;
        AnnotTextInspectorDlg panel;
        v.doc->SetTextPropertyPanel([&panel] { return &panel; });
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        v.doc->SetTool(DocPageBase::AddRichText);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        RTFTextEdit* editor = page->GetRTFEditor();
        QVERIFY(editor);
        QVERIFY(panel.IsPageTextMode());
        QTRY_VERIFY(editor->hasFocus());
        Type(editor, "Plain ");
        panel.findChild<QToolButton*>("toolButton_bold")->click();
        Type(editor, "Bold");
        QCOMPARE(editor->toPlainText(), QStringLiteral("Plain Bold"));
        QTextCursor cursor = editor->textCursor();
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
        cursor.setPosition(3);
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Normal));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!page->GetRTFEditor());
    }

    // Add Rich Text at widget point (200, 300) at zoom 2 places a 30 x 30 container whose corner
    // is (100, 144) unzoomed; a word made bold in the panel is saved bold and in an embedded font.
    void richTextWithBoldWord() {
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        v.doc->SetZoomPercent(200);
        page = qobject_cast<DocPage*>(v.doc->GetPageWidget(0));
        QVERIFY(page);
        AnnotTextInspectorDlg panel;
        page->SetInspectorForEditors(&panel);
        v.doc->SetTool(DocPageBase::AddRichText);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        RTFTextEdit* editor = page->GetRTFEditor();
        QVERIFY(editor);
        QCOMPARE(page->GetTool(), unsigned(DocPageBase::None));
        int index = -1;
        PDFShape* container = page->GetCurrentShape(index);
        QVERIFY(container && container->IsContainer());
        QCOMPARE(container->GetRectF().topLeft(), QPointF(100, 144));
        QVERIFY(static_cast<PDFShape_Container*>(container)->IsEditing());
        QCOMPARE(panel.IsPageTextMode(), true);

        Type(editor, "Plain ");
        panel.findChild<QToolButton*>("toolButton_bold")->click();
        Type(editor, "Bold");
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!page->GetRTFEditor());
        QVERIFY(!static_cast<PDFShape_Container*>(container)->IsEditing());
        // Before any save the committed text reads back through the fonts it was written with.
        QCOMPARE(FormText(container), QStringLiteral("Plain Bold"));
        const QStringList lines = container->GetRichText().split('\n');
        const int bold = lines.indexOf("Bold");
        QVERIFY2(bold >= 0, qPrintable(container->GetRichText()));
        QCOMPARE(lines[bold + 6], QStringLiteral("75"));
        QCOMPARE(lines[lines.indexOf("Plain ") + 6], QStringLiteral("50"));
        // Sizes are stored at zoom 1: 12 points at zoom 2 are written as 12 / 1.33.
        QCOMPARE(lines[bold + 2].toDouble(), QString::number(12 / 1.33, 'g', 6).toDouble());

        // Reopened by a double click, the text comes back and the panel shows 12 points, bold.
        QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, container->GetRect().center());
        editor = page->GetRTFEditor();
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Plain Bold"));
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        editor->UpdateInspector();
        QVERIFY(std::abs(panel.GetFontSize() - 12) < 0.1);
        QVERIFY(panel.IsBold());
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!page->GetRTFEditor());

        // One undo removes the container, one redo brings it back.
        const int before = page->Model().PageObjects().shapes.size();
        page->Model().Undo(false);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before - 1);
        page->Model().Redo(false);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before);

        page->CommitPendingChanges();
        const QString saved = tmp.filePath("richtext.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        Check(saved, "Plain Bold", "Liberation");
    }

    // The "RTF" format: paragraphs and fragments round-trip; a fragment text that is "--block--"
    // or holds a line break comes back as it was; texts stored earlier read as before; sizes are
    // stored at zoom 1.
    void richTextFormat_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("texts");
        const QString rec = "\nLiberation Sans\n9.02256\n#000000\n0\n#000000\n%1\n0\n0\n0\n1\n";
        QTest::newRow("two paragraphs, two words each")
            << "--block--\none" + rec.arg(75) + "two" + rec.arg(50) + "--block--\nthree" + rec.arg(50) + "four" +
                   rec.arg(75)
            << QStringList{"one", "two", "three", "four"};
        QTest::newRow("escaped block line") << "--block--\n\x1B--block--" + rec.arg(50) << QStringList{"--block--"};
        QTest::newRow("escaped line feed") << "--block--\n\x1B" "a\\nb\\\\c" + rec.arg(50) << QStringList{QString("a") + QChar(QChar::LineSeparator) + "b\\c"};
    }
    void richTextFormat() {
        QFETCH(QString, stored);
        QFETCH(QStringList, texts);
        QWidget host;
        RTFTextEdit editor(&host, nullptr, nullptr, 0);
        editor.FromRichText(stored);
        QStringList got;
        for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next())
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
                got << it.fragment().text();
        QCOMPARE(got, texts);
        QCOMPARE(editor.ToRichText(), stored);
    }

    // Any fragment text survives writing and reading.
    void richTextAnyText() {
        QWidget host;
        RTFTextEdit first(&host, nullptr, nullptr, 0);
        QTextCursor c = first.textCursor();
        c.insertText("--block--");
        QTextCharFormat bold;
        bold.setFontWeight(75);
        c.insertText(QString("x") + QChar(QChar::LineSeparator) + "y\\" + QChar(0x1B), bold);
        const QString stored = first.ToRichText();
        RTFTextEdit second(&host, nullptr, nullptr, 0);
        second.FromRichText(stored);
        QCOMPARE(second.toPlainText(), first.toPlainText());
        QCOMPARE(second.ToRichText(), stored);
    }

    // Formatted text pasted into rich text arrives as its plain text only.
    void richTextPastesPlainText() {
        QWidget host;
        RTFTextEdit editor(&host, nullptr, nullptr, 0);
        auto* data = new QMimeData;
        data->setHtml("<b style=\"color:red\">loud</b>");
        data->setText("loud");
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QStringLiteral("loud"));
        const QStringList lines = editor.ToRichText().split('\n');
        QCOMPARE(lines.value(1), QStringLiteral("loud"));
        QCOMPARE(lines.value(4), QStringLiteral("#000000"));
        QCOMPARE(lines.value(7), QStringLiteral("50"));
    }

    // A text setter of the inspector closes the open editor and rebuilds the text blocks: the
    // forced blocks go, and in text-block mode the blocks come back.
    void settersCloseEditorsAndRebuildBlocks_data() {
        QTest::addColumn<bool>("blockMode");
        QTest::newRow("blocks off") << false;
        QTest::newRow("blocks on") << true;
    }
    void settersCloseEditorsAndRebuildBlocks() {
        QFETCH(bool, blockMode);
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetEditTextElementsAsBlocks(s, blockMode);
        ObjectView v;
        DocPage* page = OpenPage(v, EditText);
        GlobalSettings::SetEditTextElementsAsBlocks(s, false);
        QVERIFY(page);
        auto blocks = [page] {
            int n = 0;
            for (PDFShape* shape : page->Model().PageObjects().shapes)
                n += shape->IsTextBlock() ? 1 : 0;
            return n;
        };
        QVERIFY(page->BuildTextBlocks(true) >= 1);
        QVERIFY(blocks() >= 1);
        TextEditor* editor = NewTextAt(v, page, At(100, 400));
        QVERIFY(editor);
        Type(editor->Edit(), "ab");
        int text = -1;
        for (int i = 0; i < page->Model().PageObjects().shapes.size() && text < 0; ++i)
            if (page->Model().PageObjects().shapes[i]->IsText() &&
                page->Model().PageObjects().shapes[i]->GetText().contains("SECRET"))
                text = i;
        QVERIFY(text >= 0);
        page->SelectShapes({text}, text);
        page->Model().SetFontSize(20);
        QCoreApplication::processEvents();
        QVERIFY(!page->GetTextEditor());
        QCOMPARE(blocks() > 0, blockMode);
    }

    // A new free-text or callout comment takes the stored defaults of its kind through the
    // attached panel, whatever the panel showed before; a comment reopened later keeps its own.
    void newCommentsTakeStoredDefaults_data() {
        QTest::addColumn<bool>("callout");
        QTest::addColumn<double>("size");
        QTest::newRow("typewriter") << false << 17.0;
        QTest::newRow("callout") << true << 23.0;
    }
    void newCommentsTakeStoredDefaults() {
        QFETCH(bool, callout);
        QFETCH(double, size);
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetTypewriterFontSize(s, 17);
        GlobalSettings::SetTypewriterFontColor(s, QColor(Qt::darkGreen));
        GlobalSettings::BeginCalloutGroup(s);
        GlobalSettings::SetTypewriterFontSize(s, 23);
        GlobalSettings::SetTypewriterFontColor(s, QColor(Qt::darkGreen));
        s->EndGroup();
        ObjectView v;
        DocPage* page = OpenPage(v, EditHand);
        QVERIFY(page);
        AnnotTextInspectorDlg panel;
        panel.SetFontSize(9);
        panel.SetTextColor(Qt::blue);
        page->SetInspectorForEditors(&panel);
        if (callout) {
            page->SetTool(DocPageBase::CalloutComment);
            Drag(page, At(100, 700), At(200, 650));
        } else {
            page->SetTool(DocPageBase::TypewriterComment);
            QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(200, 400));
        }
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        QCOMPARE(editor->IsCallout(), callout);
        QCOMPARE(editor->GetFontSize(), size);
        QCOMPARE(panel.GetFontSize(), size);
        QCOMPARE(editor->CurrentFormat().textColor, QColor(Qt::darkGreen));
        AnnotShape* shape = editor->GetShape();
        QTest::keyClicks(editor, "Defaults");
        QTest::keyClick(editor, Qt::Key_Escape);
        for (int i = 0; i < 50 && page->GetAnnotTextEditor(); ++i)
            QTest::qWait(10);
        QVERIFY(!page->GetAnnotTextEditor());
        GlobalSettings::SetTypewriterFontSize(s, 30);
        GlobalSettings::BeginCalloutGroup(s);
        GlobalSettings::SetTypewriterFontSize(s, 30);
        s->EndGroup();
        page->SetTool(0);
        page->CreateAnnotTextEditor(shape, false);
        QVERIFY(page->GetAnnotTextEditor());
        QCOMPARE(page->GetAnnotTextEditor()->GetFontSize(), size);
        QCOMPARE(panel.GetFontSize(), size);
        page->ExitAnnotTextEditor();
        GlobalSettings::SetTypewriterFontSize(s, 12);
        GlobalSettings::SetTypewriterFontColor(s, QColor(Qt::red));
        GlobalSettings::BeginCalloutGroup(s);
        GlobalSettings::SetTypewriterFontSize(s, 12);
        GlobalSettings::SetTypewriterFontColor(s, QColor(Qt::red));
        s->EndGroup();
    }

    // Setters change the panel without signals; a user's change emits exactly one; "Auto" (the
    // size minimum) is never emitted; in callout mode the defaults live in group "callout".
    void inspectorSignals() {
        AnnotTextInspectorDlg panel;
        panel.SetPageTextMode(true);
        QSignalSpy bold(&panel, &AnnotTextInspectorBase::textBoldChange);
        QSignalSpy strike(&panel, &AnnotTextInspectorBase::textStrikethroughChange);
        QSignalSpy align(&panel, &AnnotTextInspectorBase::textAlignChange);
        QSignalSpy size(&panel, &AnnotTextInspectorBase::textSizeChange);
        panel.SetBold(true);
        panel.SetStrikethrough(true);
        panel.SetAlignment(false, true, false);
        panel.SetFontSize(20);
        QCOMPARE(bold.count() + strike.count() + align.count() + size.count(), 0);
        QVERIFY(panel.IsBold());
        QCOMPARE(panel.GetTextAlignment(), 1);
        panel.findChild<QToolButton*>("toolButton_bold")->click();
        panel.findChild<QToolButton*>("toolButton_strikethrough")->click();
        panel.findChild<QToolButton*>("toolButton_align_right")->click();
        QCOMPARE(bold.count(), 1);
        QCOMPARE(bold.first().first().toBool(), false);
        QCOMPARE(strike.count(), 1);
        QCOMPARE(align.count(), 1);
        QCOMPARE(align.first().first().toInt(), 2);
        QCOMPARE(panel.GetTextAlignment(), 2);
        // The size box announces a value when the user commits it.
        auto* sizeBox = panel.findChild<DoubleSpinBox*>("doubleSpinBox_fontSize");
        QVERIFY(sizeBox);
        sizeBox->setValue(sizeBox->minimum());
        sizeBox->EditingFinished();
        QCOMPARE(size.count(), 0);
        sizeBox->setValue(14);
        sizeBox->EditingFinished();
        QCOMPARE(size.count(), 1);

        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetTypewriterFontSize(s, 12);
        panel.SetCallout(true);
        panel.SetFontSize(31);
        panel.SaveDefaults();
        QCOMPARE(GlobalSettings::GetTypewriterFontSize(s), 12.0);
        GlobalSettings::BeginCalloutGroup(s);
        const double inGroup = GlobalSettings::GetTypewriterFontSize(s);
        s->EndGroup();
        QCOMPARE(inGroup, 31.0);
    }

    // The caret of the form field being typed in is a vertical line at the rectangle's left edge
    // that blinks every 500 ms while visible and stays away once hidden.
    void formFieldCaret() {
        ObjectView v;
        DocPage* page = OpenPage(v, EditHand);
        QVERIFY(page);
        auto black = [&] {
            const QImage image = page->grab(QRect(90, 90, 20, 40)).toImage();
            return qGray(image.pixel(10, 20)) < 64;
        };
        page->UpdateCaret(QRect(100, 100, 6, 20), true);
        bool shown = false, hidden = false;
        for (int i = 0; i < 15 && !(shown && hidden); ++i) {
            (black() ? shown : hidden) = true;
            QTest::qWait(100);
        }
        QVERIFY(shown && hidden);
        page->UpdateCaret(QRect(100, 100, 6, 20), false);
        for (int i = 0; i < 7; ++i) {
            QVERIFY(!black());
            QTest::qWait(100);
        }
    }

    // Screenshots under a real X server (run by the gui test with PARDEEL_SCREENSHOT_DIR set):
    // the in-place editor with its caret, and the rich-text editor beside the format panel.
    void screenshots() {
        const QString dir = qEnvironmentVariable("PARDEEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("screenshots are taken by the gui run");
        QDir().mkpath(dir);
        QApplication::setCursorFlashTime(0);
        ThemeManager::Initialize(false, 0);
        ObjectView v;
        DocPage* page = OpenPage(v, EditAllObjects);
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(&v.area));
        TextEditor* editor = NewTextAt(v, page, At(60, 700));
        QVERIFY(editor);
        Type(editor->Edit(), "New text");
        QTest::keyClick(editor->Edit(), Qt::Key_Left);
        QTest::qWait(300);
        const QPoint corner = editor->mapTo(&v.area, QPoint(0, 0));
        QImage shot = v.area.grab(QRect(corner - QPoint(40, 60), QSize(320, 140))).toImage();
        QVERIFY(shot.save(dir + "/texteditor-caret.png"));

        AnnotTextInspectorDlg panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        page->SetInspectorForEditors(&panel);
        v.doc->SetTool(DocPageBase::AddRichText);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(60, 600));
        RTFTextEdit* rtf = page->GetRTFEditor();
        QVERIFY(rtf);
        Type(rtf, "Rich ");
        panel.findChild<QToolButton*>("toolButton_bold")->click();
        Type(rtf, "bold");
        QTest::qWait(300);
        const QPoint at = rtf->mapTo(&v.area, QPoint(0, 0));
        const QImage left = v.area.grab(QRect(at - QPoint(40, 60), QSize(320, 200))).toImage();
        const QImage right = panel.grab().toImage();
        QImage both(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width(), 0, right);
        painter.end();
        QVERIFY(both.save(dir + "/richtext-editor-panel.png"));
    }
};

QTEST_MAIN(TestTextEditors)
#include "tst_texteditors.moc"
