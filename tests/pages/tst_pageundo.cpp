// Page operations of a document tab as steps of the document's undo: each operation is one step,
// undo gives back the page order, rotation and content (a deleted page with the note added to
// it and that note's own history, its fields in the form), redo the operation again; judged in
// the saved files.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include "../document/controllerfixtures.h"
#include "pages/pageorganisation.h"
#include "pageview/docpage.h"
#include "panels/documentpanels.h"
#include "panels/qthumbnailslist.h"
#include "panels/thumbnailpages.h"
#include "shapes/annotshape.h"
#include "tabs/qtabpage.h"

// Drives page operations on a QTabPage through its thumbnails, panels and PageOrganisation, then
// judges each state by writing the document to a new file and reading that file with outside
// tools. Saved() writes the file, returns its pages as text and remembers the path; NotesOn() and
// the FormOf() calls on lastSaved_ then look at that same file, so a Saved() has to come first.
// The tests share the fixture files that initTestCase() writes into the temporary directory, while
// each opens its own tab. The usual path is operation, undo, redo, with a save and a comparison
// after each.
class TestPageUndo : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Goes up with each Saved() call, so every state gets a file of its own (saved1.pdf,
    // saved2.pdf) and a later save never overwrites an earlier one.
    int saves_ = 0;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    static QString Probe() { return (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")); }

    // Each page of the saved file as "text@rotation".
    QStringList Saved(QTabPage& tab) {
        const QString path = Path(QStringLiteral("saved%1.pdf").arg(++saves_));
        // A failed save gives a list of one entry, which can't equal the four pages the tests
        // expect. lastSaved_ then still names the previous file.
        if (!tab.Save(path, nullptr, false))
            return {QStringLiteral("not saved")};
        // pdftotext ends each page with a form feed, so entry n - 1 of the split is the text of
        // page n.
        QStringList texts = RunTool("pdftotext", {"-layout", path, "-"}).split(QLatin1Char('\f'));
        // Given a page range, pdfinfo prints size and rotation page by page. Pages past 100 would
        // be missing from the result.
        const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "100", path});
        QStringList pages;
        QRegularExpressionMatchIterator it = QRegularExpression("Page\\s+(\\d+) rot:\\s+(\\d+)").globalMatch(info);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int page = m.captured(1).toInt();
            // pdfinfo sets the number and order of the entries, and the text is looked up by page
            // number. Page 2 turned by a quarter reads "Page 2 alpha@90"; a page without text
            // reads "@0", since value() gives an empty string out of range.
            pages << texts.value(page - 1).trimmed() + "@" + m.captured(2);
        }
        int code = 0;
        RunTool("qpdf", {"--check", path}, &code);
        // qpdf ends with a non-zero code for warnings as well as errors. The extra entry makes the
        // list one longer than the page count, so a size check or a contains() notices a damaged
        // file.
        if (code != 0)
            pages << QStringLiteral("qpdf failed");
        lastSaved_ = path;
        return pages;
    }
    // The file of the latest Saved() that succeeded. NotesOn() and FormOf() read it, so the page
    // list given to NotesOn() must come from that same save.
    QString lastSaved_;

    // A sticky note placed with the tool, as a click places it.
    static void AddNote(DocPage* page) {
        page->LoadShapes();
        page->SetTool(DocPageBase::AddStickyNote);
        // Qt's buttons argument is the state after the event: the left button is still down at the
        // press and no longer at the release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPoint(300, 300), page->mapToGlobal(QPoint(300, 300)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // sendEvent() delivers at once, so the event may live on the stack and the page has
            // handled the click when the loop goes on.
            QApplication::sendEvent(page, &event);
        }
        page->SetTool(0);
    }

    // The annotations of the saved page that shows `text`.
    int NotesOn(const QStringList& pages, const QString& text) {
        // Anchored at both ends, so the whole text has to match while the rotation may be any
        // number. The text goes in as a pattern, so it must be free of regular expression
        // characters.
        const int index = pages.indexOf(QRegularExpression("^" + text + "@\\d+$"));
        // -1 keeps a page that is missing apart from a page that is there with no notes, which
        // gives 0.
        if (index < 0)
            return -1;
        // The list index counts from 0 and the probe's page from 1: entry 1 asks for page 2.
        const QString annots = RunTool(Probe(), {"annots", lastSaved_, "--page", QString::number(index + 1)});
        // Text is the PDF subtype of a sticky note. The tabs on both sides keep longer subtypes
        // such as FreeText out of the count.
        return annots.count(QStringLiteral("\tText\t"));
    }

    // The form of a saved file as qpdf reads it: each widget of the field tree as "name@page"
    // (page 0: a page the file does not have), then the calculation order's names.
    static QStringList FormOf(const QString& path) {
        QProcess qpdf;
        qpdf.start("qpdf", {"--json", "--json-key=qpdf", path});
        // Also false when qpdf could not be started. The one entry returned matches none of the
        // expected forms.
        if (!qpdf.waitForFinished(120000))
            return {"qpdf did not end"};
        // In qpdf's JSON the "qpdf" key holds an array of two: a header first, then the map of all
        // objects, which is the part used here.
        const QJsonObject objects =
            QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object().value("qpdf").toArray().at(1).toObject();
        // Follows one reference: "12 0 R" is looked up as "obj:12 0 R" and gives that object's
        // value. Anything that is not a reference comes back as it is, so callers need not know
        // whether an entry is direct or indirect.
        auto value = [&objects](const QJsonValue& v) {
            return v.isString() && v.toString().endsWith(" R") ? objects.value("obj:" + v.toString()).toObject().value("value")
                                                               : v;
        };
        const QJsonObject root = value(objects.value("trailer").toObject().value("value").toObject().value("/Root")).toObject();
        QStringList pages;
        // A std::function, because the lambda has to call itself. Nodes without /Kids are the
        // pages; their reference strings are collected in document order, so a page's index plus 1
        // is its page number.
        std::function<void(const QJsonValue&, int)> walkPages = [&](const QJsonValue& node, int depth) {
            const QJsonObject dict = value(node).toObject();
            if (!dict.contains("/Kids"))
                pages << node.toString();
            for (const QJsonValue kid : dict.value("/Kids").toArray())
                if (depth < 16)
                    walkPages(kid, depth + 1);
        };
        walkPages(root.value("/Pages"), 0);
        // qpdf writes a text string with a two-character prefix, as in "u:two"; mid(2) leaves
        // "two".
        auto name = [](const QJsonObject& dict) { return dict.value("/T").toString().mid(2); };
        QStringList form;
        std::function<void(const QJsonValue&, const QString&, int)> walkFields = [&](const QJsonValue& node,
                                                                                     const QString& parent, int depth) {
            const QJsonObject dict = value(node).toObject();
            // A node without /T is a bare widget and takes its parent's name, so the two kids of
            // "shared" both read "shared". A node with /T below a named parent is joined by a dot:
            // "group.inner".
            const QString full = dict.contains("/T") ? (parent.isEmpty() ? name(dict) : parent + "." + name(dict)) : parent;
            // Matches the widget's /P with the collected page references. indexOf() gives -1 for a
            // page no longer in the tree, which becomes page 0.
            if (!dict.contains("/Kids"))
                form << full + "@" + QString::number(pages.indexOf(dict.value("/P").toString()) + 1);
            for (const QJsonValue kid : dict.value("/Kids").toArray())
                if (depth < 16)
                    walkFields(kid, full, depth + 1);
        };
        const QJsonObject acroForm = value(root.value("/AcroForm")).toObject();
        for (const QJsonValue field : value(acroForm.value("/Fields")).toArray())
            walkFields(field, QString(), 0);
        QStringList order;
        for (const QJsonValue field : value(acroForm.value("/CO")).toArray())
            order << name(value(field).toObject());
        // Added even when there is no calculation order, so the last entry is always the "CO: "
        // one. The names in it are the fields' own, without those of their parents.
        form << "CO: " + order.join(' ');
        return form;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // PDFium has to be set up before the first document opens; cleanupTestCase() takes it down
        // after the last test.
        FPDF_InitLibrary();
        InstallDocPageFactory();
        QVERIFY(WriteFixturePdf(Path("four.pdf"), NumberedPages(4)));
        QVector<FixturePage> other;
        // The wording differs from that of the numbered pages, so a page brought in from this file
        // shows in the saved text.
        for (int i = 0; i < 2; ++i)
            other.append({QSizeF(612, 792), QString("Other %1 beta").arg(i + 1)});
        QVERIFY(WriteFixturePdf(Path("other.pdf"), other));
        // A form over four pages: "two" on page 2, "group.inner" on page 3, "shared" with a widget
        // on pages 1 and 3; "two" and "shared" calculated.
        QVector<FixturePage> form = NumberedPages(4);
        // 1000 and up are the extra objects handed to WriteFixturePdf() below, numbered in list
        // order.
        form[0].extra = "/Annots [1004 0 R]";
        form[1].extra = "/Annots [1000 0 R]";
        form[2].extra = "/Annots [1002 0 R 1005 0 R]";
        // The first argument is the object number of the page the widget sits on: 10, 12 and 14
        // are pages 1, 2 and 3. It has to agree with the /Annots entries above, as FormOf() goes
        // by /P.
        auto widget = [](const char* page, const QByteArray& more) {
            return "<< /Type /Annot /Subtype /Widget /Rect [100 500 300 520] /F 4 /P " + QByteArray(page) + " 0 R " + more +
                   " >>";
        };
        // By position: 1000 is "two", 1001 "group", 1002 "inner", 1003 "shared", 1004 and 1005 its
        // widgets, 1006 the form itself. An object put in before the end shifts those after it,
        // and each reference to them must follow.
        QVERIFY(WriteFixturePdf(Path("form.pdf"), form, "/AcroForm 1006 0 R",
                                {widget("12", "/FT /Tx /T (two) /V (2)"), "<< /FT /Tx /T (group) /Kids [1002 0 R] >>",
                                 widget("14", "/Parent 1001 0 R /T (inner)"),
                                 "<< /FT /Tx /T (shared) /V (s) /Kids [1004 0 R 1005 0 R] >>",
                                 widget("10", "/Parent 1003 0 R"), widget("14", "/Parent 1003 0 R"),
                                 "<< /Fields [1000 0 R 1001 0 R 1003 0 R] /CO [1000 0 R 1003 0 R] /DA (/Helv 0 Tf 0 g) >>"}));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void operations_data() {
        QTest::addColumn<QString>("operation");
        // The row name is also the value operations() branches on. A name it does not know falls
        // into the last branch, the replacement from a file.
        for (const char* row : {"rotate", "rotate from the thumbnails", "move by dragging", "move by the dialog",
                                "delete", "insert blank pages", "insert by dragging", "replace in the document",
                                "replace from a file"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void operations() {
        QFETCH(QString, operation);
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(Path("four.pdf"), QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        QPDFDocument* doc = tab.Document();
        // A note on page 2 that no save has written yet: a deleted page keeps it.
        auto* second = qobject_cast<DocPage*>(doc->GetPageWidget(1));
        QVERIFY(second);
        AddNote(second);
        QVERIFY(doc->CanUndo());

        const QStringList start = Saved(tab);
        // Exactly four entries also means that qpdf accepted the file, since a failure would add a
        // fifth.
        QCOMPARE(start.size(), 4);
        QCOMPARE(NotesOn(start, "Page 2 alpha"), 1);

        if (operation == "rotate") {
            PageOrganisation::RotatePageList(&tab, {0, 1, 3}, 1);
        } else if (operation == "rotate from the thumbnails") {
            QThumbnailsList* list = panels->Thumbnails();
            list->SetCurrentIndex(1);
            emit list->rotateClockwise();
        } else if (operation == "move by dragging") {
            panels->Pages()->MovePagesByDragging({0, 1}, 3, true);
        } else if (operation == "move by the dialog") {
            QVERIFY(PageOrganisation::MovePageList(&tab, {3}, 1, false));
        } else if (operation == "delete") {
            // Indexes count from 0, so pages 2 and 3 go, and the note on page 2 with them.
            QVERIFY(panels->Pages()->DeletePageList({1, 2}));
        } else if (operation == "insert blank pages") {
            PageOrganisation::InsertBlankPageRun(&tab, 1, 2, 300, 400, CFX_FloatRect(0, 0, 300, 400));
        } else if (operation == "insert by dragging") {
            panels->Pages()->InsertPagesByDragging(Path("other.pdf"), "1-2", 2, 0);
        } else if (operation == "replace in the document") {
            panels->Pages()->ReplacePagesInCurDoc(1, {3});
        } else {
            panels->Pages()->ReplacePagesFromOtherDoc(1, Path("other.pdf"), "2", 0);
        }
        // One step, which Undo offers.
        QVERIFY(doc->CanUndo());
        const QStringList done = Saved(tab);
        // Without this, an operation that did nothing would pass the undo comparison below.
        QVERIFY2(done != start, qPrintable(done.join(" | ")));

        tab.Undo();
        QCOMPARE(panels->Thumbnails()->Count(), doc->PageCount());
        const QStringList undone = Saved(tab);
        QCOMPARE(undone, start);
        QCOMPARE(NotesOn(undone, "Page 2 alpha"), 1);
        QVERIFY(doc->CanRedo());

        doc->Redo();
        QCOMPARE(Saved(tab), done);
        QCOMPARE(panels->Thumbnails()->Count(), doc->PageCount());

        // Down again, then the note's own step: the page came back with its history.
        tab.Undo();
        QCOMPARE(Saved(tab), start);
        QVERIFY(doc->CanUndo());
        // The history holds two steps, the note and the operation. The first undo took back the
        // operation and this one takes back the note; that nothing is left after it shows the
        // operation was a single step.
        tab.Undo();
        QVERIFY(!doc->CanUndo());
        const QStringList bare = Saved(tab);
        QCOMPARE(bare, start);
        // Saved() does not see annotations, so the page list equals the start with or without the
        // note. The count tells: 0, not -1, as the page is there and the note is gone.
        QCOMPARE(NotesOn(bare, "Page 2 alpha"), 0);
    }

    // The fields of the pages that leave the document leave its form (a field left without
    // widgets too, and the calculation order), on every road that takes pages out; undo brings
    // them back where they were, redo takes them out again.
    void deletedPagesLeaveTheForm_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QStringList>("form");
        const QStringList start{"two@2", "group.inner@3", "shared@1", "shared@3", "CO: two shared"};
        // The empty road changes nothing and checks FormOf() itself against the fixture, so the
        // other rows can rely on it.
        QTest::newRow("start") << QString() << start;
        // Pages 2 and 3 go: "two" and "group.inner" lose their sole widgets and "shared" its
        // second one. The widget on page 1 keeps "shared" in the form and in the calculation
        // order.
        QTest::newRow("delete") << "delete" << QStringList{"shared@1", "CO: shared"};
        QTest::newRow("extract and delete") << "extract" << QStringList{"shared@1", "CO: shared"};
        // Just page 2 is exchanged, so "two" goes and page 3 keeps its number and its widgets.
        QTest::newRow("replace from a file")
            << "replace" << QStringList{"group.inner@3", "shared@1", "shared@3", "CO: shared"};
        QTest::newRow("Replace Pages") << "replace pages"
                                       << QStringList{"group.inner@3", "shared@1", "shared@3", "CO: shared"};
        QTest::newRow("pdfprobe pages --delete") << "pdfprobe" << QStringList{"shared@1", "CO: shared"};
    }
    void deletedPagesLeaveTheForm() {
        QFETCH(QString, road);
        QFETCH(QStringList, form);
        // The command line road works from file to file without a tab, so there is no undo to
        // follow and the test ends here.
        if (road == "pdfprobe") {
            const QString out = Path("deleted-by-probe.pdf");
            int code = -1;
            RunTool(Probe(), {"pages", Path("form.pdf"), out, "--delete", "2-3"}, &code);
            QCOMPARE(code, 0);
            QCOMPARE(FormOf(out), form);
            return;
        }
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(Path("form.pdf"), QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        QPDFDocument* doc = tab.Document();
        const QStringList start = FormOf(Path("form.pdf"));
        if (road.isEmpty()) {
            QCOMPARE(start, form);
            return;
        }
        if (road == "delete") {
            QVERIFY(panels->Pages()->DeletePageList({1, 2}));
        } else if (road == "extract") {
            // The same pages are given twice: as indexes from 0 in pages and as page numbers from
            // 1 in range.
            PageOrganisation::ExtractRequest request;
            request.path = Path("extracted.pdf");
            request.pages = {1, 2};
            request.range = "2-3";
            request.deleteAfter = true;
            QString failed;
            QVERIFY(PageOrganisation::RunExtract(&tab, request, &failed));
        } else if (road == "replace pages") {
            ReplacePagesRequest request;
            request.source = Path("other.pdf");
            request.range = "2";
            request.pages = {1};
            QCOMPARE(tab.ReplacePages(request, QString()), int(QTabPage::ReplaceDone));
        } else {
            panels->Pages()->ReplacePagesFromOtherDoc(1, Path("other.pdf"), "2", 0);
        }
        // Saved() must run before FormOf(), as it also moves lastSaved_ on to the state just
        // reached.
        QVERIFY(!Saved(tab).contains("qpdf failed"));
        QCOMPARE(FormOf(lastSaved_), form);
        tab.Undo();
        QCOMPARE(Saved(tab).size(), 4);
        QCOMPARE(FormOf(lastSaved_), start);
        doc->Redo();
        QVERIFY(!Saved(tab).contains("qpdf failed"));
        QCOMPARE(FormOf(lastSaved_), form);
    }

    // A page deleted while the window of its note is open takes the window with it, and the
    // page kept for undo goes without harm when the document closes.
    void deletedPageWithAnOpenNote() {
        // Held by pointer so that the test can destroy the tab itself at the end.
        auto tab = std::make_unique<QTabPage>(nullptr, false, false, 72);
        QCOMPARE(tab->OpenFile(Path("four.pdf"), QString()), 0);
        auto* panels = new DocumentPanels(tab.get(), true);
        panels->Reload();
        auto* second = qobject_cast<DocPage*>(tab->Document()->GetPageWidget(1));
        QVERIFY(second);
        AddNote(second);
        AnnotShape* note = nullptr;
        for (PDFShape* shape : second->Model().PageObjects().shapes)
            if (shape->IsAnnotation())
                note = static_cast<AnnotShape*>(shape);
        QVERIFY(note);
        second->OpenStickyNotePopup(note);
        QVERIFY(!second->Popups().isEmpty());
        QVERIFY(panels->Pages()->DeletePageList({1}));
        // The page object is still used after its deletion; this relies on the undo step keeping
        // it alive.
        QVERIFY(second->Popups().isEmpty());
        // Destroys the tab while the deleted page is still in the undo history. There is nothing
        // to compare: the test passes if this ends without a crash.
        tab.reset();
    }

    // An operation done after an undo drops the step it replaces, and with it the pages that
    // step kept; undo then reaches the pages as they were.
    void newOperationAfterUndo() {
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(Path("four.pdf"), QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        QPDFDocument* doc = tab.Document();
        const QStringList start = Saved(tab);
        PageOrganisation::InsertBlankPageRun(&tab, 0, 1, 300, 400, CFX_FloatRect(0, 0, 300, 400));
        // The blank page is already in, so these indexes count in a document of five pages.
        QVERIFY(panels->Pages()->DeletePageList({1, 2}));
        tab.Undo();
        QVERIFY(doc->CanRedo());
        // The history is now insert and move; the undone delete can no longer be redone.
        panels->Pages()->MovePagesByDragging({3}, 0, false);
        QVERIFY(!doc->CanRedo());
        tab.Undo();
        // The first undo takes back the move, this one the inserted page. No third step may
        // remain, or the dropped delete would still be in the history.
        tab.Undo();
        QVERIFY(!doc->CanUndo());
        QCOMPARE(Saved(tab), start);
    }
};

QTEST_MAIN(TestPageUndo)
#include "tst_pageundo.moc"
