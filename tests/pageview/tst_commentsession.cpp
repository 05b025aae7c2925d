// A user's first comments on a page view: the typewriter is drawn on screen from the appearance
// the file will hold and its box holds its line; the click that closes its editor adds nothing;
// a placed note leaves no tool armed; and a document without a form gains no form dictionary
// when its comments are saved.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "document/editmode.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "pageview/annottextedit.h"
#include "shapes/annotshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

void Click(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

QList<AnnotShape*> FreeTexts(DocPage* page) {
    QList<AnnotShape*> found;
    for (PDFShape* s : page->Model().PageObjects().shapes)
        if (s->IsAnnotation() && static_cast<AnnotShape*>(s)->GetSubtypeName() == QLatin1String("FreeText"))
            found << static_cast<AnnotShape*>(s);
    return found;
}

int Annotations(DocPage* page) {
    int n = 0;
    for (PDFShape* s : page->Model().PageObjects().shapes)
        n += s->IsAnnotation() ? 1 : 0;
    return n;
}

// Share of pixels of two same-sized pictures whose colours differ by more than a little.
double DifferingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 96)
                ++differing;
        }
    return double(differing) / (x.width() * x.height());
}

// Dark pixels: where text is drawn.
int InkPixels(const QImage& image) {
    int n = 0;
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += qGray(x.pixel(col, row)) < 160 ? 1 : 0;
    return n;
}

}  // namespace

class TestCommentSession : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

    // A typewriter typed on the page, closed by a click elsewhere.
    AnnotShape* TypeTypewriter(ObjectView& v, DocPage* page, const QString& text, QPoint at = QPoint(100, 300)) {
        v.doc->SetTool(DocPageBase::TypewriterComment);
        page->SetTool(DocPageBase::TypewriterComment);
        Click(page, at);
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        if (!editor)
            return nullptr;
        QTest::keyClicks(editor, text);
        Click(page, QPoint(400, 650));
        QCoreApplication::processEvents();
        return FreeTexts(page).isEmpty() ? nullptr : FreeTexts(page).last();
    }

