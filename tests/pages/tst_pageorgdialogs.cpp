// The page dialogs on their own: what they start with, what they hand back, and when they refuse
// to close. Settings live in the test's own home, so every run starts from first use.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "app/widgets/qpagesizecombobox.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "pages/page_dialogs/exportpagedialogs.h"
#include "pages/page_dialogs/newpagedialog.h"
#include "pages/page_dialogs/pagelayoutdialog.h"
#include "pages/page_dialogs/pastedialogs.h"
#include "pages/page_dialogs/rotatemovedialogs.h"
#include "pages/page_dialogs/saveimagedialog.h"
#include "panels/documentpanels.h"
#include "panels/pagerangewidget.h"
#include "panels/thumbnailpages.h"

// Drives each dialog without user input: a test finds child widgets by object name, sets their
// values, calls the OK slot or done() directly, then compares the result code, the getters' output
// and the stored settings. Texts the dialogs would show go through hooks into messages_, and
// yes/no questions go to an answerer that a test installs for its own use. QtTest calls init
// before every test function and every data row, so each starts with an empty message list and
// without the stored values listed there. Slots ending in _data supply the rows that the slot of
// the same name fetches.
class TestPageDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Filled by both hooks set in initTestCase and emptied in init, so its size counts the
    // messages of the current row only.
    QStringList messages_;

    template <typename T>
    static T* Child(QObject* parent, const char* name) {
        // The search covers all descendants and needs both type and name to match. Callers use the
        // result unchecked, so the warning names the absent widget before the null pointer is
        // dereferenced.
        T* child = parent->findChild<T*>(QLatin1String(name));
        if (!child)
            qWarning("missing %s", name);
        return child;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The page dialogs and the export dialogs keep separate hooks, so both are pointed at the
        // same list. Capturing this is fine because the test object outlives every dialog built in
        // its slots.
        PageDialogMessages::SetShower([this](const QString& text) { messages_ << text; });
        ExportBaseDialog::SetMessageShower([this](const QString& text) { messages_ << text; });
    }
    void init() {
        messages_.clear();
        GlobalSettings* s = GlobalSettings::Instance();
        // Removing a key, rather than writing a value, makes the next dialog fall back on its own
        // first-use default.
        for (const char* key :
             {"Units", "new_page_orientation", "new_page_width", "new_page_height", "new_page_left_margin",
              "new_page_right_margin", "new_page_top_margin", "new_page_bootom_margin", "new_page_num_pages",
              "new_page_contents_size", "new_page_position", "export_image_path", "export_image_image_format",
              "export_image_tiff_format", "export_image_jpeg_level", "export_image_transparent",
              "export_image_antialiasing", "export_image_multipage", "export_image_dpi", "export_image_annot"})
            s->Remove(QLatin1String(key));
    }

    // Blank pages: a standard size chosen in millimetres comes back as the table's whole points;
    // typed sizes select their entry in either orientation; a size of no entry keeps "Custom" and
    // stores no orientation.
    void newPageSizes_data() {
        // The unit is an index into the unit box: 0 works in points, 2 in millimetres. A typed
        // width of 0 means that the row picks the entry from the size list instead of typing.
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("typedWidth");
        QTest::addColumn<double>("typedHeight");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        // 210 x 297 mm convert to about 595.28 x 841.89 points. Expecting exactly 595 x 842 shows
        // that the result comes from the size table and not from converting the displayed
        // millimetres.
        QTest::newRow("A4 in mm") << 2 << 0.0 << 0.0 << "A4" << 0 << 595.f << 842.f;
        // The A4 entry is 595 x 842, so the typed size matches it only when turned, which gives
        // orientation 1.
        QTest::newRow("842 x 595 typed") << 0 << 842.0 << 595.0 << "A4" << 1 << 842.f << 595.f;
        // An index of -1 is a combo box with no current item: a square size that fits no entry is
        // neither portrait nor landscape.
        QTest::newRow("unmatched") << 0 << 500.0 << 500.0 << "Custom" << -1 << 500.f << 500.f;
    }
    void newPageSizes() {
        QFETCH(int, unit);
        QFETCH(double, typedWidth);
        QFETCH(double, typedHeight);
        QFETCH(QString, entry);
        QFETCH(int, orientation);
        QFETCH(float, width);
        QFETCH(float, height);
        NewPageDialog dialog(nullptr);
        auto* size = Child<QPageSizeComboBox>(&dialog, "cb_pageSize");
        // The unit comes first because the numbers typed or compared below are read in it.
        Child<QComboBox>(&dialog, "comboBox_inch")->setCurrentIndex(unit);
        if (typedWidth > 0) {
            Child<QDoubleSpinBox>(&dialog, "sp_width")->setValue(typedWidth);
            Child<QDoubleSpinBox>(&dialog, "sp_height")->setValue(typedHeight);
        } else {
            size->setCurrentIndex(size->findText(entry));
            // The table's own millimetres are shown.
            QCOMPARE(Child<QDoubleSpinBox>(&dialog, "sp_width")->value(), 210.0);
            QCOMPARE(Child<QDoubleSpinBox>(&dialog, "sp_height")->value(), 297.0);
        }
        // Tests for containment, so the displayed text may hold more than the bare entry name.
        QVERIFY(size->currentText().contains(entry));
        QCOMPARE(Child<QComboBox>(&dialog, "cb_orientation")->currentIndex(), orientation);
        Child<QSpinBox>(&dialog, "sp_num_pages")->setValue(3);
        // Calls the OK slot directly. The getters and the stored orientation are read after it,
        // once the dialog has accepted.
        dialog.pb_ok();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        int position = 0, count = 0;
        float w = 0, h = 0;
        CFX_FloatRect box;
        dialog.GetInsertOptions(position, w, h, box, count);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        QCOMPARE(count, 3);
        // No margins are switched on, so the content box reaches the right edge of the page. It is
        // in points even when the dialog worked in millimetres.
        QCOMPARE(box.right, width);
        // An absent value also reads as 0 through toInt, so the rows expecting 1 and -1 are the
        // ones that tell a stored orientation from a missing one.
        QCOMPARE(GlobalSettings::Instance()->Value("new_page_orientation").toInt(), orientation);
        GlobalSettings::Instance()->SetValue("Units", "Points");
    }

    // Margins that leave no content are refused and the dialog stays open; the position group
    // hidden keeps its stored choice.
    void newPageRefusesEmptyContent() {
        // Stored before the dialog exists, so that an overwrite by pb_ok would show at the end.
        GlobalSettings::Instance()->SetValue("new_page_position", "after_last");
        NewPageDialog dialog(nullptr);
        dialog.HidePosition();
        // Chosen after the group is hidden: if pb_ok still saved the hidden group, this button's
        // choice would be written to the store.
        Child<QRadioButton>(&dialog, "radioButton_1")->setChecked(true);
        Child<QGroupBox>(&dialog, "groupBox_contents_size")->setChecked(true);
        // 400 left plus 400 right take 800 points, more than the width of the first-use page, so
        // no content width is left.
        Child<QDoubleSpinBox>(&dialog, "spinBox_left")->setValue(400);
        Child<QDoubleSpinBox>(&dialog, "spinBox_right")->setValue(400);
        dialog.pb_ok();
        // Rejected is 0, which is also the result of a dialog that has not finished. The single
        // message below is what proves that the refusal ran.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(messages_.size(), 1);
        // The same dialog is corrected and confirmed again, so a refusal must leave its fields and
        // state usable. The content is now the page width less 410 points.
        Child<QDoubleSpinBox>(&dialog, "spinBox_right")->setValue(10);
        dialog.pb_ok();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(GlobalSettings::Instance()->Value("new_page_position").toString(), QString("after_last"));
        float w, h;
        int count;
        CFX_FloatRect box;
        // The argument order differs from GetInsertOptions: here the count comes before the box.
        dialog.GetPageSize(w, h, count, box);
        QCOMPARE(box.left, 400.f);
        QCOMPARE(box.right, w - 10.f);
        // Two unusable cases: a page without width, and a box whose right edge at 120 lies beyond
        // a page 100 wide.
        QVERIFY(!NewPageDialog::IsUsableBox(0, 100, CFX_FloatRect(0, 0, 0, 100)));
        QVERIFY(!NewPageDialog::IsUsableBox(100, 100, CFX_FloatRect(0, 0, 120, 100)));
        GlobalSettings::Instance()->SetValue("new_page_contents_size", false);
    }

    // The page box and margins shown at each rotation, and the boxes read back from them.
    void pageLayoutRotationTable_data() {
        // Rotation counts quarter turns. Edges run left, bottom, right, top, and margins alternate
        // between the horizontal and the vertical direction.
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QList<double>>("edges");
        QTest::addColumn<QList<double>>("margins");
        // Page [0 0 612 792], content [10 20 602 772]: margins left 10, right 10, bottom 20, top 20.
        QTest::newRow("0") << 0 << QList<double>{0, 0, 612, 792} << QList<double>{10, 20, 10, 20};
        // A quarter turn swaps 612 x 792 into 792 x 612, and the 20-point margins from top and
        // bottom become the horizontal ones. Opposite margins are equal, so three turns give the
        // same numbers as one, and two the same as none.
        QTest::newRow("1") << 1 << QList<double>{0, 0, 792, 612} << QList<double>{20, 10, 20, 10};
        QTest::newRow("2") << 2 << QList<double>{0, 0, 612, 792} << QList<double>{10, 20, 10, 20};
        QTest::newRow("3") << 3 << QList<double>{0, 0, 792, 612} << QList<double>{20, 10, 20, 10};
    }
    void pageLayoutRotationTable() {
        QFETCH(int, rotation);
        QFETCH(QList<double>, edges);
        QFETCH(QList<double>, margins);
        const CFX_FloatRect page(0, 0, 612, 792);
        const CFX_FloatRect content(10, 20, 602, 772);
        double e[4], m[4];
        PageLayoutDialog::BoxesToShown(page, content, rotation, e, m);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(e[i], edges[i]);
            QCOMPARE(m[i], margins[i]);
        }
        CFX_FloatRect p, c;
        // The inverse of BoxesToShown, fed with its output and the same rotation. The boxes must
        // come back unrotated in every row: at rotation 1 the shown right edge is 792, yet the
        // page's right edge is 612 again.
        PageLayoutDialog::ShownToBoxes(e, m, rotation, p, c);
        QCOMPARE(p.right, 612.f);
        QCOMPARE(p.top, 792.f);
        QCOMPARE(c.left, 10.f);
        QCOMPARE(c.bottom, 20.f);
        QCOMPARE(c.right, 602.f);
        // The vertical axis points up, so the top edge is 792 - 20 = 772.
        QCOMPARE(c.top, 772.f);
    }

    // Opening keeps the shown size (an A5 landscape page shows as A5 landscape, A4 in mm as
    // 210 x 297), and a content box outside the page is refused.
    void pageLayoutDialog() {
        // The unit has to be stored before the dialog is built, since the values below are
        // expected in millimetres.
        GlobalSettings::Instance()->SetValue("Units", "Millimeters");
        {
            PageLayoutDialog dialog({}, nullptr, 3, 0);
            dialog.SetPageBoxes(CFX_FloatRect(0, 0, 595, 842), CFX_FloatRect(0, 0, 595, 842), 3, 0);
            // 595 points are 595 * 25.4 / 72 = 209.90 mm and 842 points are 297.04 mm. The page's
            // own size is shown here, unlike in the new page dialog, which shows the table's 210 x
            // 297 for a chosen entry.
            QCOMPARE(Child<QDoubleSpinBox>(&dialog, "sp_width")->value(), 209.9);
            QVERIFY(qAbs(Child<QDoubleSpinBox>(&dialog, "sp_height")->value() - 297.04) < 0.01);
        }
        GlobalSettings::Instance()->SetValue("Units", "Points");
        // A page a fraction of a point off the table's whole points is still the standard size.
        for (const CFX_FloatRect& box : {CFX_FloatRect(0, 0, 595.276f, 841.89f), CFX_FloatRect(0, 0, 841.89f, 595.276f)}) {
            PageLayoutDialog dialog({}, nullptr, 3, 0);
            dialog.SetPageBoxes(box, box, 3, 0);
            // 595.276 is 0.276 off the table's 595 and 841.89 is 0.11 off 842, so the lookup has
            // to allow a tolerance, and in both orientations.
            QCOMPARE(Child<QComboBox>(&dialog, "pageSize")->currentText(), QString("A4"));
            QCOMPARE(Child<QComboBox>(&dialog, "orientation")->currentIndex(), box.right > box.top ? 1 : 0);
        }
        PageLayoutDialog dialog({}, nullptr, 3, 0);
        dialog.SetPageBoxes(CFX_FloatRect(0, 0, 595, 420), CFX_FloatRect(0, 0, 595, 420), 3, 0);
        QCOMPARE(Child<QComboBox>(&dialog, "pageSize")->currentText(), QString("A5"));
        QCOMPARE(Child<QComboBox>(&dialog, "orientation")->currentIndex(), 1);
        Child<QGroupBox>(&dialog, "groupBox_2")->setChecked(true);
        // A left margin of 700 on a page 595 wide puts the content's left edge beyond the page's
        // right edge.
        Child<QDoubleSpinBox>(&dialog, "sp_crop_left")->setValue(700);
        // The check sits in done(), which QDialog's accept() also passes through, so every way of
        // accepting meets it. A refusal must leave the result unaccepted.
        dialog.done(QDialog::Accepted);
        QCOMPARE(messages_.size(), 1);
        QVERIFY(!dialog.isVisible() && dialog.result() != QDialog::Accepted);
        Child<QDoubleSpinBox>(&dialog, "sp_crop_left")->setValue(50);
        dialog.done(QDialog::Accepted);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        CFX_FloatRect page, content;
        dialog.GetPageBoxes(page, content);
        // Only the content box moves with the margin; the page box keeps its width of 595.
        QCOMPARE(content.left, 50.f);
        QCOMPARE(page.right, 595.f);
    }

    // Move Pages: the target and the orders it makes; Rotate Pages: turns add up.
    void moveOrders_data() {
        // The pages, the position and the order are 0-based, while the row names count from 1. The
        // position is the index of the target page in the order before the move.
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("pos");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QList<int>>("order");
        // Taking out 1 and 4 leaves 0, 2, 3, 5. Putting them back behind page 2 gives 0, 2, 1, 4,
        // 3, 5.
        QTest::newRow("2, 5 behind 3") << 6 << QList<int>{1, 4} << 2 << true << QList<int>{0, 2, 1, 4, 3, 5};
        // The moved pages keep the order of the list, here 3 before 1, and are not sorted.
        QTest::newRow("4, 2 before the first") << 4 << QList<int>{3, 1} << 0 << false << QList<int>{3, 1, 0, 2};
        // The target is itself one of the moved pages, so the order must come out unchanged.
        QTest::newRow("behind itself") << 4 << QList<int>{1} << 1 << true << QList<int>{0, 1, 2, 3};
        QTest::newRow("to the end in list order") << 5 << QList<int>{3, 0} << 4 << true << QList<int>{1, 2, 4, 3, 0};
    }
    void moveOrders() {
        QFETCH(int, count);
        QFETCH(QList<int>, pages);
        QFETCH(int, pos);
        QFETCH(bool, after);
        QFETCH(QList<int>, order);
        QCOMPARE(ThumbnailPages::MovedOrderInListOrder(count, pages, pos, after), order);
    }

    void moveAndRotateDialogs() {
        // The first argument is the 0-based current page, the second the page count.
        MovePagesDialog move(2, 6, nullptr);
        QList<int> pages;
        int page = 0;
        bool after = false;
        Child<QSpinBox>(&move, "sp_destinationPage")->setValue(3);
        move.GetTarget(pages, page, after);
        // The target page is 1-based while the list of pages is 0-based: the 3 here and the 2 in
        // the list below are the same page. A caller passing the target on as a 0-based position
        // has to subtract one.
        QCOMPARE(page, 3);
        QVERIFY(after);
        QCOMPARE(pages, QList<int>{2});
        Child<QRadioButton>(&move, "rb_beforeFirst")->setChecked(true);
        QVERIFY(!Child<QSpinBox>(&move, "sp_destinationPage")->isEnabled());
        move.GetTarget(pages, page, after);
        // Before the first page is expressed as page 1 with after off, and behind the last as page
        // 6 with after on, so the pair of values covers all three choices.
        QCOMPARE(page, 1);
        QVERIFY(!after);
        Child<QRadioButton>(&move, "rb_afterLast")->setChecked(true);
        move.GetTarget(pages, page, after);
        QCOMPARE(page, 6);
        QVERIFY(after);
        // An empty typed range: "No pages selected." and the dialog stays open.
        RotatePagesDlg rotate(0, 4, nullptr);
        rotate.PageRange()->SelectOption(2);
        // Page 1 narrowed to even pages: a valid range of no pages.
        rotate.PageRange()->RangeEdit()->setText("1");
        // QLineEdit does not emit textEdited when setText changes it, so the slot is called by
        // hand to have the range parsed.
        rotate.PageRange()->line_textEdited("1");
        // Page 1 is odd, so the even subset leaves nothing although the typed text itself is
        // valid.
        rotate.PageRange()->SetSubset(1);
        QVERIFY(rotate.GetPages().isEmpty());
        // Any box the range check would show is closed again.
        QTimer::singleShot(2000, [] {
            // The timer fires only while an event loop runs. A modal box opened by the call below
            // would run one of its own and otherwise wait for a user forever; with no box open the
            // timer does nothing.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        rotate.buttonBox_accepted();
        QCOMPARE(rotate.result(), int(QDialog::Rejected));
        QCOMPARE(messages_, QStringList{UiText::NoPagesSelected()});
        // Sets the pages directly, 0-based, and overrides the empty range chosen above.
        rotate.SetPages({1, 3});
        QCOMPARE(rotate.GetPages(), (QList<int>{1, 3}));
        // Quarter turns wrap at four: 3 + 1 comes back to 0, while 1 + 2 stays at 3.
        QCOMPARE(AddQuarterTurns(3, 1), 0);
        QCOMPARE(AddQuarterTurns(1, 2), 3);
    }

    // Extract Pages: the automatic names, the per-page names and the text export's names.
    void extractNames_data() {
        QTest::addColumn<bool>("single");
        // Mode 0 is the current page, 1 all pages and 2 the given list. The list is 0-based and
        // the names count from 1.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("name");
        // The list is empty because the mode for all pages builds the name from the page count
        // alone.
        QTest::newRow("all of 12") << true << 1 << QList<int>{} << "1-12.pdf";
        // The name joins the first and last entries in list order, not the smallest and largest:
        // 2, 6, 4 gives 3-5 and not 3-7.
        QTest::newRow("3,7,5") << true << 2 << QList<int>{2, 6, 4} << "3-5.pdf";
        QTest::newRow("current page 4") << true << 0 << QList<int>{3} << "4.pdf";
        QTest::newRow("per page, one typed") << false << 2 << QList<int>{6} << "7.pdf";
        // With one file per page the base name stays empty, because each file gets its own number
        // later; PerPageFiles turns such a path into names like 2.pdf.
        QTest::newRow("per page, all") << false << 1 << QList<int>{} << ".pdf";
    }
    void extractNames() {
        QFETCH(bool, single);
        QFETCH(int, mode);
        QFETCH(QList<int>, pages);
        QFETCH(QString, name);
        QCOMPARE(ExportPageDialog::AutomaticName("/d/.pdf", single, mode, 3, 12, pages), "/d/" + name);
        // A name the user typed is left alone in every mode; only an empty base name is filled in.
        QCOMPARE(ExportPageDialog::AutomaticName("/d/report.pdf", single, mode, 3, 12, pages),
                 QString("/d/report.pdf"));
    }

    void perPageNames() {
        QCOMPARE(ExportPageDialog::PerPageFiles("/d/out.pdf", {1, 4}, 6), (QStringList{"/d/out_2.pdf", "/d/out_5.pdf"}));
        // A single page keeps the name as typed, without a number.
        QCOMPARE(ExportPageDialog::PerPageFiles("/d/out.pdf", {1}, 6), QStringList{"/d/out.pdf"});
        // An empty base name leaves out the underscore along with the name.
        QCOMPARE(ExportPageDialog::PerPageFiles("/d/.pdf", {1, 4}, 6), (QStringList{"/d/2.pdf", "/d/5.pdf"}));
        // The text export numbers its files from 0, so the first page becomes notes_0, while the
        // page export above counts from 1.
        QCOMPARE(ExportTextDialog::PerPageFiles("/d/notes.txt", {0, 2}),
                 (QStringList{"/d/notes_0.txt", "/d/notes_2.txt"}));
    }

    // The extract dialog asks once before replacing existing per-page files and refuses an
    // unwritable folder; a name without the suffix gets ".pdf".
    void extractDialogChecks() {
        const QString folder = dir_.filePath("extract");
        QDir().mkpath(folder);
        // The temporary QFile closes at the end of the statement and leaves an empty file on disk,
        // which is enough to count as existing.
        QFile(folder + "/out_2.pdf").open(QIODevice::WriteOnly);
        QFile(folder + "/out_5.pdf").open(QIODevice::WriteOnly);
        int asked = 0;
        // Agrees only when both names are in the same text, so acceptance together with a count of
        // one proves that a single question listed both files.
        PageDialogMessages::SetAnswerer([&](const QString& text) {
            ++asked;
            return text.contains("out_2") && text.contains("out_5");
        });
        ExportPageDialog dialog(0, "doc", 6, nullptr);
        Child<QCheckBox>(&dialog, "checkBox_singleFile")->setChecked(false);
        dialog.PageRange()->SelectOption(2);
        dialog.PageRange()->SetRangeText("2,5");
        // The path has no suffix, so pb_ok has to add ".pdf" before it works out the per-page
        // names; otherwise the existing files would not be found.
        dialog.FileEdit()->setText(folder + "/out");
        dialog.pb_ok();
        QCOMPARE(asked, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.FileEdit()->text(), folder + "/out.pdf");
        // Still empty after acceptance: the dialog only settles the names, and writing the pages
        // is left to its caller.
        QCOMPARE(QFileInfo(folder + "/out_2.pdf").size(), 0);
        // The answerer refers to the local counter, so it must not stay installed after this
        // function ends.
        PageDialogMessages::SetAnswerer(nullptr);
        ExportPageDialog refused(0, "doc", 6, nullptr);
        // Folders cannot be created under /proc, not even by root, so this path fails whoever runs
        // the test.
        refused.FileEdit()->setText("/proc/no-such-folder/x.pdf");
        refused.pb_ok();
        QCOMPARE(refused.result(), int(QDialog::Rejected));
        QVERIFY(messages_.last().startsWith("Can't save to the file:/proc/no-such-folder/x.pdf"));
    }

    // Export to Image: first-use defaults, the pixel size, a stored 1200 dpi opening as 300, and
    // Transparent restored from the store when PNG is chosen.
    void saveImageDialog() {
        {
            SaveImageDialog dialog(5, nullptr);
            // The page size is in points and feeds the pixel size checked below: 612 / 72 * 300 =
            // 2550.
            dialog.SetPageWidth(612);
            dialog.SetPageHeight(792);
            dialog.LoadSettings("report");
            QVERIFY(Child<QRadioButton>(&dialog, "rb_tif")->isChecked());
            QCOMPARE(Child<QComboBox>(&dialog, "cb_tif")->currentText(), QString("LZW"));
            QVERIFY(Child<QCheckBox>(&dialog, "ch_multipage")->isChecked());
            // Transparency and JPEG quality do not apply to TIFF, so both controls are off, though
            // the quality box still holds its default.
            QVERIFY(!Child<QCheckBox>(&dialog, "ch_transparent")->isEnabled());
            QVERIFY(!Child<QSpinBox>(&dialog, "sp_q_jpg")->isEnabled());
            QCOMPARE(Child<QSpinBox>(&dialog, "sp_q_jpg")->value(), 80);
            QCOMPARE(dialog.dpi, 300.0);
            QCOMPARE(Child<QComboBox>(&dialog, "comboBox_is_annot")->currentIndex(), 1);
            QVERIFY(Child<QLineEdit>(&dialog, "le_filename")->text().endsWith("report.tiff"));
            // The line edits have generic names, so the search is narrowed to the group that holds
            // the pixel size.
            QCOMPARE(Child<QLineEdit>(Child<QGroupBox>(&dialog, "groupBox_4"), "lineEdit")->text(), QString("2550"));
            // At 72 dpi one pixel equals one point, so the page size appears unchanged; 36 dpi
            // halves it.
            Child<QDoubleSpinBox>(&dialog, "doubleSpinBox_dpi")->setValue(72);
            QCOMPARE(Child<QLineEdit>(Child<QGroupBox>(&dialog, "groupBox_4"), "lineEdit")->text(), QString("612"));
            QCOMPARE(Child<QLineEdit>(Child<QGroupBox>(&dialog, "groupBox_4"), "lineEdit_2")->text(), QString("792"));
            Child<QDoubleSpinBox>(&dialog, "doubleSpinBox_dpi")->setValue(36);
            QCOMPARE(Child<QLineEdit>(Child<QGroupBox>(&dialog, "groupBox_4"), "lineEdit")->text(), QString("306"));
            QCOMPARE(Child<QLineEdit>(Child<QGroupBox>(&dialog, "groupBox_4"), "lineEdit_2")->text(), QString("396"));
            dialog.rb_bmp();
            // Unchecked while BMP is active. Choosing PNG reads the stored value again, so this
            // change is dropped and the box comes back checked.
            Child<QCheckBox>(&dialog, "ch_transparent")->setChecked(false);
            dialog.rb_png();
            QVERIFY(Child<QCheckBox>(&dialog, "ch_transparent")->isChecked());
            QVERIFY(Child<QLineEdit>(&dialog, "le_filename")->text().endsWith("report.png"));
            Child<QLineEdit>(&dialog, "le_filename")->setText(dir_.filePath("a.b.png"));
            // Only the last suffix is cut, so a dot inside the name survives.
            QCOMPARE(dialog.GetBaseFileName(), dir_.filePath("a.b"));
            // The page indices are 0-based but the file numbers count from 1: pages 0 and 2 become
            // _1 and _3.
            QCOMPARE(dialog.TargetFiles({0, 2}), (QStringList{dir_.filePath("a.b_1.png"), dir_.filePath("a.b_3.png")}));
        }
        GlobalSettings::Instance()->SetValue("export_image_dpi", 1200.0);
        // An unknown stored format falls back to TIFF, whose code is "tif" although the default
        // file name ends in ".tiff".
        GlobalSettings::Instance()->SetValue("export_image_image_format", "gif");
        SaveImageDialog dialog(5, nullptr);
        dialog.LoadSettings("x");
        QCOMPARE(dialog.dpi, 300.0);
        QCOMPARE(dialog.Format(), QString("tif"));
        // Existing targets are asked about once; declining keeps the dialog open.
        Child<QLineEdit>(&dialog, "le_filename")->setText(dir_.filePath("one.tif"));
        dialog.PageRange()->SelectOption(2);
        // One page takes the file name without a number, so the target is exactly the existing
        // one.tif and the question has to come up.
        dialog.PageRange()->SetRangeText("1");
        QFile(dir_.filePath("one.tif")).open(QIODevice::WriteOnly);
        int asked = 0;
        PageDialogMessages::SetAnswerer([&](const QString&) {
            ++asked;
            return false;
        });
        dialog.pb_ok();
        // Removed before the comparisons, because a failing QCOMPARE returns at once and the
        // answerer refers to the local counter.
        PageDialogMessages::SetAnswerer(nullptr);
        QCOMPARE(asked, 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Paste to multiple pages and Delete across pages.
    void pasteDialog() {
        PasteDialog dialog(nullptr);
        // The current page is given 0-based as 3. It is left out at first, so index 3 is missing
        // from the ten pages until the box is unchecked.
        dialog.Init(3, 10);
        QList<int> pages;
        dialog.GetPages(pages);
        QCOMPARE(pages, (QList<int>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
        Child<QCheckBox>(&dialog, "checkBox_current")->setChecked(false);
        dialog.GetPages(pages);
        QCOMPARE(pages.size(), 10);
        Child<QRadioButton>(&dialog, "rb_select")->setChecked(true);
        auto* edit = Child<QLineEdit>(&dialog, "lineEdit");
        QVERIFY(edit->isEnabled());
        edit->setText("5,2,5");
        dialog.line_textEdited("5,2,5");
        dialog.GetPages(pages);
        // The typed order is not kept, but duplicates are: 5,2,5 comes back sorted as 1, 4, 4.
        QCOMPARE(pages, (QList<int>{1, 4, 4}));
        edit->setText("12");
        dialog.line_textEdited("12");
        // Page 12 does not exist in ten pages, so the edit is undone and the last accepted text
        // and its pages stay in force.
        QCOMPARE(edit->text(), QString("5,2,5"));
        dialog.GetPages(pages);
        QCOMPARE(pages, (QList<int>{1, 4, 4}));
        edit->setText("3-");
        dialog.line_textEdited("3-");
        // An unfinished range may still become valid, so the text stays for further typing but
        // yields no pages meanwhile.
        QCOMPARE(edit->text(), QString("3-"));
        dialog.GetPages(pages);
        QVERIFY(pages.isEmpty());
        edit->setText("");
        dialog.line_textEdited("");
        // Clearing the field is undone as well, back to the last accepted text, which is now the
        // unfinished range.
        QCOMPARE(edit->text(), QString("3-"));

        DeleteAcrossPagesDialog across(1, 7, nullptr);
        // Range mode 1 is all pages, so the dialog opens with the whole document of seven pages
        // selected.
        QCOMPARE(across.PageRange()->GetRangeMode(), 1);
        QCOMPARE(across.GetPages().size(), 7);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots in the
// order of their declaration.
QTEST_MAIN(TestPageDialogs)
#include "tst_pageorgdialogs.moc"
