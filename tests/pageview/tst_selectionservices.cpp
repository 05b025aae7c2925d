// The page view's services on the selection: inspector setters, geometry and alignment, grid
// snapping, printing's coloured strokes, copy, cut, paste and delete (within a page, across pages
// and across documents), and the object menu's image, layer and signature actions. Selections are
// made with the mouse; dialogs and message boxes are answered through their real widgets.
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/fonts/sysfontlist.h"
#include "tests/support/openerstub.h"
#include "tests/support/testfonts.h"
#include "app/settings/globalsettings.h"
#include "document/pagecopyrecord.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "shapes/annotshape.h"
#include "engine_ext/writer/optimizeoptions.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Page 1 (612 x 792): the text "Keep" at the top, a red stroke-only line at y 100, a red
// stroke-only line at y 150 whose stroke is already fully transparent, a blue filled rectangle
// over 200..280 x 500..560, a 2 x 2 image over 400..440 x 300..340, a green square over
// 300..350 x 600..650 on the layer "Hidden" (off), a text field "Name" and a signed signature
// field "Sig1". Page 2 holds the text "Second".
bool WriteServicesPdf(const QString& path) {
    FixturePage first;
    first.text = "Keep";
    first.extra = "/Annots [1000 0 R 1004 0 R] /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 1002 0 R >> "
                  "/ExtGState << /GS1 1003 0 R >> /Properties << /OC1 1006 0 R >> >> /Contents [11 0 R 1001 0 R]";
    FixturePage second;
    second.text = "Second";
    const QByteArray drawing = "q 1 0 0 RG 2 w 100 100 m 200 100 l S Q "
                               "q /GS1 gs 1 0 0 RG 2 w 100 150 m 200 150 l S Q "
                               "q 0 0 1 rg 200 500 80 60 re f Q "
                               "q 40 0 0 40 400 300 cm /Im1 Do Q "
                               "/OC /OC1 BDC q 0 1 0 rg 300 600 50 50 re f Q EMC";
    return WriteFixturePdf(
        path, {first, second},
        "/AcroForm << /Fields [1000 0 R 1004 0 R] >> /OCProperties << /OCGs [1006 0 R] /D << /OFF [1006 0 R] >> >>",
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [50 600 200 620] /F 4 /P 10 0 R >>",
         "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Length 4 >>\nstream\n\x10\x80\x80\x10\nendstream",
         "<< /Type /ExtGState /CA 0 /ca 0 >>",
         "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig1) /Rect [50 650 200 690] /V 1005 0 R /F 4 /P 10 0 R >>",
         "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <3082ABCD> "
         "/ByteRange [0 0 0 0] >>",
         "<< /Type /OCG /Name (Hidden) >>"});
}

QPoint At(double x, double y) {
    return QPoint(qRound(x), qRound(792 - y));
}

int Find(DocPage* page, const std::function<bool(PDFShape*)>& what, int nth = 0) {
    for (int i = 0; i < page->Model().PageObjects().shapes.size(); ++i)
        if (what(page->Model().PageObjects().shapes[i]) && nth-- == 0)
            return i;
    return -1;
}

bool IsImage(PDFShape* s) { return s->IsImage(); }
bool IsStrokeOnly(PDFShape* s) {
    bool fill = false, stroke = false;
    s->GetFillStroke(fill, stroke);
    return s->IsPath() && stroke && !fill;
}

float StrokeAlpha(PDFShape* s) {
    return s->GetPageObject()->m_GeneralState.GetStrokeAlpha();
}

