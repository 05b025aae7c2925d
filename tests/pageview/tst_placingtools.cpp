// The placing tools driven by mouse scripts through the page view's event flow, on an unrotated
// page and a page turned by 90 degrees: what each tool makes, where, and that the new object can
// be moved, deleted and brought back by undo and redo one step at a time. The saved file is
// judged by the outside readers.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <functional>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "model/decorationobjects.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "document/documentservices.h"
#include "pageview/filepicker.h"
#include "pageview/panelrows.h"
#include "pageview/placingservices.h"
#include "pageview/redactionarea.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Answers the next modal dialogs: a file dialog with the given path (or cancels it when the
// path is empty), a message box by remembering its text and closing it.
struct DialogAnswer {
    QString file;
    std::function<void()> onChosen;
    QStringList messages;
    QPointer<QFileDialog> last;
    int waited = 0;
    QTimer timer;
    DialogAnswer() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // A dialog still open after its answer (its folder still loading) is answered
                // again a little later.
                if (dialog == last && ++waited < 10)
                    return;
                waited = 0;
                if (file.isEmpty()) {
                    dialog->reject();
                    return;
                }
                if (onChosen && dialog != last)
                    QObject::connect(dialog, &QFileDialog::fileSelected, onChosen);
                last = dialog;
                dialog->selectFile(file);
                static_cast<QDialog*>(dialog)->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->accept();
            }
        });
        timer.start();
    }
};

QString Subtype(PDFShape* shape) {
    if (!shape || !shape->IsAnnotation())
        return QString();
    CPDF_Dictionary* dict = static_cast<AnnotShape*>(shape)->GetAnnotDict();
    return dict ? QString::fromLatin1(dict->GetStringBy("Subtype").c_str()) : QString();
}

// The shape's bounds at the page view's zoom, without the room of its grips.
QRect Bounds(PDFShape* shape, double zoom = 1) {
    const QRectF r = shape->GetRectF();
    return QRectF(r.topLeft() * zoom, r.size() * zoom).toRect();
}

bool Near(const QRect& a, const QRect& b, int by = 1) {
    return std::abs(a.left() - b.left()) <= by && std::abs(a.top() - b.top()) <= by &&
           std::abs(a.width() - b.width()) <= by && std::abs(a.height() - b.height()) <= by;
}

// A stamp builder that makes a red box of 200 x 100 points.
class FakeStampSource : public StampSource {
public:
    QStringList names;
    std::unique_ptr<CPDF_Document> LoadDynamicStamp(const QString& path, const QString& displayName,
                                                    const QString& userText) override {
        (void)userText;
        names << displayName;
        if (!QFile::exists(path))
            return nullptr;
        auto doc = std::make_unique<CPDF_Document>();
        doc->CreateNewDoc();
        return doc;
    }
    std::unique_ptr<CPDF_FormObject> CreateStampFormObject(CPDF_Document*, int, const QRectF& area,
                                                           CPDF_Document* target, int rotation) override {
        const QByteArray content = "1 0 0 rg 0 0 " + QByteArray::number(area.width()) + " " +
                                   QByteArray::number(area.height()) + " re f";
        return CreateDecorationXObject(content, nullptr, area, target, nullptr, DecorationKind(0), rotation);
    }
    QSizeF PageSize(CPDF_Document*, int pageIndex) override { return pageIndex == 0 ? size : QSizeF(); }
    QSizeF size{200, 100};
};

class FakeMeasurementPanel : public QWidget, public MeasurementPanel {
public:
    int areaCalls = 0;
    QList<QPointF> lastPerimeter;
    void SetCursorPosition(const QPointF&) override {}
    void UpdateDistance(const QPointF&, const QPointF&) override {}
    void UpdatePerimeter(const QList<QPointF>& points) override { lastPerimeter = points; }
    void UpdateArea(const QList<QPointF>&, double) override { ++areaCalls; }
    QString GetLabelText() override { return QStringLiteral("12.5 mm"); }
};

// An attachments panel that keeps the rows it is handed and the ones it is told to drop.
class RecordingAttachments : public AttachmentsPanel, public AttachmentRows {
public:
    QList<int> added, removed;
    QString lastName;
    int lastPage = -1;
    void SetDocument(CPDF_Document*) override {}
    void AddAnnotationRow(CPDF_Dictionary* fileSpec, int annotObjNum, int pageObjNum) override {
        added << annotObjNum;
        lastName = QString::fromUtf8(fileSpec->GetUnicodeTextBy("UF").UTF8Encode().c_str());
        lastPage = pageObjNum;
    }
    void RemoveRowsOfObject(int annotObjNum) override { removed << annotObjNum; }
};

// A redaction area that keeps what it is handed and reports every object changed.
class RecordingRedactionArea : public RedactionArea {
public:
    struct Log {
        QList<CFX_FloatRect> areas;
        QList<PDFShape*> applied;
    };
    explicit RecordingRedactionArea(Log* log) : log(log) {}
    void SetRect(const CFX_FloatRect& area) override { log->areas << area; }
    RedactionResult Apply(PDFShape* shape) override {
        log->applied << shape;
        return RedactionResult::Cut;
    }

private:
    Log* log;
};

}  // namespace

