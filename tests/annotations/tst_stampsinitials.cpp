// The stamp picker, the custom stamp manager, the initials creator and the initials picker on
// stamp files written by the test into a private program folder and the private per-user data
// folders.
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>
#include <algorithm>

#include "annotations/annotationcommands.h"
#include "annotations/initialsdlg.h"
#include "annotations/qstampbutton.h"
#include "annotations/stampdlg.h"
#include "annotations/stampmanagedlg.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "mainwindow/mainwindow.h"
#include "tests/document/controllerfixtures.h"
#include "tests/pdfbytes.h"

namespace {

// A PDF file of pages of the given sizes in points, each with a framed rectangle.
bool WriteStamp(const QString& path, const QList<QSizeF>& pages) {
    QByteArray kids;
    // List position gives the object number: entry 0 is object 1, the catalog. Entry 1 holds the
    // place of object 2, the page tree, which can only be written once the loop has collected the
    // page references.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    for (int i = 0; i < pages.size(); ++i) {
        // The page takes the next free number and its content stream the one after. With two
        // entries in the list the first page is object 3 and its content object 4, the next page
        // objects 5 and 6. The page must therefore be appended directly before its content.
        const int page = objects.size() + 1;
        kids += QByteArray::number(page) + " 0 R ";
        // The frame is inset by 2 points and stroked 2 wide, so it stays inside the page: a 60 x
        // 30 page gets the rectangle 2 2 56 26. A page needs more than 4 points each way to show a
        // frame.
        const QByteArray content = "0 0 1 RG 2 w 2 2 " + QByteArray::number(pages[i].width() - 4) + " " +
                                   QByteArray::number(pages[i].height() - 4) + " re S";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(pages[i].width()) + " " +
                       QByteArray::number(pages[i].height()) + "] /Contents " + QByteArray::number(page + 1) +
                       " 0 R >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    // Opening a QFile for writing does not create folders, and callers pass paths such as
    // stamps/Sub/stamps/Deep.pdf whose folders do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray pdf = PdfFromObjects(objects);
    // A short write counts as failure too. The file is closed when f goes out of scope, so its
    // bytes are on disk before the caller hands the path to a dialog.
    return f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size();
}

QList<QGroupBox*> Groups(StampDlg& picker) {
    QList<QGroupBox*> groups;
    // Groups stand in column 0 of this layout, one to a row. Rows with no item or with something
    // other than a group are skipped, so an index into the result is not a row number.
    auto* grid = picker.findChild<QGridLayout*>(QStringLiteral("gridLayout_2"));
    for (int row = 0; row < grid->rowCount(); ++row)
        if (QLayoutItem* item = grid->itemAtPosition(row, 0))
            if (auto* group = qobject_cast<QGroupBox*>(item->widget()))
                groups << group;
    return groups;
}

// Where a button stands in its group's grid.
QPoint Cell(QStampButton* button) {
    // The cast is unchecked: the button must be a direct child of a widget laid out by a
    // QGridLayout, as the group boxes of both pickers are.
    auto* grid = static_cast<QGridLayout*>(button->parentWidget()->layout());
    int row = -1, column = -1, rs, cs;
    grid->getItemPosition(grid->indexOf(button), &row, &column, &rs, &cs);
    // Column comes first, so QPoint(0, 1) is the first button of the second row.
    return QPoint(column, row);
}

// Answers the next modal dialog with the given action once it shows.
void Answer(const std::function<void(QDialog*)>& act) {
    // Call this before the code that opens the dialog, since that call does not return until the
    // dialog closes. The timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) {
                // Only one dialog is answered for each call. A dialog a test has built but not
                // shown, such as the stamp manager in manager(), is passed over by the visibility
                // check.
                act(d);
                return;
            }
        // No dialog is up yet, so try again on the next turn of the event loop. This goes on until
        // one appears; a call that is followed by no modal dialog would leave its action waiting
        // for a later one.
        Answer(act);
    });
}

}  // namespace

// The tests share the temporary program folder and the per-user folders filled by initTestCase().
// Qt Test runs the slots in the order of their declaration, so a stamp file added here changes the
// button counts and positions that the later tests expect.
class TestStampsInitials : public QObject {
    Q_OBJECT