// Runs answer every 20 ms until it returns true (for modal dialogs and menus opened later).
void AnswerWhenShown(std::function<bool()> answer) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (answer()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

template <class T>
T* ShownModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Opens the page's context menu at the point and triggers the item with that text.
void ChooseFromMenu(DocPage* page, QPoint at, const QString& item) {
    AnswerWhenShown([item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (QAction* a : menu->actions())
            if (a->text() == item) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return true;
            }
        menu->close();
        return true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, page->mapToGlobal(at));
    QApplication::sendEvent(page, &event);
}

// The file dialog takes the name and is accepted (with the filter, when given).
void AnswerFileDialog(const QString& name, const QString& filter = QString()) {
    AnswerWhenShown([name, filter] {
        auto* dialog = ShownModal<QFileDialog>();
        if (!dialog)
            return false;
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        dialog->selectFile(name);
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(name);
        static_cast<QDialog*>(dialog)->accept();
        return true;
    });
}

void ClickMessageButton(const QString& text, QString* shownText = nullptr) {
    AnswerWhenShown([text, shownText] {
        auto* box = ShownModal<QMessageBox>();
        if (!box)
            return false;
        if (shownText)
            *shownText = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text || text.isEmpty()) {
                b->click();
                return true;
            }
        box->reject();
        return true;
    });
}

// Image processing that records the operations it was given and inverts the pixels.
class RecordingImageServices : public DocPageBase::ImageServices {
public:
    QList<QList<DocPageBase::ImageOperation>> calls;
    int scanned = 0;
    QImage ApplyOperations(const QImage& image, const QList<DocPageBase::ImageOperation>& operations) override {
        calls << operations;
        QImage out = image.convertToFormat(QImage::Format_RGB32);
        out.invertPixels();
        return out;
    }
    QImage ProcessScanned(const QImage& image, bool, bool) override {
        ++scanned;
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

QImage ImageWithDpm(int dotsPerMetre) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

}  // namespace

class TestSelectionServices : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

    DocPage* Open(ObjectView& v, int mode) {
        DocPage* page = v.Open(fixture, mode);
        if (page)
            page->activateWindow();
        return page;
    }

