// Random sessions of mixed editing on a real page view: comments of every kind placed, popups
// opened, typed in and closed, page objects and comments moved and deleted, rows of the object
// tree selected, edit modes switched and the file saved, with undo and redo interleaved. Each row
// is a fixed seed; the sanitizer build runs the same rows, so a record or a row that outlives the
// shape it names shows as a report. At the end the whole history is undone and redone and the
// saved file is judged by an outside reader.
//
// The first rows drive a bare controller with an object tree of its own; the rows "in a tab" run
// the same kind of session on a document tab with its side panels, the object tree open as the
// comments list, so that every change reaches the tree as it does in the program. The rows "with
// page operations" add the Pages panel's operations (rotate, move, delete, insert and replace
// pages), new form fields and redaction marks applied, all of them steps of the same history.
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <memory>

#include "document/editmode.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "pageview/annottextedit.h"
#include "pageview/stickynotedlg.h"
#include "panels/documentpanels.h"
#include "panels/objecttreeview.h"
#include "panels/thumbnailpages.h"
#include "shapes/annotshape.h"
#include "tabs/qtabpage.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Four pages, each with a line of text at the top, a blue rectangle and a line comment of its own,
// or with `shared`, one line comment that all four pages list.
bool WriteStressPdf(const QString& path, bool shared) {
    QVector<FixturePage> pages;
    const QByteArray drawing = "q 0 0 1 rg 200 500 80 60 re f Q q 1 0 0 rg 100 200 50 40 re f Q";
    QList<QByteArray> objects{"<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                              "\nendstream"};
    for (int i = 0; i < 4; ++i) {
        FixturePage p;
        p.text = QStringLiteral("Keep SECRET words on page %1").arg(i + 1);
        p.extra = "/Contents [" + QByteArray::number(11 + 2 * i) + " 0 R 1000 0 R] /Annots [" +
                  QByteArray::number(shared ? 1001 : 1001 + i) + " 0 R]";
        pages << p;
        objects << "<< /Type /Annot /Subtype /Line /Rect [350 500 450 560] /L [355 505 445 555] /C [1 0 0] /F 4 >>";
    }
    return WriteFixturePdf(path, pages, QByteArray(), objects);
}

// Counts the paint events of the widgets it watches.
struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

int CountAnnotations(const QList<PDFShape*>& shapes) {
    int n = 0;
    for (PDFShape* s : shapes)
        n += s->IsAnnotation() ? 1 : 0;
    return n;
}

void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}  // namespace