    QTemporaryDir app;

private slots:
    void initTestCase() {
        // The PDF library has to be up before the first stamp is loaded and stays up for all the
        // tests; cleanupTestCase() closes it.
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        const QString stamps = app.filePath("stamps");
        // A wide, a tall and a small page: pickerFacesAndClicks() uses them for a face limited by
        // its width, one limited by its height and one that is not reduced.
        QVERIFY(WriteStamp(stamps + "/Approved.pdf", {{300, 200}, {100, 300}, {90, 90}}));
        QVERIFY(WriteStamp(stamps + "/beta.pdf", {{60, 30}, {60, 30}, {60, 30}, {60, 30}}));
        QVERIFY(WriteStamp(stamps + "/Sub/Inner.pdf", {{60, 30}}));
        // A second folder named "stamps", below another one, gives a second group without a title.
        QVERIFY(WriteStamp(stamps + "/Sub/stamps/Deep.pdf", {{60, 30}}));
        QDir().mkpath(stamps + "/Text");
        QFile note(stamps + "/Text/readme.txt");
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("not a stamp") > 0);
        note.close();
        // The name and the header are those of a PDF but no objects follow, so this file can be
        // rejected only when it is loaded, unlike the text file beside it.
        QFile broken(stamps + "/Text/broken.pdf");
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("%PDF-1.7 nothing") > 0);
        broken.close();
        QVERIFY(WriteStamp(app.filePath("templates/stamps/Blue.pdf"), {{180, 50}}));
        QVERIFY(WriteStamp(app.filePath("templates/stamps/More/Red.pdf"), {{180, 50}}));
        // This stamp lies in the user's folder, not under app, so it turns up in each picker of
        // this test, whatever program folder the picker is given.
        QVERIFY(WriteStamp(StampsFolder() + "/Mine.pdf", {{60, 30}}));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Groups by folder, titles, five a row across the files of a folder, damaged files.
    void pickerGroups() {
        StampDlg picker(nullptr, app.path());
        const QList<QGroupBox*> groups = Groups(picker);
        // stamps (untitled), Sub, Sub/stamps (untitled), Text, Custom (hidden), the user's.
        QStringList titles;
        for (QGroupBox* g : groups)
            titles << g->title();
        QCOMPARE(titles, (QStringList{"", "Sub", "", "Text", "Custom", ""}));
        QVERIFY(picker.CustomGroup()->isHidden());
        // One button for each page, not for each file: Approved 3, beta 4, Inner 1, Deep 1 and the
        // user's Mine 1.
        QCOMPARE(picker.BuiltInButtons().size(), 3 + 4 + 1 + 1 + 1);
        // Approved (3) and beta (4) share rows: 5 and 2.
        const QList<QStampButton*> root = picker.BuiltInButtons().mid(0, 7);
        // Buttons 0 to 2 are the pages of Approved and 3 to 6 those of beta. Button 4 is thus
        // beta's second page, number 1 counted from 0, and takes the last of the five places in
        // the first row.
        QCOMPARE(Cell(root[4]), QPoint(4, 0));
        QCOMPARE(Cell(root[5]), QPoint(0, 1));
        QCOMPARE(Cell(root[6]), QPoint(1, 1));
        QCOMPARE(root[4]->Name(), QStringLiteral("beta"));
        QCOMPARE(root[4]->PageNumber(), 1);
        // The broken file and the text file give no button; their folder keeps its group.
        QCOMPARE(groups[3]->findChildren<QStampButton*>().size(), 0);
        // The two values stand on either side of the step: 180 still has the smaller scale, 181
        // the larger.
        QCOMPARE(StampDlg::ScaleForDpi(180), 1.33);
        QCOMPARE(StampDlg::ScaleForDpi(181), 2.33);
    }

    // A click before the faces hands on the stamp with an empty picture; faces are reduced to
    // 135 pixels, the full picture kept for placing.
    void pickerFacesAndClicks() {
        StampDlg picker(nullptr, app.path());
        QSignalSpy chosen(&picker, &StampDlg::setStampButton);
        // Button 1 is the second page of Approved.pdf, which is why the signal must carry page
        // number 1.
        QStampButton* first = picker.BuiltInButtons()[1];
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].toString(), app.filePath("stamps/Approved.pdf"));
        QCOMPARE(chosen[0][1].toString(), QStringLiteral("Approved"));
        QCOMPARE(chosen[0][2].toInt(), 1);
        QVERIFY(chosen[0][3].value<QPixmap>().isNull());

        picker.LoadPreviews();
        // The scale can differ from screen to screen, so the expected sizes are worked out from it
        // and not written as fixed numbers.
        const double scale = picker.PreviewScale();
        struct Case { int index; QSizeF page; };
        for (const Case& c : {Case{0, {300, 200}}, Case{1, {100, 300}}, Case{2, {90, 90}}}) {
            QStampButton* b = picker.BuiltInButtons()[c.index];
            // Sizes are cut to whole pixels, not rounded: at a scale of 1.33 the 90-point page is
            // 119.7 pixels and becomes 119.
            const QSize full(int(c.page.width() * scale), int(c.page.height() * scale));
            QCOMPARE(b->FullPixmap().size(), full);
            // The longer side is brought to 135 and the other follows in proportion. At a scale of
            // 1.33 the first page is 399 x 266 and its face 135 x 90, the second 133 x 399 with a
            // face of 45 x 135, and the third keeps its 119 x 119.
            QSize face = full;
            if (face.width() > 135 || face.height() > 135)
                face = face.width() > face.height() ? QSize(135, qRound(face.height() * 135.0 / face.width()))
                                                    : QSize(qRound(face.width() * 135.0 / face.height()), 135);
            QCOMPARE(b->DisplayPixmap().size(), face);
            // The button is 10 pixels larger than its face each way, so a face of 135 x 90 makes a
            // button of 145 x 100.
            QCOMPARE(b->size(), face + QSize(10, 10));
        }
        // A page of 200 inches costs no more than one of 512 pixels.
        QVERIFY(WriteStamp(app.filePath("huge.pdf"), {{14400, 7200}}));
        // At 1.33 the page would be 19152 pixels wide; the last argument limits the picture to
        // 512.
        const QImage huge = RenderStampFace(app.filePath("huge.pdf"), 1.33, 0, QString(), QString(), 512);
        QCOMPARE(huge.width(), 512);
    }

    // The program's own stamps: the six words, the three dynamic stamps in their group, each
    // with a face; the dynamic ones show the name they are given.
    void programStamps() {
        StampDlg picker(nullptr, QStringLiteral(PARDEEL_PROGRAM_DIR));
        QStringList names;
        // The user's Mine.pdf is listed here as well and is left out by its path, so that only the
        // program's own names are compared.
        for (QStampButton* b : picker.BuiltInButtons())
            if (!b->FilePath().startsWith(StampsFolder()))
                names << b->Name();
        // "Approved" stands in the list twice: a name does not identify a button, its file and
        // page do.
        QCOMPARE(names, (QStringList{"Approved", "Confidential", "Draft", "Approved", "Rejected", "Reviewed", "Final",
                                     "Received", "Void"}));
        picker.LoadPreviews();
        for (QStampButton* b : picker.BuiltInButtons())
            QVERIFY2(!b->FullPixmap().isNull(), qPrintable(b->FilePath()));
        StampManageDlg manager(nullptr, QStringLiteral(PARDEEL_PROGRAM_DIR));
        QCOMPARE(manager.Templates().size(), 3);
    }

    // The window's Stamp menu makes its picker, with the faces, when it first opens and not before:
    // the stamp files are read then, not while the window starts.
    void windowPickerOnFirstOpen() {
        MainWindow window(nullptr, app.path(), QString(), 0, false, false, false, false);
        // The picker is hooked to the menu here, so this must come before aboutToShow is emitted.
        AttachAnnotationCommands(&window);
        QMenu* menu = window.StampMenu();
        QVERIFY(menu);
        QVERIFY(window.findChildren<StampDlg*>().isEmpty());
        // Emitting the signal runs what opening the menu would run, without showing a popup that
        // waits for input.
        emit menu->aboutToShow();
        auto* action = menu->findChild<QWidgetAction*>(QStringLiteral("actionStampPicker"));
        QVERIFY(action);
        QCOMPARE(menu->actions(), QList<QAction*>{action});
        auto* picker = qobject_cast<StampDlg*>(action->defaultWidget());
        QVERIFY(picker);
        QVERIFY(action->isVisible());
        const QList<QStampButton*> mine = picker->findChildren<QStampButton*>();
        // The user's stamp is looked for by file name, and its full picture must already be there:
        // opening the menu has loaded the faces too.
        QVERIFY(std::any_of(mine.cbegin(), mine.cend(), [](QStampButton* b) {
            return QFileInfo(b->FilePath()).fileName() == QLatin1String("Mine.pdf") &&
                   !b->FullPixmap().isNull();
        }));
        // Opened again, the menu keeps the one picker.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions(), QList<QAction*>{action});
        // The same pointer as before shows that the second opening neither rebuilt nor replaced
        // the picker.
        QCOMPARE(action->defaultWidget(), picker);
    }

    // Add, edit and delete; a record whose template is missing is kept as it was.
    void manager() {
        GlobalSettings* s = GlobalSettings::Instance();
        // The record is stored before the dialog is built, so that the dialog meets it when it
        // reads the settings.
        s->BeginWriteArray(QStringLiteral("Stamps"));
        s->SetArrayIndex(0);
        GlobalSettings::SetName(s, QStringLiteral("Gone"));
        GlobalSettings::SetText(s, QStringLiteral("gone text"));
        GlobalSettings::SetFileName(s, app.filePath("templates/stamps/Missing.pdf"));
        s->EndArray();
        StampManageDlg dialog(nullptr, app.path());
        QCOMPARE(dialog.Templates().size(), 2);
        QCOMPARE(dialog.Templates()[0].name, QStringLiteral("Blue"));
        QCOMPARE(dialog.Templates()[1].name, QStringLiteral("Red"));
        // The stored record names Missing.pdf, which is not among the templates, so it is not
        // listed, although it stays in the settings.
        QCOMPARE(dialog.Stamps().size(), 0);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));

        // The answer has to be armed first, because pushButton_add() returns only after the dialog
        // it opens is closed. Accepting without typing keeps the proposed "name" and "text".
        Answer([](QDialog* d) { d->accept(); });
        dialog.pushButton_add(false);
        QCOMPARE(dialog.Stamps().size(), 1);
        QCOMPARE(dialog.Stamps()[0].Name, QStringLiteral("name"));
        QCOMPARE(dialog.Stamps()[0].text, QStringLiteral("text"));
        // The new stamp becomes the current row, and that is the one pushButton_edit() changes
        // below.
        QCOMPARE(list->currentRow(), 0);

        Answer([](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_name"))->setText(QStringLiteral("Paid"));
            // Index 1 is Red, following the order of Templates() checked above.
            d->findChild<QComboBox*>(QStringLiteral("comboBox_templates"))->setCurrentIndex(1);
            d->accept();
        });
        dialog.pushButton_edit(false);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Paid"));
        QCOMPARE(dialog.Stamps()[0].fileName, app.filePath("templates/stamps/More/Red.pdf"));
        QCOMPARE(dialog.Stamps()[0].text, QStringLiteral("text"));

        // The settings hold the listed stamp and, unchanged, the one whose template is missing.
        auto stored = [s] {
            QStringList names;
            const int n = s->BeginReadArray(QStringLiteral("Stamps"));
            for (int i = 0; i < n; ++i) {
                s->SetArrayIndex(i);
                names << GlobalSettings::GetName(s) + "|" + GlobalSettings::GetText(s);
            }
            // Closes the array on each call, so that the next one starts from the top level of the
            // settings again.
            s->EndArray();
            return names;
        };
        // Listed stamps are written first and the kept record after them, so "Gone" has moved from
        // index 0 to index 1.
        QCOMPARE(stored(), (QStringList{"Paid|text", "Gone|gone text"}));
        {
            StampDlg picker(nullptr, app.path());
            // Two records are stored but only one button appears: the picker has none for the
            // record without a template.
            QCOMPARE(picker.CustomButtons().size(), 1);
            QVERIFY(!picker.CustomGroup()->isHidden());
            // The button goes by the text on the stamp, not by the name "Paid" shown in the
            // manager's list.
            QCOMPARE(picker.CustomButtons()[0]->Name(), QStringLiteral("text"));
        }
        list->setCurrentRow(0);
        // No answer is armed here: deleting has to work without opening a dialog.
        dialog.pushButton_delete(false);
        QCOMPARE(list->count(), 0);
        QCOMPARE(stored(), (QStringList{"Gone|gone text"}));
    }

    // Names, OK enabling, a drawing's page, transparent light pixels and typed initials as a
    // form with an embedded font subset; the picker lists them in name order.
    void initials() {
        // Files left by an earlier run would turn type.pdf into type1.pdf and upset the exact list
        // at the end.
        QDir(InitialsFolder()).removeRecursively();
        {
            PlaceInitialsDlg dialog(nullptr, nullptr);
            auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok"));
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
            QVERIFY(!ok->isEnabled());
            edit->setText(QStringLiteral("A"));
            QVERIFY(ok->isEnabled());
            edit->clear();
            QVERIFY(!ok->isEnabled());
            edit->setText(QStringLiteral("AB"));
            QVERIFY(dialog.SaveTypedInitials());
            QCOMPARE(dialog.SavedPath(), InitialsFolder() + QStringLiteral("type.pdf"));
        }
        const QString typed = InitialsFolder() + "type.pdf";
        int code = -1;
        RunTool("qpdf", {"--check", typed}, &code);
        // qpdf ends with 0 only when it finds neither errors nor warnings.
        QCOMPARE(code, 0);
        const QString fonts = RunTool("pdffonts", {typed});
        QVERIFY2(fonts.contains("yes yes"), qPrintable(fonts));  // embedded, subset
        // In this output form the dictionaries are plain text outside compressed object streams,
        // which lets a simple search find the entry.
        QVERIFY(RunTool("qpdf", {"--qdf", "--object-streams=disable", typed, "-"}).contains("/Subtype /Form"));
        {
            PlaceInitialsDlg dialog(nullptr, nullptr);
            // type.pdf was saved just above and must not be overwritten, so the name gets a
            // number.
            QCOMPARE(dialog.MakeInitialsFileName("type"), InitialsFolder() + "type1.pdf");
        }
        // A drawing spanning 200 x 50 with width 1.5 is a page of 203 x 53.
        {
            PlaceInitialsDlg dialog(nullptr, nullptr);
            dialog.show();
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox_type"))->setCurrentIndex(1);
            auto* area = dialog.findChild<WidgetDraw*>();
            auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok"));
            // A click without movement draws nothing, so there is nothing to save and OK stays
            // off.
            QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
            QVERIFY(!ok->isEnabled());
            QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
            // The event is built by hand so that it carries the left button as held. The stroke
            // runs from (10, 10) to (210, 60), 200 x 50, and 1.5 on each side makes the page 203 x
            // 53.
            QMouseEvent move(QEvent::MouseMove, QPointF(210, 60), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area, &move);
            QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(210, 60));
            QVERIFY(ok->isEnabled());
            QVERIFY(dialog.SaveDrawnInitials());
        }
        const QString drawn = RunTool("pdfinfo", {InitialsFolder() + "draw.pdf"});
        QVERIFY2(drawn.contains("203 x 53 pts"), qPrintable(drawn));
        // An image's light pixels are transparent.
        QTemporaryDir images;
        // This format has no alpha channel, so a soft mask in the saved file can only come from
        // the handling of light pixels. The left half is dark and the right half stays white.
        QImage picture(300, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int x = 0; x < 150; ++x)
            for (int y = 0; y < 100; ++y)
                picture.setPixel(x, y, qRgb(20, 20, 120));
        QVERIFY(picture.save(images.filePath("sig.png")));
        {
            PlaceInitialsDlg dialog(nullptr, nullptr);
            QVERIFY(dialog.ChooseImage(images.filePath("sig.png")));
            QVERIFY(!dialog.ChooseImage(images.filePath("none.png")));
            // A failed choice also drops the image chosen before it, so sig.png has to be chosen
            // again before saving.
            QVERIFY(dialog.ChosenImage().isEmpty());
            QVERIFY(dialog.ChooseImage(images.filePath("sig.png")));
            QVERIFY(dialog.SaveImageInitials());
        }
        const QString imageInfo = RunTool("pdfinfo", {InitialsFolder() + "image.pdf"});
        // One pixel of the image becomes one point of the page.
        QVERIFY2(imageInfo.contains("300 x 100 pts"), qPrintable(imageInfo));
        QVERIFY(RunTool("qpdf", {"--qdf", "--object-streams=disable", InitialsFolder() + "image.pdf", "-"})
                    .contains("/SMask"));

        // The picker: name order, five a row, faces of at most 100 pixels.
        for (const char* name : {"type10.pdf", "type2.pdf", "zz1.pdf", "zz2.pdf"})
            QVERIFY(WriteStamp(InitialsFolder() + name, {{240, 60}}));
        InitialsDlg picker;
        picker.ReloadInitials();
        QStringList order;
        for (QStampButton* b : picker.Buttons())
            order << QFileInfo(b->FilePath()).fileName();
        // Names are compared character by character, not by number: "type10" comes before "type2",
        // and "type.pdf" before both because the dot sorts ahead of digits.
        QCOMPARE(order, (QStringList{"draw.pdf", "image.pdf", "type.pdf", "type10.pdf", "type2.pdf", "zz1.pdf",
                                     "zz2.pdf"}));
        // With five in a row, the sixth button begins the second row.
        QCOMPARE(Cell(picker.Buttons()[5]), QPoint(0, 1));
        QStampButton* wide = picker.Buttons()[3];
        // Button 3 is type10.pdf, a page of 240 x 60: its width is brought to 100 and its height
        // to 60 * 100 / 240 = 25. The button again adds 10 each way.
        QCOMPARE(wide->DisplayPixmap().size(), QSize(100, 25));
        QCOMPARE(wide->size(), QSize(110, 35));
        QSignalSpy chosen(&picker, &InitialsDlg::releasedInitialButton);
        QTest::mouseClick(wide, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].toString(), InitialsFolder() + "type10.pdf");
    }
};

QTEST_MAIN(TestStampsInitials)
#include "tst_stampsinitials.moc"