    void CheckSaved(ObjectView& v, const QString& name) {
        const QString saved = tmp.filePath(name);
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
    }

private slots:
    void initTestCase() {
        fixture = tmp.filePath("services.pdf");
        QVERIFY(StartObjectTests(fixture));
        QVERIFY(WriteServicesPdf(fixture));
        GlobalSettings::SetExportImagePath(GlobalSettings::Instance(), QString());
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // A shape on a switched-off layer is never hit, whether clicked or banded.
    void hiddenLayerNotHit() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        const int square = Find(page, [](PDFShape* s) { return s->GetLayerObjNum() == 1006; });
        QVERIFY(square >= 0);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(325, 625));
        QVERIFY(page->Model().PageObjects().activeIndex != square);
        Drag(page, At(290, 660), At(360, 590));
        QVERIFY(!page->Model().PageObjects().shapes[square]->IsSelected());
    }

    // Text and path setters touch only their own kind; one undo step each.
    void settersByKind() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QSignalSpy changes(page, &PageWidget::changeShapes);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(420, 320));
        const int path = Find(page, [](PDFShape* s) { return s->IsPath() && !IsStrokeOnly(s); });
        const int image = Find(page, IsImage);
        const int depth = page->Model().UndoDepth();
        // Only an image would be touched by opacity: nothing changes, nothing is recorded.
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(500, 700));
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        page->Model().SetOpacity(0.5, 0.5);
        QCOMPARE(page->Model().UndoDepth(), depth);
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(240, 530));
        page->Model().SetTextColors(Qt::red, Qt::red);
        QCOMPARE(page->Model().UndoDepth(), depth);
        page->Model().SetPathColors(Qt::green, Qt::green);
        QCOMPARE(page->Model().UndoDepth(), depth + 1);
        QCOMPARE(page->Model().PageObjects().shapes[path]->GetFillColor(), QColor(Qt::green));
        QCOMPARE(GlobalSettings::GetDefaultPathColorFill(GlobalSettings::Instance()), QColor(Qt::green));
        QVERIFY(changes.count() > 0);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes[path]->GetFillColor(), QColor(Qt::blue));
        (void)image;
    }

    // Width and height have a floor of 2.5 points; left, right and centre alignment against the
    // page when one shape is selected; rotation and fit-to-page are one undo step each.
    void geometry() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        const int image = page->Model().PageObjects().activeIndex;
        PDFShape* shape = page->Model().PageObjects().shapes[image];
        page->Model().SetWidth(true, 1);
        QVERIFY(qAbs(shape->GetRectF().width() - 2.5) < 0.05);
        page->Model().SetWidth(true, 40);
        page->Model().SetLeft(true, 10);
        QVERIFY(qAbs(shape->GetRectF().left() - 10) < 0.05);
        page->Model().Align(Alignment::Right);
        QVERIFY(qAbs(shape->GetRectF().right() - 612) < 0.05);
        page->Model().Align(Alignment::CenterVertical);
        QVERIFY(qAbs(shape->GetRectF().center().y() - 396) < 0.05);
        const int depth = page->Model().UndoDepth();
        page->Model().RotateObjects(90);
        QCOMPARE(page->Model().UndoDepth(), depth + 1);
        page->Model().FitActiveToPage();
        QCOMPARE(page->Model().UndoDepth(), depth + 2);
        QVERIFY(qAbs(shape->GetRectF().width() - 612) < 0.05);
        QVERIFY(qAbs(shape->GetRectF().height() - 792) < 0.05);
        QVERIFY(qAbs(shape->GetRectF().left()) < 0.05 && qAbs(shape->GetRectF().top()) < 0.05);
        page->Model().Undo(true);
        QVERIFY(qAbs(page->Model().PageObjects().shapes[image]->GetRectF().width() - 612) > 1);
        CheckSaved(v, "geometry.pdf");
    }

    // With a grid step of 50 points a drag that leaves the left edge at 74 snaps to 50, at 76
    // to 100.
    void gridSnapping_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("snapped");
        QTest::newRow("74 -> 50") << 74 << 50;
        QTest::newRow("76 -> 100") << 76 << 100;
    }
    void gridSnapping() {
        QFETCH(int, left);
        QFETCH(int, snapped);
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        page->ViewSettings().SetGrid({100, 100, 2, 0, 0, 0.5, QColor(Qt::gray), true});
        page->ViewSettings().SetSnapToGrid(true);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        PDFShape* shape = page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex];
        Drag(page, At(420, 320), At(420 - (400 - left), 320));
        QVERIFY(qAbs(shape->GetRectF().left() - snapped) < 0.05);
    }

    // Printing hides the opaque coloured stroke-only line and restores exactly what it took:
    // the line that was transparent before stays transparent.
    void printHideRestoresExactly() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        const int opaque = Find(page, IsStrokeOnly, 0), clear = Find(page, IsStrokeOnly, 1);
        QVERIFY(opaque >= 0 && clear >= 0);
        QCOMPARE(StrokeAlpha(page->Model().PageObjects().shapes[clear]), 0.0f);
        const auto hidden = page->HideColoredStrokesForPrinting();
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden[0].shape, page->Model().PageObjects().shapes[opaque]);
        QCOMPARE(hidden[0].strokeAlpha, 1.0f);
        QCOMPARE(StrokeAlpha(page->Model().PageObjects().shapes[opaque]), 0.0f);
        QCOMPARE(page->TakeColouredHairlines(), QList<PDFShape*>{page->Model().PageObjects().shapes[opaque]});
        QCOMPARE(StrokeAlpha(page->Model().PageObjects().shapes[opaque]), 1.0f);
        QCOMPARE(StrokeAlpha(page->Model().PageObjects().shapes[clear]), 0.0f);
        QVERIFY(!page->IsModified(false));
    }

    // Copy and paste in place, on the second page and in a second document (the field takes a
    // free name); one undo removes a paste.
    void copyPaste() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(420, 320));
        const QPointF originalGap =
            page->Model().PageObjects().shapes[Find(page, IsImage)]->GetRectF().topLeft() -
            page->Model()
                .PageObjects()
                .shapes[Find(page, [](PDFShape* s) { return s->IsPath() && !IsStrokeOnly(s); })]
                ->GetRectF()
                .topLeft();
        QVector<PageCopyRecord> records;
        v.doc->CopySelection(records);
        QCOMPARE(records.size(), 2);
        // The active image also went to the system clipboard as a bitmap.
        QVERIFY(!QApplication::clipboard()->image().isNull());
        const int before = page->Model().PageObjects().shapes.size();
        v.doc->PasteObjects(records, false, {}, true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before + 2);
        // The two copies keep their distance.
        QVector<int> selected;
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected.size(), 2);
        const QPointF gap = page->Model().PageObjects().shapes[selected[1]]->GetRectF().topLeft() -
                            page->Model().PageObjects().shapes[selected[0]]->GetRectF().topLeft();
        QVERIFY(qAbs(gap.x() - originalGap.x()) < 0.5 && qAbs(gap.y() - originalGap.y()) < 0.5);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before);
        // Onto page 2.
        v.doc->PasteObjects(records, true, {1}, true);
        auto* second = qobject_cast<DocPage*>(v.doc->GetPageWidget(1));
        QVERIFY(second && second->Model().PageObjects().shapes.size() >= 3);
        CheckSaved(v, "pasted-pages.pdf");
        // Page 2 of the saved file shows the pasted rectangle at its copied place.
        RunTool("pdftoppm", {"-f", "2", "-l", "2", "-r", "72", "-png", "-singlefile", tmp.filePath("pasted-pages.pdf"),
                             tmp.filePath("page2")});
        const QImage shown(tmp.filePath("page2.png"));
        QVERIFY(!shown.isNull());
        QCOMPARE(QColor(shown.pixel(At(240, 530))), QColor(Qt::blue));
        QCOMPARE(QColor(shown.pixel(At(240, 400))), QColor(Qt::white));

        // The text field into another document that has a field of that name.
        page->SetEditMode(EditForms, false);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(100, 610));
        QVERIFY(page->Model().PageObjects().activeIndex >= 0);
        QVector<PageCopyRecord> field;
        v.doc->CopySelection(field);
        QCOMPARE(field.size(), 1);
        ObjectView other;
        DocPage* target = Open(other, EditForms);
        QVERIFY(target);
        const int count = target->Model().PageObjects().shapes.size();
        other.doc->PasteObjects(field, false, {}, true);
        QCOMPARE(target->Model().PageObjects().shapes.size(), count + 1);
        auto* pasted = static_cast<AnnotShape*>(target->Model().PageObjects().shapes.last());
        QCOMPARE(pasted->GetFieldName(), QStringLiteral("Name_1"));
        CheckSaved(other, "pasted-field.pdf");
    }

    // A web address becomes blue text, an underline and a link with a URI action; one undo
    // removes all three.
    void pasteWebAddress() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QList<sys_font_list_t> fonts = LiberationSansFonts();
        v.doc->SetFontList(&fonts);
        GlobalSettings::SetDefaultFont(GlobalSettings::Instance(), "Liberation Sans");
        QCursor::setPos(page->mapToGlobal(At(300, 300)));
        const int before = page->Model().PageObjects().shapes.size();
        QCOMPARE(page->PasteText(QStringLiteral("https://example.com/page")), 2);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before + 3);
        const int link = Find(page, [](PDFShape* s) { return s->IsLink(); });
        QVERIFY(link >= 0);
        CPDF_Dictionary* action = static_cast<AnnotShape*>(page->Model().PageObjects().shapes[link])
                                      ->GetAnnotDict()
                                      ->GetDictBy("A");
        QVERIFY(action);
        QCOMPARE(QByteArray(action->GetStringBy("URI").c_str()), QByteArray("https://example.com/page"));
        QVERIFY(Find(page, [](PDFShape* s) {
                    return s->IsAnnotation() && static_cast<AnnotShape*>(s)->GetSubtypeName() == "Underline";
                }) >= 0);
        const int text = Find(page, [](PDFShape* s) { return s->IsText() && s->GetText().contains("example"); });
        QVERIFY(text >= 0);
        QCOMPARE(page->Model().PageObjects().shapes[text]->GetFillColor(), QColor(2, 2, 230));
        CheckSaved(v, "url.pdf");
        QVERIFY(RunTool("pdftotext", {tmp.filePath("url.pdf"), "-"}).contains("https://example.com/page"));
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before);
        // Plain text is one new text object.
        QCOMPARE(page->PasteText(QStringLiteral("plain words")), 2);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before + 1);
    }

    // Pasted images are sized by their horizontal resolution.
    void pasteImageSize_data() {
        QTest::addColumn<int>("dotsPerMetre");
        QTest::addColumn<double>("pointsPerPixel");
        QTest::newRow("96 dpi") << 3780 << 0.75;
        QTest::newRow("299 dpi") << 11811 << 72.0 / 299;
        QTest::newRow("1 dpi") << 78 << 1.0;
    }
    void pasteImageSize() {
        QFETCH(int, dotsPerMetre);
        QFETCH(double, pointsPerPixel);
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QCursor::setPos(page->mapToGlobal(At(300, 400)));
        page->PasteImage(ImageWithDpm(dotsPerMetre));
        PDFShape* shape = page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex];
        QVERIFY(shape->IsImage());
        QVERIFY2(qAbs(shape->GetRectF().width() - 200 * pointsPerPixel) < 0.05,
                 qPrintable(QString::number(shape->GetRectF().width())));
        QVERIFY(qAbs(shape->GetRectF().height() - 100 * pointsPerPixel) < 0.05);
        page->Model().Undo(true);
        QVERIFY(Find(page, IsImage, 1) < 0);
    }

    // Deleting two shapes selects the next eligible one after them; cut is copy plus delete.
    void deleteSelectsNext() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        const int path = Find(page, [](PDFShape* s) { return s->IsPath() && !IsStrokeOnly(s); });
        const int image = Find(page, IsImage);
        PDFShape* next = page->Model().PageObjects().shapes[image + 1];
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(420, 320));
        const int before = page->Model().PageObjects().shapes.size();
        v.doc->DeleteObject(false, false);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before - 2);
        QCOMPARE(page->Model().PageObjects().activeIndex, path);
        QCOMPARE(page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex], next);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before);
        QVERIFY(page->Model().PageObjects().shapes[image]->IsImage());
        QVector<PageCopyRecord> cut;
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        v.doc->CutSelection(cut);
        QCOMPARE(cut.size(), 1);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before - 1);
        CheckSaved(v, "deleted.pdf");
    }

    // Deleting a signature field emits changeSign once; clearing a signed one through the
    // menu marks the forms changed.
    void signatureFields() {
        {
            ObjectView v;
            DocPage* page = Open(v, EditForms);
            QVERIFY(page);
            QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(100, 670));
            QVERIFY(page->Model()
                        .PageObjects()
                        .shapes[page->Model().PageObjects().activeIndex]
                        ->IsSignatureField());
            ChooseFromMenu(page, At(100, 670), QStringLiteral("Clear Signature"));
            auto* sig = static_cast<AnnotShape*>(
                page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex]);
            QVERIFY(sig->GetSignatureContents().isEmpty());
            QVERIFY(page->IsModified(false));
        }
        ObjectView v;
        DocPage* page = Open(v, EditForms);
        QVERIFY(page);
        QSignalSpy signs(page, &PageWidget::changeSign);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(100, 670));
        v.doc->DeleteObject(false, false);
        QCOMPARE(signs.count(), 1);
        CheckSaved(v, "nosig.pdf");
    }

    // The export names: base, page and image numbers padded to four digits.
    void exportNames() {
        ObjectView v;
        DocPage* page = Open(v, EditHand);
        QVERIFY(page);
        QTemporaryDir out;
        page->ExportPageImages(out.filePath("doc"), QStringLiteral("png"), 7);
        QVERIFY(QFile::exists(out.filePath("doc_Page_0007_Image_0001.png")));
        page->ExportPageImages(out.filePath("doc"), QStringLiteral("BMP"), 12345);
        QVERIFY(QFile::exists(out.filePath("doc_Page_12345_Image_0001.bmp")));
    }

    // "Save Image to file": a name without suffix gets ".png", one ending in ".PNG" none.
    void saveImageSuffix_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "picture" << "picture.png";
        QTest::newRow("upper case") << "shot.PNG" << "shot.PNG";
    }
    void saveImageSuffix() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QTemporaryDir out;
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        AnswerFileDialog(out.filePath(typed), QStringLiteral("PNG Images (*.png)"));
        ChooseFromMenu(page, At(420, 320), QStringLiteral("Save Image to file"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out.filePath(written)), 60000);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);
        QCOMPARE(QImage(out.filePath(written)).size(), QSize(2, 2));
    }

    // "Edit Image": the file goes where the user chose, the desktop's program edits it, and
    // "Replace" brings it back as one undo step. Without a program the user is told.
    void editImageRoundTrip() {
        QTemporaryDir out;
        // The desktop's program for the file paints it red: a red picture is copied over it.
        const QString red = out.filePath("red.png");
        QImage redImage(2, 2, QImage::Format_RGB32);
        redImage.fill(Qt::red);
        QVERIFY(redImage.save(red));
        std::unique_ptr<OpenerStub> editor(new OpenerStub("cp '" + red.toUtf8() + "' \"$1\"\n"));
        QVERIFY(editor->IsValid());
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        auto* image = static_cast<PdfShapeImage*>(
            page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex]);
        const QString chosen = out.filePath("edit/me.png");
        QDir().mkpath(out.filePath("edit"));
        AnswerFileDialog(chosen);
        // "Replace" once the program has painted the file.
        AnswerWhenShown([chosen] {
            auto* box = ShownModal<QMessageBox>();
            const QImage edited(chosen);
            if (!box || edited.isNull() || QColor(edited.pixel(0, 0)) != QColor(Qt::red))
                return false;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String("Replace")) {
                    b->click();
                    return true;
                }
            return false;
        });
        const int depth = page->Model().UndoDepth();
        ChooseFromMenu(page, At(420, 320), QStringLiteral("Edit Image"));
        QCOMPARE(editor->Asked(), (QStringList{"1", chosen}));
        QCOMPARE(QDir(out.filePath("edit")).entryList(QDir::Files), QStringList{"me.png"});
        bool isMask = false;
        QCOMPARE(QColor(image->GetImage(&isMask).pixel(0, 0)), QColor(Qt::red));
        QCOMPARE(page->Model().UndoDepth(), depth + 1);
        CheckSaved(v, "edited.pdf");

        // No opener on the path and a handler that cannot run: the desktop cannot open the file.
        editor.reset();
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        QObject handler;
        QDesktopServices::setUrlHandler("file", &handler, "missing");
        QString message;
        AnswerFileDialog(out.filePath("again.png"));
        ClickMessageButton(QString(), &message);
        ChooseFromMenu(page, At(420, 320), QStringLiteral("Edit Image"));
        QDesktopServices::unsetUrlHandler("file");
        qputenv("PATH", path);
        QVERIFY(message.startsWith("An error occurred when attempting to open external application for editing."));
        QVERIFY(message.endsWith(out.filePath("again.png")));
    }

    // "Replace Image" loads the chosen file into the image.
    void replaceImage() {
        QTemporaryDir out;
        QImage green(8, 4, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(out.filePath("green.png")));
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        auto* image = static_cast<PdfShapeImage*>(
            page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex]);
        AnswerFileDialog(out.filePath("green.png"));
        ChooseFromMenu(page, At(420, 320), QStringLiteral("Replace Image"));
        bool isMask = false;
        QCOMPARE(image->GetImage(&isMask).size(), QSize(8, 4));
        // The replaced stream is handed over once for clean-up.
        QCOMPARE(page->TakeReplacedImageObjNums().size(), 1);
        QCOMPARE(page->TakeReplacedImageObjNums().size(), 0);
        CheckSaved(v, "replaced.pdf");
    }

    // The layer dialog preselects the active object's layer; choosing "<None>" removes it.
    void layerDialog() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        const int path = page->Model().PageObjects().activeIndex;
        page->Model().SetLayer(1006);
        QCOMPARE(int(page->Model().PageObjects().shapes[path]->GetLayerObjNum()), 1006);
        QString preselected;
        AnswerWhenShown([&preselected] {
            auto* dialog = ShownModal<QInputDialog>();
            if (!dialog)
                return false;
            auto* combo = dialog->findChild<QComboBox*>();
            preselected = combo ? combo->currentText() : QString();
            combo->setCurrentIndex(0);
            dialog->accept();
            return true;
        });
        // The layer is off now, so the menu opens over the selection, not over the square.
        page->SetActiveShape(path, false);
        ChooseFromMenu(page, At(100, 300), QStringLiteral("Set layer to objects"));
        QCOMPARE(preselected, QStringLiteral("Hidden"));
        QCOMPARE(int(page->Model().PageObjects().shapes[path]->GetLayerObjNum()), 0);
        // A number that is not a group removes the layer too.
        page->Model().SetLayer(1006);
        page->Model().SetLayer(10);
        QCOMPARE(int(page->Model().PageObjects().shapes[path]->GetLayerObjNum()), 0);
        CheckSaved(v, "layers.pdf");
    }

    // Look scanned decodes and re-stores every image even with every operation off;
    // optimising to grey marks the page changed.
    void imageServices() {
        RecordingImageServices services;
        DocPageBase::SetImageServices(&services);
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        DocPageBase::LookScannedOptions options;
        page->ApplyImageOperations(options);
        QCOMPARE(services.calls.size(), 1);
        QVERIFY(services.calls[0].isEmpty());
        options.contrast = options.brightness = options.noise = true;
        options.noiseFirst = 2.7;
        page->ApplyImageOperations(options);
        QCOMPARE(services.calls[1].size(), 3);
        QCOMPARE(services.calls[1][2].value, 2.0);
        OptimizeOptions none;
        QVERIFY(!page->OptimizePageImages(nullptr, none, false, false));
        OptimizeOptions grey;
        grey.grayMode = 1;
        QVERIFY(page->OptimizePageImages(page->GetDocument(), grey, true, false));
        QCOMPARE(services.scanned, 1);
        CheckSaved(v, "optimised.pdf");
        DocPageBase::SetImageServices(nullptr);
    }

    // A right click while a tool is active opens no menu and ends the tool.
    void menuEndsTool() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        page->SetTool(DocPageBase::AddRectangle);
        QSignalSpy cancel(page, &PageWidget::canselAllSesions);
        QContextMenuEvent event(QContextMenuEvent::Mouse, At(300, 300), page->mapToGlobal(At(300, 300)));
        QApplication::sendEvent(page, &event);
        QCOMPARE(page->GetTool(), 0u);
        QCOMPARE(cancel.count(), 1);
    }

    // A drag that nears the bottom of the view while moving down scrolls by 30 pixels per move;
    // well inside the view nothing scrolls.
    void autoScrollNearBottom() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        v.doc->SetZoomPercent(200);
        QApplication::processEvents();
        QScrollArea* area = v.area.ScrollWidget();
        auto inView = [&](int y) { return page->mapFromGlobal(area->mapToGlobal(QPoint(area->width() / 2, y))); };
        const QPoint image(840, 2 * (792 - 320));
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, image);
        QVERIFY(page->Model().PageObjects().activeIndex >= 0);
        QSignalSpy moves(page, &PageWidget::moveDoc);
        SendMouse(page, QEvent::MouseButtonPress, image, Qt::LeftButton);
        SendMouse(page, QEvent::MouseMove, inView(area->height() / 2 - 10), Qt::LeftButton);
        SendMouse(page, QEvent::MouseMove, inView(area->height() / 2), Qt::LeftButton);
        QCOMPARE(moves.count(), 0);
        SendMouse(page, QEvent::MouseMove, inView(area->height() - 30), Qt::LeftButton);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves[0][0].toInt(), 0);
        QCOMPARE(moves[0][1].toInt(), -30);
        SendMouse(page, QEvent::MouseButtonRelease, inView(area->height() - 30), Qt::NoButton);
    }

    // Setters that leave no trace: a field value emits no change, a signature field's flags set
    // no change flag, the line height of a never-edited text records nothing, and an unsigned
    // signature field offers no "Clear Signature".
    void quietSetters() {
        ObjectView v;
        DocPage* page = Open(v, EditForms);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(100, 670));
        QSignalSpy changes(page, &PageWidget::changeShapes);
        page->Model().SetFieldFlags(2, 0);
        QVERIFY(!page->IsModified(false));
        QCOMPARE(changes.count(), 1);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(100, 610));
        changes.clear();
        page->Model().ChangeTextValue(QStringLiteral("typed"), false);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(static_cast<AnnotShape*>(
                     page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex])
                     ->GetValue(),
                 QStringLiteral("typed"));
        page->SetEditMode(EditAllObjects, false);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(45, 748));
        QVERIFY(page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex]->IsText());
        const int depth = page->Model().UndoDepth();
        page->Model().ChangeLineHeight(4);
        QCOMPARE(page->Model().UndoDepth(), depth);

        page->SetEditMode(EditForms, false);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(100, 670));
        ChooseFromMenu(page, At(100, 670), QStringLiteral("Clear Signature"));
        QStringList items;
        AnswerWhenShown([&items] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return false;
            for (QAction* a : menu->actions())
                items << a->text();
            menu->close();
            return true;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, At(100, 670), page->mapToGlobal(At(100, 670)));
        QApplication::sendEvent(page, &event);
        QVERIFY(items.contains(QStringLiteral("Signature options")));
        QVERIFY(!items.contains(QStringLiteral("Clear Signature")));
    }

    // A double click on a path starts node editing: a node follows the drag and Delete takes
    // the held node, one undo step each.
    void pathNodes() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        const int rect = page->Model().PageObjects().activeIndex;
        QVERIFY(rect >= 0 && page->Model().PageObjects().shapes[rect]->IsPath());
        QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        Drag(page, At(280, 560), At(300, 600));
        CFX_FloatRect box = page->Model().PageObjects().shapes[rect]->GetPageObject()->GetBBox();
        QVERIFY2(box.top > 595 && box.right > 295,
                 qPrintable(QString("%1 %2 %3 %4").arg(box.left).arg(box.bottom).arg(box.right).arg(box.top)));
        const int count = page->Model().PageObjects().shapes.size();
        bool changed = false;
        page->DeleteSelection(false, changed);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        box = page->Model().PageObjects().shapes[rect]->GetPageObject()->GetBBox();
        QVERIFY2(box.top < 565 && box.right < 285,
                 qPrintable(QString("%1 %2 %3 %4").arg(box.left).arg(box.bottom).arg(box.right).arg(box.top)));
        page->Model().Undo(true);
        QVERIFY(page->Model().PageObjects().shapes[rect]->GetPageObject()->GetBBox().top > 595);
        CheckSaved(v, "nodes.pdf");
    }

    // A page that drops its undo history disappears from the document's stacks.
    void droppedHistoryLeavesDocumentStack() {
        ObjectView v;
        DocPage* page = Open(v, EditAllObjects);
        QVERIFY(page);
        page->EnsureConnected();
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        page->Model().SetLeft(true, 20);
        QVERIFY(v.doc->CanUndo());
        page->Model().DropUndoHistory();
        QVERIFY(!v.doc->CanUndo());
    }
};

QTEST_MAIN(TestSelectionServices)
#include "tst_selectionservices.moc"
