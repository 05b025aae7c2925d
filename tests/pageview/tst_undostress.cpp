// Random sessions of mixed editing on a real page view: comments of every kind placed, popups
// opened, typed in and closed, page objects and comments moved and deleted, rows of the object
// tree selected, edit modes switched and the file saved, with undo and redo interleaved. Each row
// is a fixed seed; the sanitizer build runs the same rows, so a record or a row that outlives the
// shape it names shows as a report. At the end the whole history is undone and redone and the
// saved file is judged by an outside reader.
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "document/editmode.h"
#include "panels/objecttreeview.h"
#include "pageview/annottextedit.h"
#include "pageview/stickynotedlg.h"
#include "shapes/annotshape.h"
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
        ObjectView view;
        ObjectTreeView tree;
        DocPage* page = nullptr;
        QRandomGenerator rng;
        QString savePath;
        QStringList log;
        int saves = 0;

        Session(const QString& file, quint32 seed, const QString& save) : rng(seed), savePath(save) {
            page = view.Open(file, EditHand);
            view.doc->SetEditMode(EditHand);
            QObject::connect(&tree, &ObjectTreeView::SelectItems, view.doc,
                             [this](QList<int> items, int current, int pageNo) {
                                 view.doc->SelectItems(items, current, pageNo);
                             });
        }
        int Mode() const { return view.doc->GetEditMode(); }
        QPoint RandomPoint() {
            const int w = std::max(40, page->width() - 40), h = std::max(40, page->height() - 40);
            return QPoint(20 + rng.bounded(w - 20), 20 + rng.bounded(h - 20));
        }
        AnnotShape* RandomComment(bool notesOnly) {
            QList<AnnotShape*> found;
            for (PDFShape* s : page->Shapes()) {
                if (!s->IsAnnotation() || !s->IsMarkup())
                    continue;
                auto* c = static_cast<AnnotShape*>(s);
                if (!notesOnly || c->GetSubtypeName() == QLatin1String("Text"))
                    found << c;
            }
            return found.isEmpty() ? nullptr : found[int(rng.bounded(found.size()))];
        }
        void Settle() {
            QCoreApplication::processEvents();
            page->repaint();
        }
        void GoTo(int index) {
            view.doc->GoToPage(index, false);
            if (auto* other = qobject_cast<DocPage*>(view.doc->GetPageWidget(index))) {
                page = other;
                page->LoadShapes();
                page->SetMouseMoveTime(0);
                page->EnsureShapeList();
            }
        }
        void SetMode(int mode) {
            page->SetTool(0);
            view.doc->SetEditMode(mode);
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
            const QList<PDFShape*>& shapes = page->Shapes();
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
                    page->SetHoveredComment(page->Shapes().indexOf(c));
                    page->DeleteComment();
                }
                return;
            }
            const QList<PDFShape*>& shapes = page->Shapes();
            if (shapes.isEmpty())
                return;
            const QPoint at = shapes[int(rng.bounded(shapes.size()))]->GetRect().center();
            Click(page, at);
            bool changed = false;
            page->DeleteSelection(false, changed);
        }
        void TreeSelect() {
            tree.Clear();
            view.doc->LoadObjectTree(&tree);
            QList<QTreeWidgetItem*> rows;
            for (QTreeWidgetItemIterator it(tree.Tree()); *it; ++it)
                rows << *it;
            if (!rows.isEmpty())
                tree.Tree()->setCurrentItem(rows[int(rng.bounded(rows.size()))]);
        }
        void Save() {
            ++saves;
            view.doc->SaveFile(savePath, nullptr, false);
        }

        // One random step; its name goes to the log so that a failing row can be read back.
        void Step() {
            const int pick = int(rng.bounded(100));
            QString name;
            if (pick < 18) {
                name = "undo";
                view.doc->Undo();
            } else if (pick < 26) {
                name = "redo";
                view.doc->Redo();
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
                const int target = int(rng.bounded(view.doc->PageCount()));
                name = QStringLiteral("page %1").arg(target + 1);
                GoTo(target);
            } else {
                name = "colour";
                if (AnnotShape* c = RandomComment(false)) {
                    page->SetHoveredComment(page->Shapes().indexOf(c));
                    page->ActColorChange(QColor(int(rng.bounded(256)), 0, 0));
                }
            }
            log << name;
            if (qEnvironmentVariableIsSet("PARDEEL_STRESS_TRACE"))
                fprintf(stderr, "step %d page %d: %s\n", int(log.size()), view.doc->CurrentPage(), qPrintable(name));
            Settle();
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(StartObjectTests(tmp.filePath("objects.pdf")));
        fixture = tmp.filePath("stress.pdf");
        QVERIFY(WriteStressPdf(fixture, false));
        sharedFixture = tmp.filePath("shared.pdf");
        QVERIFY(WriteStressPdf(sharedFixture, true));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Seeds that once reached a fault stay as rows, beside fresh ones; every row runs its steps
    // and then walks the whole history down and up again.
    void randomSessions_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("shared");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
            QTest::addRow("seed %u", seed) << seed << 400 << false;
        // Found a comment that every page lists freed by its deletion on one page while the
        // others still drew it.
        QTest::addRow("seed 2, one comment on every page") << 2u << 300 << true;
    }
    void randomSessions() {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        QFETCH(bool, shared);
        const QString saved = tmp.filePath(QStringLiteral("saved%1%2.pdf").arg(seed).arg(shared ? "s" : ""));
        Session s(shared ? sharedFixture : fixture, seed, saved);
        QVERIFY(s.page);
        const int startAnnotations = CountAnnotations(s.page->Shapes());
        const int startPage = 0;
        for (int i = 0; i < steps; ++i)
            s.Step();

        // Down to the start and up to the end again.
        s.SetMode(EditHand);
        for (int guard = 0; s.view.doc->CanUndo() && guard < 10000; ++guard)
            s.view.doc->Undo();
        s.Settle();
        if (s.saves == 0) {
            s.GoTo(startPage);
            QCOMPARE(CountAnnotations(s.page->Shapes()), startAnnotations);
        }
        for (int guard = 0; s.view.doc->CanRedo() && guard < 10000; ++guard)
            s.view.doc->Redo();
        s.Settle();
        QVERIFY(s.view.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0 || code == 3, qPrintable(check + "\nsteps: " + s.log.join(' ')));
    }
};

QTEST_MAIN(TestUndoStress)
#include "tst_undostress.moc"