private slots:
    void initTestCase() {
        QVERIFY(StartObjectTests(tmp.filePath("objects.pdf")));
        fixture = tmp.filePath("objects.pdf");
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // The text drawn on screen once the editor closed is the text of the saved file, and the box
    // holds it on one line; the closing click makes no second, empty typewriter.
    void typewriterOnScreenAsSaved() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        const int before = Annotations(page);
        AnnotShape* letter = TypeTypewriter(v, page, QStringLiteral("T"), QPoint(100, 550));
        QVERIFY(letter);
        AnnotShape* shape = TypeTypewriter(v, page, QStringLiteral("Typewriter text"));
        QVERIFY(shape && shape != letter);
        QVERIFY(!page->GetAnnotTextEditor());
        QCOMPARE(FreeTexts(page).size(), 2);
        QCOMPARE(Annotations(page), before + 2);

        // Twelve-point text: "Typewriter text" needs about 80 points, on one line, as high as the
        // box of one letter.
        auto size = [](AnnotShape* a) {
            CPDF_Array* rect = a->GetAnnotDict()->GetArrayBy("Rect");
            return rect && rect->GetCount() == 4 ? QSizeF(std::abs(rect->GetNumberAt(2) - rect->GetNumberAt(0)),
                                                          std::abs(rect->GetNumberAt(3) - rect->GetNumberAt(1)))
                                                 : QSizeF();
        };
        const QSizeF one = size(letter), line = size(shape);
        QVERIFY2(line.width() > 75 && std::abs(line.height() - one.height()) < 2,
                 qPrintable(QStringLiteral("%1 x %2, one letter %3 x %4")
                                .arg(line.width()).arg(line.height()).arg(one.width()).arg(one.height())));

        const QRect box = shape->GetRect().adjusted(-2, -2, 2, 2);
        // Without the hover frame, the screen shows just the comment.
        page->SetHoveredComment(-1);
        page->repaint();
        const QImage screen = page->grab(box).toImage();
        QVERIFY(InkPixels(screen) > 40);

        const QString saved = tmp.filePath("typewriter.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        ObjectView reopened;
        DocPage* again = reopened.Open(saved, EditHand);
        QVERIFY(again);
        again->repaint();
        const QImage file = again->grab(box).toImage();
        const double share = DifferingShare(screen, file);
        if (share > 0.02) {
            screen.save(tmp.filePath("screen.png"));
            file.save(tmp.filePath("file.png"));
        }
        QVERIFY2(share <= 0.02, qPrintable(QStringLiteral("%1 of the box differs").arg(share)));
    }

    // A note placed with the note tool leaves the tool disarmed: the next click adds nothing.
    void noteToolEndsAfterOneNote() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        const int before = Annotations(page);
        v.doc->SetTool(DocPageBase::AddStickyNote);
        Click(page, QPoint(300, 300));
        page->CloseStickyNotePopups();
        QCOMPARE(Annotations(page), before + 1);
        QCOMPARE(v.doc->GetTool(), 0);
        Click(page, QPoint(200, 500));
        QCOMPARE(Annotations(page), before + 1);
        // A tool that stays armed (highlight) keeps the document's tool until Escape.
        v.doc->SetTool(DocPageBase::Highlight);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        v.doc->KeyPressed(&escape);
        QCOMPARE(v.doc->GetTool(), 0);
        Drag(page, QPoint(30, 42), QPoint(150, 42));
        QCOMPARE(Annotations(page), before + 1);
    }

    // Comments saved in a document without a form leave it without one; a document with a form
    // keeps its fields.
    void noFormDictionaryForComments_data() {
        QTest::addColumn<bool>("withForm");
        QTest::newRow("no form") << false;
        QTest::newRow("form") << true;
    }
    void noFormDictionaryForComments() {
        QFETCH(bool, withForm);
        QString source = fixture;
        if (withForm) {
            source = tmp.filePath("form.pdf");
            FixturePage p;
            p.text = "Form";
            p.extra = "/Annots [1000 0 R]";
            QVERIFY(WriteFixturePdf(source, {p},
                                    "/AcroForm << /Fields [1000 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R "
                                    ">> >> >>",
                                    {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [50 600 200 620] /F 4 "
                                     "/DA (/Helv 10 Tf 0 g) /P 10 0 R >>"}));
        }
        ObjectView v;
        DocPage* page = v.Open(source, EditHand);
        QVERIFY(page);
        QVERIFY(TypeTypewriter(v, page, QStringLiteral("Noted")));
        v.doc->SetTool(DocPageBase::AddStickyNote);
        Click(page, QPoint(300, 400));
        page->CloseStickyNotePopups();
        v.doc->SetTool(DocPageBase::RectangleComment);
        page->SetTool(DocPageBase::RectangleComment);
        Drag(page, QPoint(300, 500), QPoint(380, 560));
        const QString saved = tmp.filePath(withForm ? "form-saved.pdf" : "plain-saved.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString root = RunTool("qpdf", {"--show-object=trailer", saved});
        const QString catalog =
            RunTool("qpdf", {"--show-object=" + QString(root).section("/Root ", 1).section(" R", 0, 0).replace(' ', ','),
                             saved});
        if (withForm) {
            QVERIFY2(catalog.contains("/AcroForm"), qPrintable(catalog));
            const QString fields = RunTool("qpdf", {"--json", "--json-key=acroform", saved});
            QVERIFY2(fields.contains("\"fullname\": \"Name\""), qPrintable(fields));
        } else {
            QVERIFY2(!catalog.contains("/AcroForm"), qPrintable(catalog));
        }
        // The outside renderer reads the form without complaint.
        const QString rendered = RunTool("pdftoppm", {"-r", "20", "-png", saved, tmp.filePath("probe")}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(!rendered.contains("Fields"), qPrintable(rendered));
    }
};

QTEST_MAIN(TestCommentSession)
#include "tst_commentsession.moc"