class TestPlacingTools : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString files[2];

    DocPage* OpenPage(ObjectView& v, int quarter) {
        DocPage* page = v.Open(files[quarter], EditHand);
        if (page)
            page->SetTool(0);
        return page;
    }

    // Moves the shape by a drag, deletes it, and checks that each step undoes and redoes alone.
    void MoveDeleteUndoRedo(DocPage* page, int index) {
        page->SetTool(0);
        page->SetEditMode(EditAllObjects, false);
        page->Model().EnsureObjects();
        const int count = page->Model().PageObjects().shapes.size();
        QVERIFY(index >= 0 && index < count);
        const QRect before = page->Model().PageObjects().shapes[index]->GetRect();
        const int undo0 = page->Model().UndoDepth();
        const QPoint from = before.center();
        Drag(page, from, from + QPoint(30, 20));
        const QRect moved = page->Model().PageObjects().shapes[index]->GetRect();
        QVERIFY2(Near(moved, before.translated(30, 20), 2),
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(moved.x()).arg(moved.y())));
        QCOMPARE(page->Model().UndoDepth(), undo0 + 1);
        page->Model().Undo(true);
        QVERIFY(Near(page->Model().PageObjects().shapes[index]->GetRect(), before, 1));
        page->Model().Redo(true);
        QVERIFY(Near(page->Model().PageObjects().shapes[index]->GetRect(), moved, 1));
        page->DeleteShapes({index}, true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count - 1);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        QVERIFY(Near(page->Model().PageObjects().shapes[index]->GetRect(), moved, 1));
        page->Model().Redo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count - 1);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
    }

    // Selects the shape with a click and drags its bottom-right grip by `by`; the resize is one
    // undo step that undoes and redoes alone. `resized` is the screen rectangle after the drag.
    void ResizeByGrip(DocPage* page, int index, QPoint by, QRect* resized) {
        page->SetTool(0);
        page->SetEditMode(EditAllObjects, false);
        const QRect before = page->Model().PageObjects().shapes[index]->GetRect();
        Click(page, before.center());
        QCOMPARE(page->Model().PageObjects().activeIndex, index);
        const int undo0 = page->Model().UndoDepth();
        const QPoint grip = page->Model().PageObjects().shapes[index]->GetGripRectBottomRight().center();
        Drag(page, grip, grip + by);
        *resized = page->Model().PageObjects().shapes[index]->GetRect();
        QVERIFY2(Near(QRect(resized->topLeft(), QSize()), QRect(before.topLeft(), QSize()), 1),
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(resized->x()).arg(resized->y())));
        QCOMPARE(page->Model().UndoDepth(), undo0 + 1);
        page->Model().Undo(true);
        QVERIFY(Near(page->Model().PageObjects().shapes[index]->GetRect(), before, 1));
        page->Model().Redo(true);
        QVERIFY(Near(page->Model().PageObjects().shapes[index]->GetRect(), *resized, 1));
    }

    // The saved file is clean under qpdf, holds `annots` annotations on its first page, and
    // mutool and pdftoppm show that page, with a red box from the stamp source on it, as our
    // page view does: the whole page, and each comment and placed form on its own, so that a
    // small comment one reader leaves out is not lost among the page's pixels. On a turned page
    // pdftoppm keeps note icons upright whatever their flags say (mutool and we turn them with
    // the page), so there it judges the whole page only.
    void SavedPageMatches(const QString& saved, int annots, bool turned = false) {
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString base = tmp.filePath(QFileInfo(saved).completeBaseName());
        const QStringList dirs = {base + "-ours", base + "-mutool", base + "-pdftoppm"};
        for (const QString& d : dirs)
            QDir().mkpath(d + "/parts");
        QList<QRect> parts;
        {
            ObjectView v;
            DocPage* page = v.Open(saved, EditHand);
            QVERIFY(page);
            QStringList found;
            for (PDFShape* shape : page->Model().PageObjects().shapes) {
                if (shape->IsAnnotation())
                    found << Subtype(shape);
                if (shape->IsAnnotation() || shape->IsContainer())
                    parts << shape->GetRectF().toAlignedRect().adjusted(-2, -2, 2, 2);
            }
            QVERIFY2(found.size() == annots, qPrintable(found.join(' ')));
            // Ours is the page as the page view shows it on screen, like the two readers draw
            // it (an export image renders for print, without comments that do not print).
            const QImage image = page->grab().toImage();
            QVERIFY(image.save(dirs[0] + "/page-1.png"));
            // Every page judged here holds a red box of the stamp source, so the comparison is
            // not one between blank pages.
            bool red = false;
            for (int y = 0; y < image.height() && !red; ++y)
                for (int x = 0; x < image.width() && !red; ++x)
                    red = image.pixel(x, y) == qRgb(255, 0, 0);
            QVERIFY(red);
        }
        RunTool("mutool", {"draw", "-q", "-r", "72", "-o", dirs[1] + "/page-%d.png", saved, "1"}, &code);
        QCOMPARE(code, 0);
        RunTool("pdftoppm",
                {"-cropbox", "-r", "72", "-png", "-singlefile", "-f", "1", "-l", "1", saved, dirs[2] + "/page-1"}, &code);
        QCOMPARE(code, 0);
        for (const QString& d : dirs) {
            const QImage page(d + "/page-1.png");
            QVERIFY(!page.isNull());
            for (int k = 0; k < parts.size(); ++k)
                QVERIFY(page.copy(parts[k] & page.rect()).save(d + QStringLiteral("/parts/part-%1.png").arg(k)));
        }
        for (const QString& ref : {dirs[1], dirs[2]}) {
            QString mismatch = RenderMismatch(ref, dirs[0], "0.005");
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            if (turned && ref == dirs[2])
                continue;
            mismatch = RenderMismatch(ref + "/parts", dirs[0] + "/parts", "0.03");
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    // The rows of a test run on the unrotated page and on the page turned by 90 degrees.
    static void QuarterRows() {
        QTest::addColumn<int>("quarter");
        QTest::addRow("0") << 0;
        QTest::addRow("90") << 1;
    }

    // The creation itself is one undo step.
    void CreationUndoes(DocPage* page, int count) {
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count - 1);
        page->Model().Redo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
    }

    void Click(DocPage* page, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(page, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, page->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(page, &release);
    }

private slots:
    void initTestCase() { QVERIFY(StartTurnedPageTests(tmp.path(), "Keep SECRET words", files)); }
    void cleanupTestCase() {
        SetStampSource(nullptr);
        FPDF_DestroyLibrary();
    }

    void notes_data() {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("label");
        for (int quarter = 0; quarter < 2; ++quarter) {
            QTest::addRow("note %d", quarter * 90) << quarter << int(DocPageBase::AddStickyNote) << false;
            QTest::addRow("label %d", quarter * 90) << quarter << int(DocPageBase::LabelComment) << true;
        }
    }
    void notes() {
        QFETCH(int, quarter);
        QFETCH(int, tool);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(tool);
        Click(page, QPoint(300, 300));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        PDFShape* note = page->Model().PageObjects().shapes.last();
        QCOMPARE(Subtype(note), QStringLiteral("Text"));
        // Nothing stays selected; the icon is centred on the click.
        QVERIFY(!note->IsSelected());
        QCOMPARE(page->Model().PageObjects().activeIndex, -1);
        QVERIFY2(std::abs(note->GetRect().center().x() - 300) <= 2 && std::abs(note->GetRect().center().y() - 300) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(note->GetRect().center().x()).arg(note->GetRect().center().y())));
        QCOMPARE(page->Model().UndoDepth(), 1);
        CreationUndoes(page, count + 1);
        MoveDeleteUndoRedo(page, count);
    }

    void fields_data() {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("tool");
        QTest::addColumn<QSize>("drag");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QString>("subtype");
        for (int quarter = 0; quarter < 2; ++quarter) {
            const int deg = quarter * 90;
            QTest::addRow("link click %d", deg) << quarter << 11 << QSize() << QSize(50, 20) << "Link";
            QTest::addRow("edit box drag %d", deg) << quarter << 12 << QSize(120, 30) << QSize(120, 30) << "Widget";
            QTest::addRow("check box click %d", deg) << quarter << 13 << QSize() << QSize(20, 20) << "Widget";
            QTest::addRow("radio click %d", deg) << quarter << 14 << QSize() << QSize(20, 20) << "Widget";
            QTest::addRow("combo small drag %d", deg) << quarter << 15 << QSize(30, 10) << QSize(50, 30) << "Widget";
            QTest::addRow("list 30 drag %d", deg) << quarter << 16 << QSize(30, 70) << QSize(100, 70) << "Widget";
            QTest::addRow("list 150x80 %d", deg) << quarter << 16 << QSize(150, 80) << QSize(150, 80) << "Widget";
            QTest::addRow("button click %d", deg) << quarter << 17 << QSize() << QSize(40, 20) << "Widget";
            QTest::addRow("signature click %d", deg) << quarter << 18 << QSize() << QSize(100, 60) << "Widget";
        }
    }
    void fields() {
        QFETCH(int, quarter);
        QFETCH(int, tool);
        QFETCH(QSize, drag);
        QFETCH(QSize, expected);
        QFETCH(QString, subtype);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        QSignalSpy signs(page, &PageWidget::changeSign);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(tool);
        const QPoint at(250, 300);
        if (drag.isEmpty())
            Click(page, at);
        else
            Drag(page, at, at + QPoint(drag.width(), drag.height()));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        PDFShape* field = page->Model().PageObjects().shapes.last();
        QCOMPARE(Subtype(field), subtype);
        // The field's corner is the press point plus one pixel; it stays active.
        const QRect r = Bounds(field);
        QVERIFY2(Near(r, QRect(at + QPoint(1, 1), expected), 1),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QCOMPARE(page->Model().PageObjects().activeIndex, count);
        QCOMPARE(int(page->GetTool()), tool == 18 ? 0 : tool);
        QCOMPARE(signs.count(), tool == 18 ? 1 : 0);
        CreationUndoes(page, count + 1);
        MoveDeleteUndoRedo(page, count);
    }

    void markup_data() {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("subtype");
        const QStringList names = {"Highlight", "StrikeOut", "Underline"};
        for (int quarter = 0; quarter < 2; ++quarter)
            for (int k = 0; k < 3; ++k)
                for (bool menu : {false, true})
                    QTest::addRow("%s %d %s", qPrintable(names[k]), quarter * 90, menu ? "menu" : "drag")
                        << quarter << 8 + k << menu << names[k];
    }
    void markup() {
        QFETCH(int, quarter);
        QFETCH(int, tool);
        QFETCH(bool, fromMenu);
        QFETCH(QString, subtype);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        // The word "Keep" at page (36..64, 744..756), dragged across as the page shows it.
        const QRect word = page->PageRectToScreen(CFX_FloatRect(37, 745, 62, 753), page->GetZoom());
        const QPoint from = quarter ? QPoint(word.center().x(), word.top() + 1) : QPoint(word.left() + 1, word.center().y());
        const QPoint to = quarter ? QPoint(word.center().x(), word.bottom() - 1) : QPoint(word.right() - 1, word.center().y());
        page->SetTool(fromMenu ? 0 : tool);
        Drag(page, from, to);
        if (fromMenu) {
            QVERIFY(!page->SelectionRects().isEmpty());
            const QString text = tool == 8 ? "Highlight Text" : tool == 9 ? "Strikeout Text" : "Underline Text";
            QAction* action = nullptr;
            for (QAction* a : page->findChildren<QAction*>())
                if (a->text() == text)
                    action = a;
            QVERIFY(action);
            action->trigger();
        }
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        PDFShape* mark = page->Model().PageObjects().shapes.last();
        QCOMPARE(Subtype(mark), subtype);
        QVERIFY(page->SelectionRects().isEmpty());
        QCOMPARE(page->Model().PageObjects().activeIndex, -1);
        QVERIFY(!mark->IsSelected());
        // The quads cover the word.
        CPDF_Array* quads = static_cast<AnnotShape*>(mark)->GetAnnotDict()->GetArrayBy("QuadPoints");
        QVERIFY(quads && quads->GetCount() >= 8);
        CreationUndoes(page, count + 1);
        MoveDeleteUndoRedo(page, count);
    }

    void attachment_data() { QuarterRows(); }
    void attachment() {
        QFETCH(int, quarter);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        RecordingAttachments panel;
        page->ViewSettings().SetAttachmentsPanel(&panel);
        const QString attached = tmp.filePath(QStringLiteral("notes%1.bin").arg(quarter));
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i)
            bytes.append(char(i * 7));
        QFile f(attached);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        // The file chooser is answered in place of a dialog; a message box is still the real one.
        QString chosen;
        std::function<void()> onChosen;
        SetOpenFilePicker([&](QWidget*, const QString&, const QString&, const QString&) {
            if (onChosen)
                onChosen();
            return chosen;
        });
        // A failed check returns early: the picker must not outlive the answers it refers to.
        const auto resetPicker = qScopeGuard([] { SetOpenFilePicker(nullptr); });
        const int count = page->Model().PageObjects().shapes.size();
        {
            DialogAnswer answer;
            chosen = attached;
            page->SetTool(DocPageBase::AttachFileComment);
            Click(page, QPoint(200, 200));
            QVERIFY(answer.messages.isEmpty());
        }
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), QStringLiteral("FileAttachment"));
        // The panel got the comment's row with its file specification and its page.
        const int objNum = int(
            static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict()->GetObjNum());
        QCOMPARE(panel.added, QList<int>{objNum});
        QVERIFY(panel.lastName.endsWith(QFileInfo(attached).fileName()));
        QVERIFY(panel.lastPage > 0);
        CreationUndoes(page, count + 1);
        // Undo took the row away, redo brought the comment back with a new row.
        QCOMPARE(panel.removed, QList<int>{objNum});
        QCOMPARE(panel.added.size(), 2);

        // A file that goes away before it is read: the user is told which, nothing is made.
        const QString vanishing = tmp.filePath(QStringLiteral("vanishing%1.bin").arg(quarter));
        QFile g(vanishing);
        QVERIFY(g.open(QIODevice::WriteOnly) && g.write("x") == 1);
        g.close();
        {
            DialogAnswer answer;
            chosen = vanishing;
            onChosen = [vanishing] { QFile::remove(vanishing); };
            // The attachment tool ends after placing one comment: arm it again.
            page->SetTool(DocPageBase::AttachFileComment);
            Click(page, QPoint(300, 300));
            onChosen = nullptr;
            QCOMPARE(answer.messages.size(), 1);
            QVERIFY2(answer.messages[0].contains(QFileInfo(vanishing).fileName()), qPrintable(answer.messages[0]));
        }
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        // A cancelled choice changes nothing.
        chosen.clear();
        page->SetTool(DocPageBase::AttachFileComment);
        Click(page, QPoint(300, 300));
        SetOpenFilePicker(nullptr);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QCOMPARE(panel.added.size(), 2);

        const QString saved = tmp.filePath(QStringLiteral("attached%1.pdf").arg(quarter));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString out = tmp.filePath(QStringLiteral("detach%1").arg(quarter));
        QDir().mkpath(out);
        RunTool("pdfdetach", {"-saveall", "-o", out, saved}, &code);
        QFile back(out + "/" + QFileInfo(attached).fileName());
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
        MoveDeleteUndoRedo(page, count);
        // The delete and its redo above dropped the rows; each undo brought a row back.
        QCOMPARE(panel.removed.size(), 3);
        QCOMPARE(panel.added.size(), 4);
        page->ViewSettings().SetAttachmentsPanel(nullptr);
    }

    // A stamp from the stamp source, placed with a click on each page, resized by its grip,
    // moved, deleted and brought back; the saved page renders alike in every reader.
    void stamp_data() { QuarterRows(); }
    void stamp() {
        QFETCH(int, quarter);
        FakeStampSource source;
        SetStampSource(&source);
        const QString stampFile = tmp.filePath("Approved.pdf");
        QVERIFY(WriteFixturePdf(stampFile, {FixturePage()}));
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        v.doc->SetZoomPercent(200);
        const int count = page->Model().PageObjects().shapes.size();
        page->ViewSettings().SetStampTool(stampFile, QString(), 0, QPixmap(20, 10));
        QCOMPARE(int(page->GetTool()), int(DocPageBase::Stamp));
        Click(page, QPoint(400, 300));
        SetStampSource(nullptr);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        PDFShape* stamp = page->Model().PageObjects().shapes.last();
        QCOMPARE(Subtype(stamp), QStringLiteral("Stamp"));
        QCOMPARE(source.names.last(), QStringLiteral("Approved"));
        QCOMPARE(int(page->GetTool()), 0);
        // Centred on the click: top-left at (100, 100) unzoomed.
        const QRect r = Bounds(stamp, 2);
        QVERIFY2(Near(r, QRect(200, 200, 400, 200), 2),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        CreationUndoes(page, count + 1);
        // The bottom-right grip stretches it by the drag (the held corner is the grip's, at
        // most the grip's room away from the comment's own corner).
        const QRect before = page->Model().PageObjects().shapes[count]->GetRect();
        QRect resized;
        ResizeByGrip(page, count, QPoint(40, 20), &resized);
        QVERIFY2(Near(resized, before.adjusted(0, 0, 40, 20),
                      page->Model().PageObjects().shapes[count]->GetGripSize()),
                 qPrintable(QStringLiteral("%1x%2 -> %3x%4")
                                .arg(before.width())
                                .arg(before.height())
                                .arg(resized.width())
                                .arg(resized.height())));
        MoveDeleteUndoRedo(page, count);
        const QString saved = tmp.filePath(QStringLiteral("stamped%1.pdf").arg(quarter));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        SavedPageMatches(saved, 1);
    }

    // Initials fitted to 100 points, resized by their single grip with their proportions kept;
    // the next initials of the same file take the size they were given.
    void initials_data() { QuarterRows(); }
    void initials() {
        QFETCH(int, quarter);
        FakeStampSource source;
        source.size = QSizeF(300, 150);
        SetStampSource(&source);
        const QString file = tmp.filePath("initials.pdf");
        QVERIFY(WriteFixturePdf(file, {FixturePage()}));
        GlobalSettings::SetInitialsSize(GlobalSettings::Instance(), file, QSizeF());
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        page->ViewSettings().SetInitialsTool(file, QPixmap(40, 20));
        QCOMPARE(int(page->GetTool()), int(DocPageBase::Initials));
        Click(page, QPoint(300, 300));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QCOMPARE(int(page->GetTool()), 0);
        const int index = page->Model().PageObjects().activeIndex;
        QVERIFY(index >= 0);
        // Fitted to 100 wide, keeping its proportions.
        const QRectF r = page->Model().PageObjects().shapes[index]->GetRectF();
        QVERIFY2(std::abs(r.width() - 100) < 1.5 && std::abs(r.height() - 50) < 1.5,
                 qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
        QVERIFY(page->Model().PageObjects().shapes[index]->IsInitials());
        CreationUndoes(page, count + 1);
        // Brought back by redo, they are still initials.
        QVERIFY(page->Model().PageObjects().shapes[index]->IsInitials());
        {
            // Active initials show one grip, at the bottom right; their top-left corner holds
            // the body, so a drag from it moves them.
            page->SetEditMode(EditAllObjects, false);
            PDFShape* shape = page->Model().PageObjects().shapes[index];
            Click(page, shape->GetRect().center());
            QCOMPARE(page->Model().PageObjects().activeIndex, index);
            const QImage shown = page->grab().toImage();
            // A drawn grip's blue outline starts at the grip's own top-left pixel; the selection
            // frame runs two pixels inside the shape and never reaches the shape's corner.
            auto inked = [&](const QRect& grip) { return shown.pixel(grip.topLeft()) == qRgb(0, 0, 255); };
            QVERIFY(inked(shape->GetGripRectBottomRight()));
            QVERIFY(!inked(shape->GetGripRectTopLeft()));
            const QRect before = shape->GetRect();
            const QPoint corner = shape->GetGripRectTopLeft().center();
            Drag(page, corner, corner + QPoint(-20, -10));
            QCOMPARE(page->Model().PageObjects().shapes[index]->GetRect(), before.translated(-20, -10));
            page->Model().Undo(true);
            QCOMPARE(page->Model().PageObjects().shapes[index]->GetRect(), before);
        }
        // Half as wide again, give or take the grip's room, which the container's scale
        // measures along: the height follows.
        QRect resized;
        ResizeByGrip(page, index, QPoint(50, 0), &resized);
        const QRectF grown = page->Model().PageObjects().shapes[index]->GetRectF();
        const int grip = page->Model().PageObjects().shapes[index]->GetGripSize();
        QVERIFY2(grown.width() > 149 && grown.width() < 151 + 2 * grip && std::abs(grown.height() * 2 - grown.width()) < 1,
                 qPrintable(QStringLiteral("%1x%2").arg(grown.width()).arg(grown.height())));
        const QSizeF remembered = GlobalSettings::GetInitialsSize(GlobalSettings::Instance(), file);
        QVERIFY2(std::abs(remembered.width() - grown.width()) < 0.5 && std::abs(remembered.height() - grown.height()) < 0.5,
                 qPrintable(QStringLiteral("%1x%2").arg(remembered.width()).arg(remembered.height())));
        MoveDeleteUndoRedo(page, index);
        // The same initials again come at the remembered size, centred on the click.
        page->ViewSettings().SetInitialsTool(file, QPixmap(40, 20));
        Click(page, QPoint(300, 600));
        SetStampSource(nullptr);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 2);
        const QRectF again =
            page->Model().PageObjects().shapes[page->Model().PageObjects().activeIndex]->GetRectF();
        QVERIFY2(std::abs(again.width() - grown.width()) < 1 && std::abs(again.height() - grown.height()) < 1 &&
                     std::abs(again.center().x() - 300) < 2 && std::abs(again.center().y() - 600) < 2,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(again.x()).arg(again.y()).arg(again.width()).arg(again.height())));
        GlobalSettings::SetInitialsSize(GlobalSettings::Instance(), file, QSizeF());
        const QString saved = tmp.filePath(QStringLiteral("initialled%1.pdf").arg(quarter));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        SavedPageMatches(saved, 0);
    }

    void image_data() {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("size");
        QTest::addRow("144 dpi") << 0 << 144 << QSize(50, 30);
        QTest::addRow("72 dpi") << 0 << 72 << QSize(100, 60);
        // On the turned page the image keeps the page's axes.
        QTest::addRow("144 dpi 90") << 1 << 144 << QSize(30, 50);
    }
    void image() {
        QFETCH(int, quarter);
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        QImage picture(100, 60, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.setDotsPerMeterX(qRound(dpi / 0.0254));
        picture.setDotsPerMeterY(qRound(dpi / 0.0254));
        const QString file = tmp.filePath(QStringLiteral("picture%1.png").arg(dpi));
        QVERIFY(picture.save(file));
        const int count = page->Model().PageObjects().shapes.size();
        {
            // The file chooser is answered in place of a dialog.
            SetOpenFilePicker([&file](QWidget*, const QString&, const QString&, const QString&) { return file; });
            const auto resetPicker = qScopeGuard([] { SetOpenFilePicker(nullptr); });
            DialogAnswer answer;
            page->SetTool(DocPageBase::AddImage);
            Click(page, QPoint(150, 160));
        }
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        const int index = page->Model().PageObjects().activeIndex;
        QVERIFY(index >= 0 && page->Model().PageObjects().shapes[index]->IsImage());
        // The shape's screen corner (its grips' room included) lies at the click.
        QCOMPARE(page->Model().PageObjects().shapes[index]->GetRect().topLeft(), QPoint(150, 160));
        const QRect r = Bounds(page->Model().PageObjects().shapes[index]);
        QVERIFY2(Near(r, QRect(r.topLeft(), size), 1),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QCOMPARE(int(page->GetTool()), 0);
        CreationUndoes(page, count + 1);
        MoveDeleteUndoRedo(page, index);
    }

    // A PNG goes in losslessly, its transparency as a soft mask, and a JPEG byte for byte
    // (pdfimages judges the saved file); the chooser starts in the documents folder when no
    // usable folder is remembered, then in the folder of the last image.
    void imageKeepsItsCoding() {
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        const QString folder = tmp.filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(folder));
        QImage logo(64, 40, QImage::Format_ARGB32);
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x)
                logo.setPixel(x, y, qRgba(x * 4, y * 6, (x * y) & 255, x < 32 ? 255 : 40 + y));
        const QString png = folder + QStringLiteral("/logo.png");
        QVERIFY(logo.save(png, "PNG"));
        const QString jpeg = folder + QStringLiteral("/photo.jpg");
        QVERIFY(logo.convertToFormat(QImage::Format_RGB32).scaled(48, 30).save(jpeg, "JPEG", 85));
        GlobalSettings::SetOpenimagepath(GlobalSettings::Instance(), QString());
        QStringList starts;
        QString file;
        SetOpenFilePicker([&](QWidget*, const QString&, const QString& start, const QString&) {
            starts << start;
            return file;
        });
        const auto resetPicker = qScopeGuard([] { SetOpenFilePicker(nullptr); });
        for (const QString& chosen : {png, jpeg}) {
            file = chosen;
            DialogAnswer answer;
            page->SetTool(DocPageBase::AddImage);
            Click(page, QPoint(150, chosen == png ? 160 : 400));
            QVERIFY2(answer.messages.isEmpty(), qPrintable(answer.messages.join('\n')));
        }
        QCOMPARE(starts.size(), 2);
        QCOMPARE(QDir(starts[0]).absolutePath(), QDir(DocumentsFolder()).absolutePath());
        QCOMPARE(QDir(starts[1]).absolutePath(), QDir(folder).absolutePath());

        const QString saved = tmp.filePath(QStringLiteral("images-kept.pdf"));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QStringList rows = RunTool("pdfimages", {"-list", saved}, &code).split('\n').mid(2);
        QCOMPARE(code, 0);
        // page num type width height color comp bpc enc ...
        QStringList kinds;
        for (const QString& row : rows) {
            const QStringList c = row.simplified().split(' ');
            if (c.size() > 8 && (c[3] == "64" || c[3] == "48"))
                kinds << QStringList{c[2], c[3], c[5], c[8]}.join(' ');
        }
        QCOMPARE(kinds, (QStringList{"image 64 rgb image", "smask 64 gray image", "image 48 rgb jpeg"}));
        // The pixels and the alpha come back exactly, the JPEG file unchanged.
        const QString out = tmp.filePath(QStringLiteral("images-kept"));
        QVERIFY(QDir().mkpath(out));
        RunTool("pdfimages", {"-all", saved, out + QStringLiteral("/x")}, &code);
        QImage colour, alpha;
        QByteArray embedded;
        for (const QFileInfo& f : QDir(out).entryInfoList(QDir::Files, QDir::Name)) {
            QImage image(f.filePath());
            if (f.suffix() == QLatin1String("jpg") && image.width() == 48) {
                QFile j(f.filePath());
                QVERIFY(j.open(QIODevice::ReadOnly));
                embedded = j.readAll();
            } else if (image.size() == logo.size()) {
                (image.isGrayscale() ? alpha : colour) = image;
            }
        }
        QVERIFY(!colour.isNull() && !alpha.isNull());
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x) {
                const QRgb want = logo.pixel(x, y);
                QCOMPARE(colour.pixel(x, y) & 0xFFFFFFu, want & 0xFFFFFFu);
                QCOMPARE(qGray(alpha.pixel(x, y)), qAlpha(want));
            }
        QFile original(jpeg);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(embedded, original.readAll());
    }

    void measurements_data() { QuarterRows(); }
    void measurements() {
        QFETCH(int, quarter);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        FakeMeasurementPanel panel;
        page->ViewSettings().SetMeasureDialog(&panel);
        int count = page->Model().PageObjects().shapes.size();

        // An area finished with two vertices makes nothing and forgets them.
        page->SetTool(DocPageBase::Area);
        Click(page, QPoint(100, 100));
        Click(page, QPoint(200, 100));
        Click(page, QPoint(150, 150), Qt::RightButton);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        QVERIFY(page->PolygonPoints().isEmpty());
        QCOMPARE(panel.areaCalls, 1);

        // A perimeter of two clicks with the pointer elsewhere has three vertices.
        page->SetTool(DocPageBase::Perimeter);
        Click(page, QPoint(100, 100));
        Click(page, QPoint(200, 100));
        SendMouse(page, QEvent::MouseMove, QPoint(200, 200), Qt::NoButton);
        Click(page, QPoint(200, 200), Qt::RightButton);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        CPDF_Array* vertices = static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())
                                   ->GetAnnotDict()
                                   ->GetArrayBy("Vertices");
        QVERIFY(vertices);
        QCOMPARE(vertices->GetCount(), 6);
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), QStringLiteral("PolyLine"));
        MoveDeleteUndoRedo(page, count);
        ++count;

        // An area of three vertices.
        page->SetTool(DocPageBase::Area);
        Click(page, QPoint(300, 300));
        Click(page, QPoint(400, 300));
        Click(page, QPoint(400, 400));
        Click(page, QPoint(400, 400), Qt::RightButton);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), QStringLiteral("Polygon"));
        CreationUndoes(page, count + 1);
        MoveDeleteUndoRedo(page, count);
        ++count;

        // A distance drag.
        page->SetTool(DocPageBase::Distance);
        Drag(page, QPoint(100, 500), QPoint(250, 500));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), QStringLiteral("Line"));
        CreationUndoes(page, count + 1);
        MoveDeleteUndoRedo(page, count);

        const QString saved = tmp.filePath(QStringLiteral("measured%1.pdf").arg(quarter));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
    }

    // The measurements made by clicks: a distance of two clicks, a perimeter and an area ended by
    // a double click or by choosing another tool; each leaves its comment with the label drawn.
    void measurementsByClicks_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("subtype");
        QTest::addColumn<int>("numbers");  // of "L" or "Vertices"
        QTest::newRow("distance of two clicks") << int(DocPageBase::Distance) << "click" << "Line" << 4;
        QTest::newRow("perimeter, double click") << int(DocPageBase::Perimeter) << "double click" << "PolyLine" << 8;
        QTest::newRow("perimeter, another tool") << int(DocPageBase::Perimeter) << "tool" << "PolyLine" << 6;
        QTest::newRow("area, double click") << int(DocPageBase::Area) << "double click" << "Polygon" << 10;
        QTest::newRow("area, another tool") << int(DocPageBase::Area) << "tool" << "Polygon" << 8;
    }
    void measurementsByClicks() {
        QFETCH(int, tool);
        QFETCH(QString, ending);
        QFETCH(QString, subtype);
        QFETCH(int, numbers);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        FakeMeasurementPanel panel;
        page->ViewSettings().SetMeasureDialog(&panel);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(tool);
        Click(page, QPoint(100, 300));
        if (tool == DocPageBase::Distance) {
            // The first click alone makes nothing.
            SendMouse(page, QEvent::MouseMove, QPoint(200, 320), Qt::NoButton);
            QCOMPARE(page->Model().PageObjects().shapes.size(), count);
            Click(page, QPoint(250, 300));
        } else {
            Click(page, QPoint(200, 300));
            Click(page, QPoint(200, 400));
            if (ending == "double click") {
                SendMouse(page, QEvent::MouseButtonPress, QPoint(120, 400), Qt::LeftButton);
                SendMouse(page, QEvent::MouseButtonRelease, QPoint(120, 400), Qt::NoButton);
                QMouseEvent twice(QEvent::MouseButtonDblClick, QPoint(120, 400), page->mapToGlobal(QPoint(120, 400)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(page, &twice);
                SendMouse(page, QEvent::MouseButtonRelease, QPoint(120, 400), Qt::NoButton);
            } else {
                page->SetTool(DocPageBase::AddStickyNote);
            }
        }
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QVERIFY(page->PolygonPoints().isEmpty());
        CPDF_Dictionary* dict =
            static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict();
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), subtype);
        CPDF_Array* points = dict->GetArrayBy(tool == DocPageBase::Distance ? "L" : "Vertices");
        QVERIFY(points);
        QCOMPARE(points->GetCount(), numbers);
        QCOMPARE(QString::fromUtf8(dict->GetUnicodeTextBy("Contents").UTF8Encode().c_str()), QStringLiteral("12.5 mm"));
        auto appearance = [dict] {
            CPDF_Stream* ap = dict->GetDictBy("AP") ? dict->GetDictBy("AP")->GetStreamBy("N") : nullptr;
            if (!ap)
                return QByteArray();
            CPDF_StreamAcc acc;
            acc.LoadAllData(ap);
            return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
        };
        QVERIFY(appearance().contains("(12.5 mm) Tj"));
        // Another colour and width draw the comment again, label included.
        static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())
            ->SetCommentProperties(QColor(Qt::blue), -1, 3, -1);
        const QByteArray again = appearance();
        QVERIFY2(again.contains("(12.5 mm) Tj") && again.contains("0.000000 0.000000 1.000000 rg"), again.constData());
        page->ViewSettings().SetMeasureDialog(nullptr);
        page->SetTool(0);
    }

    // A tiny drag still marks 5 x 5; the mark moves, goes and comes back like any comment.
    void redactionMark_data() { QuarterRows(); }
    void redactionMark() {
        QFETCH(int, quarter);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(DocPageBase::MarkForRedaction);
        Drag(page, QPoint(300, 300), QPoint(303, 302));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QVERIFY(page->Model().PageObjects().shapes.last()->IsRedaction());
        const QRect r = Bounds(page->Model().PageObjects().shapes.last());
        QVERIFY2(Near(r, QRect(300, 300, 5, 5), 1), qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
        CreationUndoes(page, count + 1);
        // A mark big enough to be held by its body.
        page->SetTool(DocPageBase::MarkForRedaction);
        Drag(page, QPoint(100, 400), QPoint(220, 460));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 2);
        QVERIFY(page->Model().PageObjects().shapes.last()->IsRedaction());
        MoveDeleteUndoRedo(page, count + 1);
    }

    // Applying a mark drawn with the mouse hands its area, in PDF space, to the redaction area
    // with the objects it only touches; an object inside it and a touched comment go whole, and
    // one undo step brings back the page with its mark.
    void redactionApplied_data() { QuarterRows(); }
    void redactionApplied() {
        QFETCH(int, quarter);
        RecordingRedactionArea::Log log;
        SetRedactionAreaFactory([&log](CPDF_Page*, CPDF_Document*) {
            return std::make_unique<RecordingRedactionArea>(&log);
        });
        const QString file = tmp.filePath(QStringLiteral("objects%1.pdf").arg(quarter));
        QVERIFY(WriteObjectsPdf(file, quarter * 90));
        ObjectView v;
        DocPage* page = v.Open(file, EditHand);
        QVERIFY(page);
        // PDF 240..450 x 290..530 covers the image (400..440 x 300..340) and the line comment
        // and half the blue rectangle (200..280 x 500..560). Unrotated a widget point (x, y) is
        // (x, 792 - y) in PDF space; turned by 90 degrees it is (y, x).
        const QPoint from = quarter ? QPoint(290, 240) : QPoint(240, 792 - 530);
        const QPoint to = quarter ? QPoint(530, 450) : QPoint(450, 792 - 290);
        const int count = page->Model().PageObjects().shapes.size();
        int images = 0;
        for (PDFShape* shape : page->Model().PageObjects().shapes)
            images += shape->IsImage() ? 1 : 0;
        QCOMPARE(images, 1);
        page->SetTool(DocPageBase::MarkForRedaction);
        Drag(page, from, to);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        page->SetTool(0);
        QVERIFY(page->ApplyRedaction(nullptr));
        SetRedactionAreaFactory(nullptr);
        QCOMPARE(log.areas.size(), 1);
        const CFX_FloatRect a = log.areas[0];
        QVERIFY2(std::abs(a.left - 240) <= 1 && std::abs(a.right - 450) <= 1 && std::abs(a.bottom - 290) <= 1 &&
                     std::abs(a.top - 530) <= 1,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(a.left).arg(a.bottom).arg(a.right).arg(a.top)));
        QCOMPARE(log.applied.size(), 1);
        QVERIFY(log.applied[0]->IsPathOrShading());
        int marks = 0, annots = 0;
        images = 0;
        for (PDFShape* shape : page->Model().PageObjects().shapes) {
            marks += shape->IsRedaction() ? 1 : 0;
            annots += shape->IsAnnotation() ? 1 : 0;
            images += shape->IsImage() ? 1 : 0;
        }
        QCOMPARE(marks, 0);
        QCOMPARE(annots, 0);
        QCOMPARE(images, 0);
        QVERIFY(page->Model().PageObjects().shapes.contains(log.applied[0]));
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QVERIFY(page->Model().PageObjects().shapes.last()->IsRedaction());
        images = 0;
        for (PDFShape* shape : page->Model().PageObjects().shapes)
            images += shape->IsImage() ? 1 : 0;
        QCOMPARE(images, 1);
    }

    // Every kind of comment the tools make, saved from an unrotated and a turned page: the file
    // is clean, and our page view, mutool and pdftoppm show the same page.
    void savedRendersMatch_data() { QuarterRows(); }
    void savedRendersMatch() {
        QFETCH(int, quarter);
        FakeStampSource source;
        SetStampSource(&source);
        const QString saved = tmp.filePath(QStringLiteral("allkinds%1.pdf").arg(quarter));
        {
            ObjectView v;
            DocPage* page = OpenPage(v, quarter);
            QVERIFY(page);
            // Drags along a word of the page's line (PDF units), as the page shows it.
            auto alongWord = [&](const CFX_FloatRect& box) {
                const QRect w = page->PageRectToScreen(box, page->GetZoom());
                if (quarter)
                    Drag(page, QPoint(w.center().x(), w.top() + 1), QPoint(w.center().x(), w.bottom() - 1));
                else
                    Drag(page, QPoint(w.left() + 1, w.center().y()), QPoint(w.right() - 1, w.center().y()));
            };
            page->SetTool(DocPageBase::AddStickyNote);
            Click(page, QPoint(500, 100));
            page->SetTool(DocPageBase::LabelComment);
            Click(page, QPoint(540, 100));
            // "Keep" highlighted, "SECRET" underlined, "words" struck out.
            page->SetTool(DocPageBase::Highlight);
            alongWord(CFX_FloatRect(37, 745, 62, 753));
            page->SetTool(DocPageBase::Underline);
            alongWord(CFX_FloatRect(68, 745, 115, 753));
            page->SetTool(DocPageBase::Strikeout);
            alongWord(CFX_FloatRect(120, 745, 150, 753));
            const QString attached = tmp.filePath("rendered.txt");
            QFile f(attached);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("attached") == 8);
            f.close();
            SetOpenFilePicker([&](QWidget*, const QString&, const QString&, const QString&) { return attached; });
            page->SetTool(DocPageBase::AttachFileComment);
            Click(page, QPoint(560, 160));
            SetOpenFilePicker(nullptr);
            page->SetTool(DocPageBase::MarkForRedaction);
            Drag(page, QPoint(450, 300), QPoint(550, 340));
            page->SetTool(DocPageBase::Link);
            Click(page, QPoint(100, 150));
            page->SetTool(DocPageBase::CheckBox);
            Click(page, QPoint(200, 150));
            page->SetTool(DocPageBase::EditBox);
            Drag(page, QPoint(250, 150), QPoint(400, 175));
            const QString stampFile = tmp.filePath("Draft.pdf");
            QVERIFY(WriteFixturePdf(stampFile, {FixturePage()}));
            page->ViewSettings().SetStampTool(stampFile, QString(), 0, QPixmap());
            Click(page, QPoint(300, 300));
            FakeMeasurementPanel panel;
            page->ViewSettings().SetMeasureDialog(&panel);
            page->SetTool(DocPageBase::Distance);
            Drag(page, QPoint(100, 500), QPoint(300, 500));
            page->SetTool(DocPageBase::Perimeter);
            Click(page, QPoint(100, 550));
            Click(page, QPoint(200, 600));
            Click(page, QPoint(300, 550), Qt::RightButton);
            page->SetTool(DocPageBase::Area);
            Click(page, QPoint(350, 550));
            Click(page, QPoint(450, 550));
            Click(page, QPoint(400, 600));
            Click(page, QPoint(400, 600), Qt::RightButton);
            page->ViewSettings().SetMeasureDialog(nullptr);
            QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        }
        SetStampSource(nullptr);
        SavedPageMatches(saved, 14, quarter == 1);
    }

    // The overlay text of applied marks: repeated as often as it fits, wrapping onto further
    // lines; one undo step brings the page back.
    void redactionOverlayText_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("expected");
        QTest::addRow("one line") << 1 << "XXX";
        QTest::addRow("two lines") << 2 << "XXX XXX";
    }
    void redactionOverlayText() {
        QFETCH(int, lines);
        QFETCH(QString, expected);
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetRedactedOverlayText(s, true);
        GlobalSettings::SetRedactedText(s, "X");
        GlobalSettings::SetRedactedRepeatText(s, true);
        GlobalSettings::SetRedactedAutoSizeFont(s, false);
        GlobalSettings::SetRedactedFontSize(s, 12);
        GlobalSettings::SetRedactedFontName(s, "DejaVu Sans");
        // Three copies fit the width, four do not, measured as the overlay measures.
        QRectF three, four;
        {
            QByteArray scratch;
            CPDF_Document doc;
            doc.CreateNewDoc();
            CPDF_Dictionary resources;
            PDFPaintDevice device(QSize(1000, 1000), QRect(0, 0, 1000, 1000), 1.0, &scratch, &doc, &resources, nullptr);
            QPainter painter(&device);
            QFont font("DejaVu Sans");
            font.setPointSize(12);
            painter.setFont(font);
            QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
            option.setWrapMode(QTextOption::WrapAnywhere);
            three = painter.boundingRect(QRectF(0, 0, 1000, 1000), "XXX", option);
            four = painter.boundingRect(QRectF(0, 0, 1000, 1000), "XXXX", option);
        }
        const double width = (three.width() + four.width()) / 2;
        const double height = three.height() * lines + 1;
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        page->CreateRedaction(CFX_FloatRect(300, float(400 - height), float(300 + width), 400), false);
        QVERIFY(page->ApplyRedaction(nullptr));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        const QString saved = tmp.filePath(QStringLiteral("overlay%1.pdf").arg(lines));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        GlobalSettings::SetRedactedOverlayText(s, false);
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString text = RunTool("pdftotext", {"-x", "290", "-y", "380", "-W", "200", "-H", "60", saved, "-"});
        QVERIFY2(text.simplified() == expected,
                 qPrintable(text + "|" + RunTool("pdftotext", {"-bbox", saved, "-"}).right(900)));
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QVERIFY(page->Model().PageObjects().shapes.last()->IsRedaction());
    }

    void crop_data() {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("opens");
        QTest::addRow("4x10") << 0 << QPoint(4, 10) << true;
        QTest::addRow("4x4") << 0 << QPoint(4, 4) << false;
        QTest::addRow("4x10 90") << 1 << QPoint(4, 10) << true;
    }
    void crop() {
        QFETCH(int, quarter);
        QFETCH(QPoint, drag);
        QFETCH(bool, opens);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        QSignalSpy crops(page, &PageWidget::showCropDialog);
        page->SetTool(DocPageBase::CropPages);
        Drag(page, QPoint(100, 100), QPoint(100, 100) + drag);
        QCOMPARE(crops.count(), opens ? 1 : 0);
        if (opens) {
            const CFX_FloatRect r = crops[0][0].value<CFX_FloatRect>();
            QVERIFY(std::abs((r.right - r.left) - (quarter ? 10 : 4)) < 1.01f);
            QVERIFY(std::abs((r.top - r.bottom) - (quarter ? 4 : 10)) < 1.01f);
            QCOMPARE(int(page->GetTool()), 0);
        }
    }

    // A field drawn with a form tool joins /AcroForm /Fields and prints; renamed to a dotted name
    // it goes under the field the name leads through, where a script's field of that parent
    // joins it; undone it leaves the tree, redone it comes back.
    void designedFieldsJoinTheForm() {
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        auto listed = [](CPDF_Array* list, CPDF_Dictionary* dict) {
            for (int i = 0; list && i < list->GetCount(); ++i)
                if (list->GetDictAt(i) == dict)
                    return true;
            return false;
        };
        page->SetTool(DocPageBase::EditBox);
        Drag(page, QPoint(250, 300), QPoint(370, 330));
        CPDF_Dictionary* widget =
            static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict();
        QVERIFY(widget);
        QCOMPARE(widget->GetIntegerBy("F"), 4);
        CPDF_Dictionary* form = v.doc->GetCPDFDocument()->GetRoot()->GetDictBy("AcroForm");
        QVERIFY(form);
        CPDF_Array* fields = form->GetArrayBy("Fields");
        QVERIFY(listed(fields, widget));
        page->Model().Undo(true);
        QVERIFY(!listed(fields, widget));
        page->Model().Redo(true);
        widget = static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict();
        QVERIFY(listed(fields, widget));
        page->SetActiveShape(page->Model().PageObjects().shapes.size() - 1, true);
        page->Model().ChangeFieldName("Group.Name");
        CPDF_Dictionary* group = widget->GetDictBy("Parent");
        QVERIFY(group);
        QCOMPARE(group->GetUnicodeTextBy("T").ToQString(), QString("Group"));
        QCOMPARE(widget->GetUnicodeTextBy("T").ToQString(), QString("Name"));
        QVERIFY(listed(fields, group) && !listed(fields, widget));
        page->AddFormField("Group.Other", "text", 100, 200, 200, 180);
        CPDF_Dictionary* other =
            static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict();
        QCOMPARE(other->GetDictBy("Parent"), group);
        QCOMPARE(group->GetArrayBy("Kids")->GetCount(), 2);
        QCOMPARE(other->GetIntegerBy("F"), 4);
    }

    void scriptField_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("fieldType");
        QTest::addRow("text") << "text" << QByteArray("Tx");
        QTest::addRow("checkbox") << "checkbox" << QByteArray("Btn");
        QTest::addRow("unknown is radio") << "slider" << QByteArray("Btn");
    }
    void scriptField() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, fieldType);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        page->SetTool(DocPageBase::Link);
        Click(page, QPoint(100, 100));
        QCOMPARE(page->Model().UndoDepth(), 1);
        const int count = page->Model().PageObjects().shapes.size();
        page->AddFormField("Field1", kind, 100, 200, 200, 180);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        CPDF_Dictionary* dict =
            static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict();
        QCOMPARE(QByteArray(dict->GetStringBy("FT").c_str()), fieldType);
        if (kind == "slider")
            QVERIFY(dict->GetIntegerBy("Ff") & (1 << 15));
        // The list changed without a record: the older history is gone.
        QCOMPARE(page->Model().UndoDepth(), 0);
        QCOMPARE(page->Model().RedoDepth(), 0);
    }
};

QTEST_MAIN(TestPlacingTools)
#include "tst_placingtools.moc"
