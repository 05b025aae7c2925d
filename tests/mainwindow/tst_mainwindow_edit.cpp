// The Edit menu of the real window on real documents: which editing commands the selection,
// the document's rights, read-only mode and a dynamic XFA form allow, and what the commands do
// (paint order, undo and redo, the object clipboard with its paste kinds, delete, select all).
// Then the road's safety: a document locked by a second process, the open-twice rules, and
// saves that cannot complete leaving the user's file as it was.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/editmode.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/qtsingleapplication.h"
#include "model/filelocker.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "shapes/pdfshape.h"
#include "tabs/fileerrornotifier.h"
#include "tabs/qdoctab.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/windowcommands.h"

namespace {

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

// One page with three blue squares (paint order left to right) and nothing else.
bool WriteSquares(const QString& path) {
    FixturePage page;
    page.extra = "/Contents 1000 0 R";
    const QByteArray drawing = "0 0 1 rg 100 600 50 50 re f 250 550 50 50 re f 400 500 50 50 re f";
    return WriteFixturePdf(path, {page}, QByteArray(),
                           {"<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                            "\nendstream"});
}

// One page with a text object, a square and a link.
bool WriteMixed(const QString& path) {
    FixturePage page;
    page.text = "Words";
    page.extra = "/Annots [1001 0 R] /Contents [11 0 R 1000 0 R]";
    const QByteArray drawing = "0 1 0 rg 300 300 60 60 re f";
    return WriteFixturePdf(path, {page}, QByteArray(),
                           {"<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                                "\nendstream",
                            "<< /Type /Annot /Subtype /Link /Rect [100 100 200 130] /Border [0 0 0] "
                            "/A << /S /URI /URI (https://example.com/) >> >>"});
}

// The square objects a saved file draws, as qpdf expands its content.
int SquaresIn(const QString& pdf) {
    QByteArray out;
    const QString qdf = pdf + ".qdf";
    if (Run("qpdf", {"--qdf", "--object-streams=disable", pdf, qdf}) != 0)
        return -1;
    const QByteArray text = Contents(qdf);
    QFile::remove(qdf);
    return text.count(" re");
}

const QStringList kEditActions = {
    "actionUndo",         "actionRedo",           "actionCut",           "actionCopy",
    "actionPaste",        "actionDelete_Object",  "actionSelect_All",    "actionSend_to_Back",
    "actionSend_Backward", "actionBring_Forward", "actionBring_to_Front", "actionAlign_Left",
    "actionSet_Fit_to_Page_Shape"};

}  // namespace

class TestMainWindowEdit : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;

    Ui_MainWindow* Ui() { return window_->Form(); }
    QString Enabled(MainWindow* window, const QStringList& names) {
        QStringList on;
        for (const QString& name : names)
            if (window->Form()->ActionByName(name)->isEnabled())
                on << QString(name).remove("action");
        return on.join(' ');
    }
    DocPageBase* Page(MainWindow* window) {
        auto* page = dynamic_cast<DocPageBase*>(window->CurrentDocument()->GetPageWidget(0));
        if (page) {
            page->LoadShapes();
            page->Model().EnsureObjects();
        }
        return page;
    }
    int IndexOf(DocPageBase* page, const QString& kind) {
        for (int i = 0; i < page->Model().PageObjects().shapes.size(); ++i) {
            PDFShape* shape = page->Model().PageObjects().shapes[i];
            if (kind == "text" ? shape->IsText() : kind == "path" ? shape->IsPath() : shape->IsAnnotation())
                return i;
        }
        return -1;
    }
    QString Fixture(const QString& name, bool (*write)(const QString&)) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return write(path) ? path : QString();
    }
    // Left edges of the page's shapes on the screen, in their paint order.
    QList<int> Lefts(DocPageBase* page) {
        QList<int> lefts;
        for (PDFShape* shape : page->Model().PageObjects().shapes)
            lefts << qRound(shape->GetRectF().left());
        return lefts;
    }
    void Open(const QString& path) {
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), 1);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        AttachDocumentCommands(window_.get());
        window_->resize(1000, 900);
        window_->show();
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }

    void init() {
        BoxAnswerer answer(tr("Close Without Saving"));
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        QApplication::clipboard()->clear();
    }

    // What the Edit menu offers for a selection on an editable page and under restrictions.
    void enablingBySelection_data() {
        QTest::addColumn<QStringList>("restrictions");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QString>("enabled");
        const QString all = "Cut Copy Paste Delete_Object Select_All ";
        QTest::newRow("nothing selected") << QStringList() << int(EditAllObjects) << QList<int>()
                                          << "Paste Select_All";
        QTest::newRow("first square") << QStringList() << int(EditAllObjects) << QList<int>{0}
                                      << all + "Bring_Forward Bring_to_Front Align_Left Set_Fit_to_Page_Shape";
        QTest::newRow("two squares, last active")
            << QStringList() << int(EditAllObjects) << QList<int>{0, 2}
            << all + "Send_to_Back Send_Backward Align_Left Set_Fit_to_Page_Shape";
        QTest::newRow("middle square") << QStringList() << int(EditAllObjects) << QList<int>{1}
                                       << all + "Send_to_Back Send_Backward Bring_Forward Bring_to_Front "
                                                "Align_Left Set_Fit_to_Page_Shape";
        QTest::newRow("hand tool") << QStringList() << int(EditHand) << QList<int>{1} << "Select_All";
        QTest::newRow("no modification") << QStringList{"--modify=none"} << int(EditAllObjects) << QList<int>{1}
                                         << "Copy Select_All Send_to_Back Send_Backward Bring_Forward "
                                            "Bring_to_Front Align_Left Set_Fit_to_Page_Shape";
        QTest::newRow("no copying") << QStringList{"--extract=n"} << int(EditAllObjects) << QList<int>{1}
                                    << "Cut Paste Delete_Object Select_All Send_to_Back Send_Backward "
                                       "Bring_Forward Bring_to_Front Align_Left Set_Fit_to_Page_Shape";
    }
    void enablingBySelection() {
        QFETCH(QStringList, restrictions);
        QFETCH(int, mode);
        QFETCH(QList<int>, selection);
        QFETCH(QString, enabled);
        QString path = Fixture("squares.pdf", WriteSquares);
        if (!restrictions.isEmpty()) {
            const QString restricted = dir_.filePath("restricted squares.pdf");
            QFile::remove(restricted);
            // qpdf warns (code 3) about the fixture's repeated /Contents key and writes the file.
            const int code = Run("qpdf", QStringList{"--encrypt", "", "owner", "256"} + restrictions +
                                             QStringList{"--", path, restricted});
            QVERIFY2((code == 0 || code == 3) && QFile::exists(restricted), qPrintable(QString::number(code)));
            path = restricted;
        }
        Open(path);
        QPDFDocument* doc = window_->CurrentDocument();
        if (mode == EditAllObjects && restrictions.isEmpty()) {
            Ui()->actionEdit_Document->trigger();
        } else {
            // A document that refuses modification keeps the hand tool in the menus; the page
            // is put in the mode directly to see what the rights still take away.
            doc->SetEditMode(mode);
        }
        QCOMPARE(doc->GetEditMode(), mode);
        DocPageBase* page = Page(window_.get());
        QVERIFY(page);
        QCOMPARE(page->Model().PageObjects().shapes.size(), 3);
        if (!selection.isEmpty())
            page->SelectShapes(selection, selection.last());
        window_->changeShapes();
        QCOMPARE(Enabled(window_.get(), kEditActions), enabled);
    }

    // The drawing commands of the Objects and Comments menus arm their page tool in the hand mode.
    void drawingCommandsArmTheirTool_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("tool");
        const QList<QPair<QString, int>> rows = {
            {"actionAdd_Line", DocPageBase::AddLine},
            {"actionAdd_Rectangle", DocPageBase::AddRectangle},
            {"actionAdd_Ellipse", DocPageBase::AddEllipse},
            {"actionAdd_Pencil", DocPageBase::AddPencil},
            {"actionLine_comment", DocPageBase::LineComment},
            {"actionArrow_comment", DocPageBase::ArrowComment},
            {"actionRectangle_comment", DocPageBase::RectangleComment},
            {"actionEllipse_comment", DocPageBase::EllipseComment},
            {"actionPencil_comment", DocPageBase::PencilComment},
            {"actionBrush_comment", DocPageBase::BrushComment},
            {"actionPolygon_comment", DocPageBase::PolygonComment},
            {"actionCloud_comment", DocPageBase::CloudComment},
            // The action of no menu named after the rich-text box arms that box's tool.
            {"actionAdd_HTML", DocPageBase::AddRichText},
        };
        for (const auto& [action, tool] : rows)
            QTest::newRow(qPrintable(action)) << action << tool;
    }
    void drawingCommandsArmTheirTool() {
        QFETCH(QString, action);
        QFETCH(int, tool);
        Open(Fixture("squares.pdf", WriteSquares));
        Ui()->actionEdit_Document->trigger();
        auto* command = window_->findChild<QAction*>(action);
        QVERIFY(command);
        QVERIFY(command->isEnabled());
        command->trigger();
        QPDFDocument* doc = window_->CurrentDocument();
        QCOMPARE(doc->GetEditMode(), int(EditHand));
        QCOMPARE(doc->GetTool(), tool);
    }

    // Paint order, undo, redo, copy, paste at the copy position, delete and select all through
    // the menu commands; the saved file holds what the page shows.
    void commandsActOnDocument() {
        Open(Fixture("squares.pdf", WriteSquares));
        Ui()->actionEdit_Document->trigger();
        QPDFDocument* doc = window_->CurrentDocument();
        DocPageBase* page = Page(window_.get());
        const QList<int> l = Lefts(page);
        QCOMPARE(l.size(), 3);
        QVERIFY(l[0] < l[1] && l[1] < l[2]);

        page->SelectShapes({0}, 0);
        QVERIFY(Ui()->actionBring_to_Front->isEnabled());
        Ui()->actionBring_to_Front->trigger();
        QCOMPARE(Lefts(page), (QList<int>{l[1], l[2], l[0]}));
        QVERIFY(Ui()->actionUndo->isEnabled());
        Ui()->actionUndo->trigger();
        QCOMPARE(Lefts(page), l);
        QVERIFY(Ui()->actionRedo->isEnabled());
        Ui()->actionRedo->trigger();
        QCOMPARE(Lefts(page), (QList<int>{l[1], l[2], l[0]}));
        // Send Backward's row runs the page model's step back.
        page->SelectShapes({2}, 2);
        QVERIFY(Ui()->actionSend_Backward->isEnabled());
        Ui()->actionSend_Backward->trigger();
        QCOMPARE(Lefts(page), (QList<int>{l[1], l[0], l[2]}));
        QCOMPARE(page->Model().UndoDepth(), 2);
        Ui()->actionUndo->trigger();
        QCOMPARE(Lefts(page), (QList<int>{l[1], l[2], l[0]}));

        // Copy the rightmost square, paste it where it was copied from: a fourth square.
        page->SelectShapes({1}, 1);
        Ui()->actionCopy->trigger();
        QCOMPARE(window_->ObjectClipboard().size(), 1);
        Ui()->actionPasteAtCopyPosition->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 4);
        QCOMPARE(Lefts(page).last(), l[2]);
        QCOMPARE(doc->GetEditMode(), int(EditAllObjects));
        // The clipboard keeps its objects: a second paste gives a fifth square.
        Ui()->actionPasteAtCopyPosition->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 5);
        Ui()->actionUndo->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 4);

        // Select All, then Delete removes every square; undo brings them back.
        Ui()->actionSelect_All->trigger();
        bool selected = false, deletable = false;
        QCOMPARE(doc->CountSelectedObjects(selected, deletable), 4);
        window_->changeShapes();
        QVERIFY(Ui()->actionDelete_Object->isEnabled());
        Ui()->actionDelete_Object->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 0);
        Ui()->actionUndo->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 4);

        // Cut one square: the page loses it and the clipboard holds it.
        page->SelectShapes({0}, 0);
        window_->changeShapes();
        Ui()->actionCut->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 3);
        QCOMPARE(window_->ObjectClipboard().size(), 1);

        const QString saved = dir_.filePath("edited squares.pdf");
        QFile::remove(saved);
        QVERIFY(window_->SaveDocument(saved));
        QByteArray out;
        QCOMPARE(Run("qpdf", {"--check", saved}, &out), 0);
        QCOMPARE(SquaresIn(saved), 3);
        // Closing a document empties the object clipboard.
        window_->CloseRequested(0, false);
        QVERIFY(window_->ObjectClipboard().isEmpty());
    }

    // The kind of what was pasted picks the editing mode: page objects Edit Document, a text
    // object Edit Text, annotations only Edit Forms.
    void pasteKindChoosesMode_data() {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("mode");
        QTest::newRow("square") << QStringList{"path"} << 1 << int(EditAllObjects);
        QTest::newRow("text") << QStringList{"text"} << 2 << int(EditText);
        QTest::newRow("link") << QStringList{"annotation"} << 3 << int(EditForms);
        QTest::newRow("text and link") << QStringList{"text", "annotation"} << 2 << int(EditText);
        QTest::newRow("square and link") << QStringList{"path", "annotation"} << 1 << int(EditAllObjects);
    }
    void pasteKindChoosesMode() {
        QFETCH(QStringList, kinds);
        QFETCH(int, code);
        QFETCH(int, mode);
        Open(Fixture("mixed.pdf", WriteMixed));
        Ui()->actionEdit_Document->trigger();
        DocPageBase* page = Page(window_.get());
        QList<int> chosen;
        for (const QString& kind : kinds)
            chosen << IndexOf(page, kind);
        QVERIFY(!chosen.contains(-1));
        page->SelectShapes(chosen, chosen.last());
        Ui()->actionCopy->trigger();
        QCOMPARE(window_->ObjectClipboard().size(), kinds.size());
        // From the images mode, so that every kind has a mode to switch to.
        Ui()->actionEdit_Images->trigger();
        QCOMPARE(window_->CurrentDocument()->GetEditMode(), int(EditImages));
        const int before = page->Model().PageObjects().shapes.size();
        QCOMPARE(window_->PasteIntoDocument(false, {}, false), code);
        QCOMPARE(page->Model().PageObjects().shapes.size(), before + kinds.size());
        // The same paste through the menu also switches the mode.
        Ui()->actionPasteAtCopyPosition->trigger();
        QCOMPARE(window_->CurrentDocument()->GetEditMode(), mode);
        QVERIFY(Ui()->ActionByName(mode == EditText     ? "actionEdit_Text"
                                   : mode == EditForms  ? "actionEdit_Forms"
                                                        : "actionEdit_Document")
                    ->isChecked());
        QVERIFY(!Ui()->actionEdit_Images->isChecked());
    }

    void emptyClipboardIsReported() {
        Open(Fixture("squares.pdf", WriteSquares));
        BoxAnswerer answer("OK");
        QCOMPARE(window_->PasteIntoDocument(false, {}, false), -1);
        QCOMPARE(answer.seen, QStringList{"The clipboard doesn't contain any data"});
    }

    // Read-only mode keeps comments, copying and printing of an unencrypted document but takes
    // object editing, page assembly, pasting, deleting and Edit Document away.
    void readOnlyMode() {
        GlobalSettings::SetReadOnly(GlobalSettings::Instance(), true);
        // A closing window stores its settings again: the setting goes back off after it.
        auto restore = qScopeGuard([] { GlobalSettings::SetReadOnly(GlobalSettings::Instance(), false); });
        MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
        AttachDocumentCommands(&window);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.IsInitializationFinished(), 60000);
        window.OpenFile(Fixture("squares.pdf", WriteSquares));
        QCOMPARE(window.DocTab()->count(), 1);
        const QStringList names = {"actionEdit_Document", "actionEdit_Text", "actionAdd_Text",
                                   "actionRotate_Clockwise_90_degrees", "actionDelete_Pages",
                                   "actionPaste", "actionPasteAtCopyPosition", "actionAdd_Sticky_Note",
                                   "actionHighlight_Text", "actionSelect_All", "actionSave_As"};
        QCOMPARE(Enabled(&window, names), QString("Add_Sticky_Note Highlight_Text Select_All Save_As"));
        // A selection still cannot be cut or deleted, but it can be copied.
        window.CurrentDocument()->SetEditMode(EditAllObjects);
        DocPageBase* page = Page(&window);
        page->SelectShapes({1}, 1);
        window.changeShapes();
        QCOMPARE(Enabled(&window, kEditActions), QString("Copy Select_All Send_to_Back Send_Backward Bring_Forward "
                                                         "Bring_to_Front Align_Left Set_Fit_to_Page_Shape"));
        BoxAnswerer answer(tr("Close Without Saving"));
        window.CloseRequested(0, false);
    }

    // A dynamic XFA form from the corpus: viewing, filling and resetting only.
    void dynamicXfaForm() {
        const QString path = (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/pdfjs/issue14130.pdf"));
        if (!QFile::exists(path))
            QFAIL("the corpus is missing");
        const QString copy = dir_.filePath("xfa.pdf");
        QFile::remove(copy);
        QVERIFY(QFile::copy(path, copy));
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        Open(copy);
        QVERIFY(window_->CurrentDocument()->IsDynamicXFA());
        const QStringList names = {"actionEdit_Document", "actionEdit_Text", "actionAdd_Text",
                                   "actionRotate_Clockwise_90_degrees", "actionDelete_Pages", "actionFind",
                                   "actionCopy", "actionHighlight_Text", "actionAdd_Sticky_Note",
                                   "actionSelect_All", "actionReset_Forms", "actionSave_As"};
        QCOMPARE(Enabled(window_.get(), names), QString("Reset_Forms Save_As"));
    }

    // A second process holds the document's lock: the document opens with the lock message,
    // and Save is refused with the same message, leaving the file as it was.
    void lockedBySecondProcess() {
        const QString path = Fixture("shared.pdf", WriteSquares);
        const QByteArray before = Contents(path);
        QProcess holder;
        holder.start(QStringLiteral(LOCK_CONTENDER), {path});
        QVERIFY(holder.waitForReadyRead(-1));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        {
            BoxAnswerer answer("OK");
            Open(path);
            QTRY_COMPARE_WITH_TIMEOUT(answer.seen, QStringList{FileErrorNotifier::LockedByOtherInstanceText()}, 60000);
        }
        Ui()->actionEdit_Document->trigger();
        DocPageBase* page = Page(window_.get());
        page->SelectShapes({0}, 0);
        Ui()->actionDelete_Object->trigger();
        QCOMPARE(page->Model().PageObjects().shapes.size(), 2);
        {
            BoxAnswerer answer("OK");
            QVERIFY(Ui()->actionSave->isEnabled());
            Ui()->actionSave->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(answer.seen, QStringList{FileErrorNotifier::LockedByOtherInstanceText()}, 60000);
        }
        QCOMPARE(Contents(path), before);
        holder.write("quit\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(-1));
    }

    // An open file opened again only brings its tab forward; with "open_doc_twice" a second
    // tab opens, and the lock file stays until the last of the two closes.
    void openTwice() {
        const QString first = Fixture("first.pdf", WriteSquares);
        const QString second = Fixture("second.pdf", WriteMixed);
        window_->OpenFile(first);
        window_->OpenFile(second);
        QCOMPARE(window_->DocTab()->count(), 2);
        QCOMPARE(window_->DocTab()->currentIndex(), 1);
        window_->OpenFile(first);
        QCOMPARE(window_->DocTab()->count(), 2);
        QCOMPARE(window_->DocTab()->currentIndex(), 0);

        GlobalSettings::SetOpenDocTwice(GlobalSettings::Instance(), true);
        auto restore = qScopeGuard([] {
            GlobalSettings::SetOpenDocTwice(GlobalSettings::Instance(), false);
            FileLocker::Instance()->SetEnabled(false);
        });
        MainWindow twice(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
        FileLocker::Instance()->SetEnabled(true);
        twice.show();
        QTRY_VERIFY_WITH_TIMEOUT(twice.IsInitializationFinished(), 60000);
        const QString third = Fixture("third.pdf", WriteSquares);
        twice.OpenFile(third);
        twice.OpenFile(third);
        QCOMPARE(twice.DocTab()->count(), 2);
        QCOMPARE(twice.DocTab()->currentIndex(), 1);
        const QString lock = third + ".lock";
        QVERIFY(QFile::exists(lock));
        twice.CloseRequested(1, false);
        QVERIFY(QFile::exists(lock));
        twice.CloseRequested(0, false);
        QVERIFY(!QFile::exists(lock));
    }

    // A save that cannot write its file (here the file-size limit stops it half-way) leaves
    // the user's file byte for byte as it was, leaves no partial file behind and says so.
    void failedReplacementKeepsFile() {
        const QString path = Fixture("kept.pdf", WriteSquares);
        const QByteArray before = Contents(path);
        Open(path);
        Ui()->actionEdit_Document->trigger();
        DocPageBase* page = Page(window_.get());
        page->SelectShapes({2}, 2);
        Ui()->actionDelete_Object->trigger();
        const QStringList entries = QDir(dir_.path()).entryList(QDir::Files);

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QStringList seen;
        {
            BoxAnswerer answer("OK");
            QVERIFY(!window_->SaveDocument(path));
            seen = answer.seen;
        }
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().startsWith("Can't save to the file:" + path), qPrintable(seen.first()));
        QCOMPARE(Contents(path), before);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), entries);
        // The document keeps its change: a later save that can write does.
        QVERIFY(window_->SaveDocument(path));
        QCOMPARE(SquaresIn(path), 2);
    }

    // Save As into a folder where nothing can be created: refused with the product's message,
    // the tab keeps its own file, which stays as it was.
    void readOnlyFolderRefusesSaveAs() {
        const QString path = Fixture("home.pdf", WriteSquares);
        const QByteArray before = Contents(path);
        QTemporaryDir locked;
        QVERIFY(locked.isValid());
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
        bool immutable = false;
        if (geteuid() == 0)
            immutable = QProcess::execute("chattr", {"+i", locked.path()}) == 0;
        QFile probe(locked.path() + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user can write into read-only folders here");
        }
        Open(path);
        window_->CurrentDocument()->SetModified(true);
        QStringList seen;
        {
            BoxAnswerer answer("OK");
            QVERIFY(!window_->SaveDocument(locked.path() + "/copy.pdf"));
            seen = answer.seen;
        }
        if (immutable)
            QProcess::execute("chattr", {"-i", locked.path()});
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains("The file may be read-only or used by another application."),
                 qPrintable(seen.first()));
        QCOMPARE(window_->DocTab()->GetTabFilePath(0), path);
        QCOMPARE(Contents(path), before);
        QVERIFY(!QFile::exists(locked.path() + "/copy.pdf"));
    }

    void cleanupTestCase() {
        BoxAnswerer answer(tr("Close Without Saving"));
        window_.reset();
    }
};

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QtSingleApplication app(argc, argv);
    TestMainWindowEdit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_edit.moc"