class TestUndoStress : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture, sharedFixture;

    // One session: the controller, its page view, and the object tree wired as the tab page does.
    struct Session {
        // Either a bare controller with its own tree, or a tab with its panels.
        std::unique_ptr<ObjectView> view;
        std::unique_ptr<ObjectTreeView> ownTree;
        std::unique_ptr<QTabPage> tab;
        DocumentPanels* panels = nullptr;
        QPDFDocument* doc = nullptr;
        DocPage* page = nullptr;
        QRandomGenerator rng;
        QString savePath;
        QString sourceFile;
        QStringList log;
        int saves = 0;
        bool inTab = false;
        bool pageOps = false;
        PaintCount paints;

        Session(const QString& file, quint32 seed, const QString& save, bool tabbed, bool withPages = false)
            : rng(seed), savePath(save), sourceFile(file), inTab(tabbed), pageOps(tabbed && withPages) {
            if (!inTab) {
                view = std::make_unique<ObjectView>();
                ownTree = std::make_unique<ObjectTreeView>();
                doc = view->doc;
                page = view->Open(file, EditHand);
                doc->SetEditMode(EditHand);
                QObject::connect(ownTree.get(), &ObjectTreeView::SelectItems, doc,
                                 [this](QList<int> items, int current, int pageNo) {
                                     doc->SelectItems(items, current, pageNo);
                                 });
                return;
            }
            tab = std::make_unique<QTabPage>(nullptr, false, false, 72);
            tab->resize(1100, 900);
            if (tab->OpenFile(file, QString()) != 0)
                return;
            tab->ApplyInitialView(0, 1, 0, true, 0);
            panels = new DocumentPanels(tab.get(), true);
            tab->show();
            if (!QTest::qWaitForWindowExposed(tab.get()))
                return;
            doc = tab->Document();
            doc->SetZoomPercent(100);
            doc->SetEditMode(EditHand);
            panels->OpenLeftTab(4);
            QCoreApplication::processEvents();
            GoTo(0);
        }
        QTreeWidget* Tree() { return inTab ? panels->ObjectTree()->Tree() : ownTree->Tree(); }
        int Mode() const { return doc->GetEditMode(); }
        QPoint RandomPoint() {
            const int w = std::max(40, page->width() - 40), h = std::max(40, page->height() - 40);
            return QPoint(20 + rng.bounded(w - 20), 20 + rng.bounded(h - 20));
        }
        AnnotShape* RandomComment(bool notesOnly) {
            QList<AnnotShape*> found;
            for (PDFShape* s : page->Model().PageObjects().shapes) {
                if (!s->IsAnnotation() || !s->IsMarkup())
                    continue;
                auto* c = static_cast<AnnotShape*>(s);
                if (!notesOnly || c->GetSubtypeName() == QLatin1String("Text"))
                    found << c;
            }
            return found.isEmpty() ? nullptr : found[int(rng.bounded(found.size()))];
        }
        // The step's events are handled and the page drawn as they leave it: drawn again only if
        // the events did not draw it, since a second drawing at once draws the same picture.
        void Settle() {
            page->installEventFilter(&paints);
            const int before = paints.count;
            QCoreApplication::processEvents();
            if (paints.count == before)
                page->repaint();
        }
        void GoTo(int index) {
            doc->GoToPage(index, false);
            if (auto* other = qobject_cast<DocPage*>(doc->GetPageWidget(index))) {
                page = other;
                page->LoadShapes();
                page->ViewSettings().SetMouseMoveTime(0);
                page->Model().EnsureObjects();
            }
        }
        void SetMode(int mode) {
            page->SetTool(0);
            doc->SetEditMode(mode);
            if (inTab)
                panels->EditModeChanged();
        }
        void Undo() {
            if (inTab)
                tab->Undo();
            else
                doc->Undo();
        }
        void PlaceTool(int tool, bool drag) {
            if (Mode() != EditHand)
                SetMode(EditHand);
            page->SetTool(tool);
            const QPoint a = RandomPoint();
            if (drag)
                Drag(page, a, a + QPoint(30 + rng.bounded(80), 20 + rng.bounded(60)));
            else
                Click(page, a);
            page->SetTool(0);
        }
        void Typewriter() {
            if (Mode() != EditHand)
                SetMode(EditHand);
            page->SetTool(DocPageBase::TypewriterComment);
            Click(page, RandomPoint());
            page->SetTool(0);
            if (AnnotTextEdit* editor = page->GetAnnotTextEditor()) {
                QTest::keyClicks(editor, QStringLiteral("Typewriter text"));
                if (rng.bounded(2)) {
                    QTest::keyClick(editor, Qt::Key_Escape);
                    QCoreApplication::processEvents();
                } else {
                    Click(page, RandomPoint());
                }
            }
        }
        void Highlight() {
            if (Mode() != EditHand)
                SetMode(EditHand);
            page->SetTool(DocPageBase::Highlight);
            // The fixture's text runs along the top of the page.
            const double s = page->width() / 612.0;
            Drag(page, QPoint(int(30 * s), int(42 * s)), QPoint(int(150 * s), int(42 * s)));
            page->SetTool(0);
        }
        void Popup() {
            if (AnnotShape* c = RandomComment(false)) {
                page->OpenStickyNotePopup(c);
                if (!page->Popups().isEmpty() && rng.bounded(2)) {
                    StickyNoteDlg* popup = page->Popups().last();
                    if (popup->TextEdit())
                        popup->TextEdit()->setPlainText(QStringLiteral("Popup text %1").arg(rng.bounded(100)));
                }
                if (rng.bounded(3) == 0)
                    page->CloseStickyNotePopups();
            }
        }
        void MoveSomething() {
            const QList<PDFShape*>& shapes = page->Model().PageObjects().shapes;
            if (shapes.isEmpty())
                return;
            PDFShape* s = shapes[int(rng.bounded(shapes.size()))];
            if (s->IsTextBlock())
                return;
            const QPoint from = s->GetRect().center();
            Drag(page, from, from + QPoint(rng.bounded(61) - 30, rng.bounded(61) - 30));
        }
        void DeleteSomething() {
            if (Mode() == EditHand) {
                if (AnnotShape* c = RandomComment(false)) {
                    page->SetHoveredComment(page->Model().PageObjects().shapes.indexOf(c));
                    page->DeleteComment();
                }
                return;
            }
            const QList<PDFShape*>& shapes = page->Model().PageObjects().shapes;
            if (shapes.isEmpty())
                return;
            const QPoint at = shapes[int(rng.bounded(shapes.size()))]->GetRect().center();
            Click(page, at);
            bool changed = false;
            page->DeleteSelection(false, changed);
        }
        void TreeSelect() {
            // The tab's tree follows every change on its own; the bare one is read afresh.
            if (!inTab) {
                ownTree->Clear();
                doc->LoadObjectTree(ownTree.get());
            }
            QList<QTreeWidgetItem*> rows;
            for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
                rows << *it;
            if (!rows.isEmpty())
                Tree()->setCurrentItem(rows[int(rng.bounded(rows.size()))]);
        }
        bool Save() {
            ++saves;
            return inTab ? tab->Save(savePath, nullptr, false) : doc->SaveFile(savePath, nullptr, false);
        }
        void TextMarkup(int tool) {
            if (Mode() != EditHand)
                SetMode(EditHand);
            page->SetTool(tool);
            // The fixture's text runs along the top of the page.
            const double s = page->width() / 612.0;
            const int from = 30 + int(rng.bounded(60)), to = from + 40 + int(rng.bounded(80));
            Drag(page, QPoint(int(from * s), int(42 * s)), QPoint(int(to * s), int(42 * s)));
            page->SetTool(0);
        }
        void Polygon(int tool) {
            if (Mode() != EditHand)
                SetMode(EditHand);
            page->SetTool(tool);
            const QPoint a = RandomPoint();
            for (const QPoint& p : {a, a + QPoint(60, 5), a + QPoint(30, 50)})
                Click(page, p);
            if (rng.bounded(2)) {
                QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, a + QPoint(10, 40));
            } else {
                QTest::mousePress(page, Qt::RightButton, Qt::NoModifier, a + QPoint(10, 40));
                QTest::mouseRelease(page, Qt::RightButton, Qt::NoModifier, a + QPoint(10, 40));
            }
            page->SetTool(0);
        }
        void PageObject(int tool) {
            if (Mode() != EditAllObjects)
                SetMode(EditAllObjects);
            page->SetTool(tool);
            const QPoint a = RandomPoint();
            Drag(page, a, a + QPoint(30 + rng.bounded(80), 20 + rng.bounded(60)));
            page->SetTool(0);
        }

        // One random step; its name goes to the log so that a failing row can be read back.
        void Step() {
            if (pageOps && rng.bounded(5) == 0) {
                DocumentStep();
                return;
            }
            // A tab session also draws the other kinds of comment and new page objects.
            if (inTab && rng.bounded(4) == 0) {
                WiderStep();
                return;
            }
            const int pick = int(rng.bounded(100));
            QString name;
            if (pick < 18) {
                name = "undo";
                Undo();
            } else if (pick < 26) {
                name = "redo";
                doc->Redo();
            } else if (pick < 33) {
                name = "note";
                PlaceTool(DocPageBase::AddStickyNote, false);
            } else if (pick < 39) {
                name = "typewriter";
                Typewriter();
            } else if (pick < 43) {
                name = "highlight";
                Highlight();
            } else if (pick < 48) {
                name = "rectangle";
                PlaceTool(DocPageBase::RectangleComment, true);
            } else if (pick < 51) {
                name = "ellipse";
                PlaceTool(DocPageBase::EllipseComment, true);
            } else if (pick < 54) {
                name = "line";
                PlaceTool(DocPageBase::LineComment, true);
            } else if (pick < 60) {
                name = "popup";
                Popup();
            } else if (pick < 63) {
                name = "close popups";
                page->CloseStickyNotePopups();
            } else if (pick < 68) {
                name = "edit document";
                SetMode(EditAllObjects);
            } else if (pick < 72) {
                name = "hand";
                SetMode(EditHand);
            } else if (pick < 82) {
                name = "move";
                MoveSomething();
            } else if (pick < 88) {
                name = "delete";
                DeleteSomething();
            } else if (pick < 95) {
                name = "tree";
                TreeSelect();
            } else if (pick < 96) {
                name = "save";
                Save();
            } else if (pick < 98) {
                const int target = int(rng.bounded(doc->PageCount()));
                name = QStringLiteral("page %1").arg(target + 1);
                GoTo(target);
            } else {
                name = "colour";
                if (AnnotShape* c = RandomComment(false)) {
                    page->SetHoveredComment(page->Model().PageObjects().shapes.indexOf(c));
                    page->ActColorChange(QColor(int(rng.bounded(256)), 0, 0));
                }
            }
            Done(name);
        }
        void WiderStep() {
            const int pick = int(rng.bounded(11));
            static const char* const names[] = {"underline", "strikeout", "arrow",        "pencil",
                                                "polygon",   "cloud",     "callout",      "label",
                                                "brush",     "new line",  "new rectangle"};
            switch (pick) {
            case 0:
                TextMarkup(DocPageBase::Underline);
                break;
            case 1:
                TextMarkup(DocPageBase::Strikeout);
                break;
            case 2:
                PlaceTool(DocPageBase::ArrowComment, true);
                break;
            case 3:
                PlaceTool(DocPageBase::PencilComment, true);
                break;
            case 4:
                Polygon(DocPageBase::PolygonComment);
                break;
            case 5:
                Polygon(DocPageBase::CloudComment);
                break;
            case 6:
                PlaceTool(DocPageBase::CalloutComment, true);
                if (AnnotTextEdit* editor = page->GetAnnotTextEditor()) {
                    QTest::keyClicks(editor, QStringLiteral("Callout"));
                    QTest::keyClick(editor, Qt::Key_Escape);
                }
                break;
            case 7:
                PlaceTool(DocPageBase::LabelComment, false);
                break;
            case 8:
                PlaceTool(DocPageBase::BrushComment, true);
                break;
            case 9:
                PageObject(DocPageBase::AddLine);
                break;
            default:
                PageObject(DocPageBase::AddRectangle);
                break;
            }
            Done(QString::fromLatin1(names[pick]));
        }
        // Page operations, form design and redaction, which work on the document as a whole.
        void DocumentStep() {
            static const char* const names[] = {"rotate pages", "move page",  "delete page", "insert pages",
                                                "replace page", "text field", "check box",   "redact"};
            const int pick = int(rng.bounded(8));
            const int count = doc->PageCount();
            const int at = int(rng.bounded(count));
            switch (pick) {
            case 0: {
                QList<int> pages{doc->CurrentPage()};
                if (rng.bounded(3) == 0)
                    pages << at;
                tab->RotatePageList(pages, 1 + int(rng.bounded(3)));
                break;
            }
            case 1:
                panels->Pages()->MovePagesByDragging({doc->CurrentPage()}, at, rng.bounded(2) == 1);
                break;
            case 2:
                // A document keeps one page at least; the panel says so for the last one.
                if (count > 1)
                    panels->Pages()->DeletePageList({at});
                break;
            case 3:
                if (count < 12)
                    panels->Pages()->InsertPagesByDragging(sourceFile, QStringLiteral("1-2"), at, 0);
                break;
            case 4:
                panels->Pages()->ReplacePagesFromOtherDoc(at, sourceFile, QStringLiteral("3"), 0);
                break;
            case 5:
            case 6: {
                if (Mode() != EditHand)
                    SetMode(EditHand);
                page->SetTool(pick == 5 ? DocPageBase::EditBox : DocPageBase::CheckBox);
                const QPoint a = RandomPoint();
                if (pick == 5)
                    Drag(page, a, a + QPoint(80 + rng.bounded(60), 20));
                else
                    Click(page, a);
                page->SetTool(0);
                break;
            }
            default: {
                if (Mode() != EditHand)
                    SetMode(EditHand);
                // A mark over part of the text line and the drawing below it, then every mark
                // of the document applied.
                page->SetTool(DocPageBase::MarkForRedaction);
                const double s = page->width() / 612.0;
                const int from = 40 + int(rng.bounded(100));
                Drag(page, QPoint(int(from * s), int(30 * s)), QPoint(int((from + 120) * s), int(320 * s)));
                page->SetTool(0);
                doc->ApplyRedactions();
                break;
            }
            }
            Done(QString::fromLatin1(names[pick]));
        }
        void Done(const QString& name) {
            // Page operations, and their undo, change which widget shows the current page.
            if (pageOps)
                GoTo(std::clamp(doc->CurrentPage(), 0, doc->PageCount() - 1));
            log << name;
            if (qEnvironmentVariableIsSet("PARDEEL_STRESS_TRACE"))
                fprintf(stderr, "step %d page %d: %s\n", int(log.size()), doc->CurrentPage(), qPrintable(name));
            Settle();
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(StartObjectTests(tmp.filePath("objects.pdf")));
        // Tabs make their pages as the program does.
        InstallDocPageFactory();
        fixture = tmp.filePath("stress.pdf");
        QVERIFY(WriteStressPdf(fixture, false));
        sharedFixture = tmp.filePath("shared.pdf");
        QVERIFY(WriteStressPdf(sharedFixture, true));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Seeds that once reached a fault stay as rows, beside fresh ones; every row runs its steps
    // and then walks the whole history down and up again. PARDEEL_STRESS_ROWS=controller keeps
    // the rows on a bare controller, =tabs the rows in a tab; unset, all rows run.
    void randomSessions_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("inTab");
        QTest::addColumn<bool>("pages");
        const QString part = qEnvironmentVariable("PARDEEL_STRESS_ROWS");
        const bool bare = part != QLatin1String("tabs"), tabbed = part != QLatin1String("controller");
        if (bare) {
            for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u})
                QTest::addRow("seed %u", seed) << seed << 400 << false << false << false;
            // Found a comment that every page lists freed by its deletion on one page while the
            // others still drew it.
            QTest::addRow("seed 2, one comment on every page") << 2u << 300 << true << false << false;
        }
        if (tabbed) {
            // Seed 11 found Delete in Edit Document crashing: the engine's notice of the deleted
            // annotation made the panels show the selection while the deleted comment was still
            // the page's active shape.
            for (quint32 seed : {11u, 12u, 13u, 14u, 16u})
                QTest::addRow("seed %u in a tab", seed) << seed << 400 << false << true << false;
            QTest::addRow("seed 15 in a tab, one comment on every page") << 15u << 300 << true << true << false;
            for (quint32 seed : {21u, 22u, 23u, 24u, 25u})
                QTest::addRow("seed %u in a tab with page operations", seed) << seed << 250 << false << true << true;
        }
    }
    void randomSessions() {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        QFETCH(bool, shared);
        QFETCH(bool, inTab);
        QFETCH(bool, pages);
        const QString saved = tmp.filePath(QStringLiteral("saved%1%2%3.pdf").arg(seed).arg(shared ? "s" : "").arg(inTab ? "t" : ""));
        Session s(shared ? sharedFixture : fixture, seed, saved, inTab, pages);
        QVERIFY(s.page);
        const int startAnnotations = CountAnnotations(s.page->Model().PageObjects().shapes);
        const int startPage = 0;
        // The engine's pages in order, with their turns.
        auto pageList = [&s] {
            QList<QPair<CPDF_Dictionary*, int>> list;
            for (int i = 0; i < s.doc->PageCount(); ++i)
                list.append({s.doc->GetCPDFDocument()->GetPage(i), s.doc->GetPageRotation(i)});
            return list;
        };
        const auto startPages = pageList();
        // Every page widget shows the engine page of its place: the view follows the model's
        // page list, whichever way the history took it.
        auto widgetsFollow = [&s] {
            for (int i = 0; i < s.doc->PageCount(); ++i) {
                PageWidget* widget = s.doc->GetPageWidget(i);
                CPDF_Page* engine = widget ? widget->GetEnginePage() : nullptr;
                if (engine && engine->GetPageDict() != s.doc->GetCPDFDocument()->GetPage(i))
                    return false;
            }
            return true;
        };
        for (int i = 0; i < steps; ++i)
            s.Step();

        // Down to the start and up to the end again, on the document's one history, which
        // holds the page operations' steps and the pages' own steps alike.
        DocumentHistory& history = s.doc->Model()->History();
        QCOMPARE(s.doc->CanUndo(), history.CanUndo());
        s.SetMode(EditHand);
        int undone = 0;
        for (int guard = 0; history.CanUndo() && guard < 10000; ++guard, ++undone)
            s.Undo();
        s.Settle();
        QVERIFY2(widgetsFollow(), qPrintable("steps: " + s.log.join(' ')));
        QVERIFY(!s.doc->CanUndo());
        QVERIFY(undone == 0 || history.RedoCount() > 0);
        // Saves keep the page operations' steps: the pages are back as they were.
        QVERIFY2(pageList() == startPages, qPrintable("steps: " + s.log.join(' ')));
        if (s.saves == 0) {
            QCOMPARE(s.doc->PageCount(), 4);
            s.GoTo(startPage);
            QCOMPARE(CountAnnotations(s.page->Model().PageObjects().shapes), startAnnotations);
        }
        for (int guard = 0; history.CanRedo() && guard < 10000; ++guard)
            history.Redo();
        s.Settle();
        QVERIFY2(widgetsFollow(), qPrintable("steps: " + s.log.join(' ')));
        QVERIFY(s.Save());
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0 || code == 3, qPrintable(check + "\nsteps: " + s.log.join(' ')));
        // The saved file has the pages the document shows.
        const QString info = RunTool("pdfinfo", {saved});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(s.doc->PageCount()))),
                 qPrintable(info + "\nsteps: " + s.log.join(' ')));
    }
};

QTEST_MAIN(TestUndoStress)
#include "tst_undostress.moc"
