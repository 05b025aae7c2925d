// The print settings store, the print dialog's controls and jobs, its preview, and the print
// commands' page lists.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "model/docsecurityinfo.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "tabs/qdoctab.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "panels/pagerangewidget.h"
#include "print/advancedprintdialog.h"
#include "print/pagesetupdialog.h"
#include "print/printcommands.h"
#include "print/printdialog.h"
#include "print/printpreview.h"
#include "printfixtures.h"

namespace {

// Answers the next message box with the given button.
void AnswerNextBox(QMessageBox::StandardButton button) {
    // Call this before the action that opens the box. The box blocks its caller, and the queued
    // function then runs inside the box's own event loop.
    QTimer::singleShot(0, [button] {
        // Waits up to 500 times 10 ms, about five seconds, for a box to appear, then gives up
        // silently. The box must offer the requested button, since button() returns null for one
        // it lacks.
        for (int tries = 0; tries < 500; ++tries) {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(button)->click();
                return;
            }
            QTest::qWait(10);
        }
    });
}

template <typename T>
T* Child(QObject* parent, const char* name) {
    // Searches all descendants by object name and type and gives null when either differs.
    // Renaming a widget in a dialog therefore breaks the tests that look it up here.
    return parent->findChild<T*>(QLatin1String(name));
}

}  // namespace

// Every test function and data row starts from emptied print settings and a newly loaded ten-page
// document, both prepared in init(). Most tests store a preset or work a dialog's widgets, then
// compare the dialog's settings, its print job or what it left in the store.
class TestPrintDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void freshStoreDefaults();
    void readRules_data();
    void readRules();
    void paperSourceReadNeverWritten();
    void savingTwiceKeepsOnePreset();
    void threePrintsOnePreviousPreset();
    void deletionThenCancelStillStored();
    void deletingChosenPresetReturnsToNone();
    void openingRange_data();
    void openingRange();
    void rangeReversedAndOddPages();
    void currentPageFollowsPreview();
    void pagesPerSheet();
    void presetGridSurvivesOpening();
    void overlapUnits();
    void resolutionCap_data();
    void resolutionCap();
    void manualDuplex();
    void fileTargetHasNoDuplex();
    void posterPreview();
    void manualDuplexPasses_data();
    void manualDuplexPasses();
    void rangesMerge();
    void advancedOptions();
    void pageSetup_data();
    void pageSetup();
    void presetShortcutNameGone();
    void quickPrintCurrentViewOnePageOnce();

private:
    void Open(const QString& file);
    ScratchFolder dir_;
    TestScrollArea* area_ = nullptr;
    QPDFDocument* doc_ = nullptr;
};

void TestPrintDialog::initTestCase() {
    FPDF_InitLibrary();
    // Pages are the program's own page widgets, drawn as the window draws them.
    InstallDocPageFactory();
    PrintingMode::SetQuietErrors(true);
    QVERIFY(WriteQuarterPages(dir_.Path("ten.pdf"), 10));
}

void TestPrintDialog::init() {
    GlobalSettings* s = GlobalSettings::Instance();
    // The settings object is shared by the whole process, so what one test saved would become the
    // next one's opening state. The returned keys lack the group, which is put back in front for
    // the removal.
    for (const QString group : {"PrintDialog/", "PrintDefault/", "PrintDialogUI/"})
        for (const QString& rest : s->KeysContaining(group))
            s->Remove(group + rest);
    // Only the area is deleted, here and at the end; doc_ is simply replaced. A new document also
    // drops the security flags that resolutionCap sets.
    delete area_;
    area_ = new TestScrollArea;
    doc_ = NewControllerIn(area_);
    QCOMPARE(doc_->LoadPDF(dir_.Path("ten.pdf"), QString()), 0);
}

void TestPrintDialog::cleanupTestCase() {
    delete area_;
}

void TestPrintDialog::freshStoreDefaults() {
    GlobalSettings* s = GlobalSettings::Instance();
    // ReadPrintPreset and WritePrintPreset use bare key names, so the caller opens the group. Each
    // BeginGroup needs its EndGroup, or later keys would land below "PrintDefault/".
    s->BeginGroup("PrintDefault");
    const PrinterPreset p = ReadPrintPreset(s);
    s->EndGroup();
    QCOMPARE(p.PrintWhat, 1);
    QVERIFY(!p.IsActualSize && !p.IsShrinkArea && !p.IsScale);
    QCOMPARE(p.AspectRatioMode, 1);
    QVERIFY(p.IsCenter);
    QCOMPARE(p.Resolution, 300);
    // A4 in millimetres, width first.
    QCOMPARE(p.PageSizeMM, QSizeF(210, 297));
    QCOMPARE(p.MultipleX, 2);
    QCOMPARE(p.MultipleY, 2);
    QCOMPARE(p.ScalePoster, 100);
    QVERIFY(p.CenterPoster);
    QVERIFY(!p.HasMargins());
}

// Values that cannot be used fall back to the default: resolution 0 to 300, an empty paper to A4,
// and text in a number's place to 100 rather than the 0 a plain conversion gives. The expected
// value is text so that one column serves whole numbers, fractions and sizes.
void TestPrintDialog::readRules_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("resolution 0") << "Resolution" << QVariant(0) << "300";
    QTest::newRow("resolution 600") << "Resolution" << QVariant(600) << "600";
    QTest::newRow("empty paper") << "PageSizeMM" << QVariant(QSizeF(0, 0)) << "210x297";
    QTest::newRow("letter") << "PageSizeMM" << QVariant(QSizeF(215.9, 279.4)) << "215.9x279.4";
    QTest::newRow("margins") << "MarginsLeft" << QVariant(0.5) << "0.5";
    QTest::newRow("not a number") << "Scale" << QVariant("many") << "100";
}

void TestPrintDialog::readRules() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup("PrintDefault");
    s->SetValue(key, stored);
    const PrinterPreset p = ReadPrintPreset(s);
    s->EndGroup();
    // The key picks the field to compare, and a key without a branch below is compared as Scale. A
    // row for another field needs its own branch.
    QString got;
    if (key == "Resolution")
        got = QString::number(p.Resolution);
    else if (key == "PageSizeMM")
        got = QString::number(p.PageSizeMM.width()) + "x" + QString::number(p.PageSizeMM.height());
    else if (key == "MarginsLeft")
        got = QString::number(p.MarginsLeft);
    else
        got = QString::number(p.Scale);
    QCOMPARE(got, expected);
}

void TestPrintDialog::paperSourceReadNeverWritten() {
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup("PrintDefault");
    s->SetValue("PaperSource", 7);
    PrinterPreset p = ReadPrintPreset(s);
    QCOMPARE(p.PaperSource, 7);
    // A value unlike the stored 7 shows whether writing touches the key. It must neither overwrite
    // the 7 nor, once the key is removed, create it again.
    p.PaperSource = 3;
    WritePrintPreset(p, s);
    QCOMPARE(s->Value("PaperSource").toInt(), 7);
    s->Remove("PaperSource");
    WritePrintPreset(p, s);
    QVERIFY(!s->Contains("PaperSource"));
    s->EndGroup();
}

void TestPrintDialog::savingTwiceKeepsOnePreset() {
    {
        PrintDialog dialog(nullptr, doc_);
        dialog.SavePresetAs("first");
        dialog.SavePresetAs("mine");
        // The second save under "mine" asks before it replaces, so the answer is queued first. Two
        // presets remain, not three.
        AnswerNextBox(QMessageBox::Ok);
        dialog.SavePresetAs("mine");
        QCOMPARE(dialog.Presets().size(), 2);
    }
    const QList<PrinterPreset> stored = PrintDialog::LoadPresetList();
    QCOMPARE(stored.size(), 2);
    // The list is read back after the dialog is gone, and the replaced preset still stands in
    // second place.
    QCOMPARE(stored[1].Name, QString("mine"));
}

void TestPrintDialog::threePrintsOnePreviousPreset() {
    for (int i = 0; i < 3; ++i) {
        PrintDialog dialog(nullptr, doc_);
        // Sends the output to a file, so no printer is needed.
        dialog.Printer()->setOutputFileName(dir_.Path("unused.pdf"));
        dialog.print();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    int previous = 0;
    // Adds one for each match, as a true comparison counts as 1. Three accepted dialogs must leave
    // a single record of this name, so each print replaces the one before.
    for (const PrinterPreset& p : PrintDialog::LoadPresetList())
        previous += p.Name == "Previous preset";
    QCOMPARE(previous, 1);
}

void TestPrintDialog::deletionThenCancelStillStored() {
    {
        PrintDialog dialog(nullptr, doc_);
        dialog.SavePresetAs("doomed");
    }
    QCOMPARE(PrintDialog::LoadPresetList().size(), 1);
    {
        PrintDialog dialog(nullptr, doc_);
        auto* names = Child<QComboBox>(&dialog, "comboBox_name");
        // Entry 0 is "None", so the only saved preset is entry 1.
        names->setCurrentIndex(1);
        // Setting the index from code does not emit activated(), which a combo box sends only for
        // a user's choice, so the signal is raised by hand.
        QMetaObject::invokeMethod(names, "activated", Q_ARG(int, 1));
        AnswerNextBox(QMessageBox::Ok);
        Child<QPushButton>(&dialog, "pushButton_del")->click();
        QCOMPARE(names->currentIndex(), 0);
        QVERIFY(!Child<QPushButton>(&dialog, "pushButton_del")->isEnabled());
        // Cancelling must not bring the preset back: a confirmed deletion holds however the dialog
        // is closed.
        dialog.reject();
    }
    QVERIFY(PrintDialog::LoadPresetList().isEmpty());
}

void TestPrintDialog::deletingChosenPresetReturnsToNone() {
    PrintDialog dialog(nullptr, doc_);
    dialog.SavePresetAs("one");
    dialog.SavePresetAs("two");
    auto* names = Child<QComboBox>(&dialog, "comboBox_name");
    // Saving also selects the new preset, so the deletion below hits "two". The choice then goes
    // to "None", not to the neighbouring "one", and Delete is disabled because nothing is left to
    // delete.
    QCOMPARE(names->currentText(), QString("two"));
    AnswerNextBox(QMessageBox::Ok);
    Child<QPushButton>(&dialog, "pushButton_del")->click();
    QCOMPARE(names->currentText(), QString("None"));
    QVERIFY(!Child<QPushButton>(&dialog, "pushButton_del")->isEnabled());
    QCOMPARE(dialog.Presets().size(), 1);
}

// The dialog opens on all pages unless pages were handed in or the remembered record names its
// range (-1 stands for the current page).
void TestPrintDialog::openingRange_data() {
    // Modes are the range options by number: 0 the current page, 1 all pages, 2 a given range.
    // Pages count from 0, so the ten pages are 0 to 9.
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("handedIn");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("pages");
    const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("fresh store") << QString() << false << 1 << all;
    QTest::newRow("last print typed a range") << QString("AllPages=false") << false << 1 << all;
    QTest::newRow("last print all pages") << QString("AllPages=true") << false << 1 << all;
    QTest::newRow("last print the current page") << QString("CurrentPage=true") << false << 0 << QList<int>{-1};
    QTest::newRow("pages handed in") << QString() << true << 2 << QList<int>{3, 4};
}

void TestPrintDialog::openingRange() {
    QFETCH(QString, remembered);
    QFETCH(bool, handedIn);
    QFETCH(int, mode);
    QFETCH(QList<int>, pages);
    if (!remembered.isEmpty()) {
        const QStringList pair = remembered.split('=');
        // "CurrentPage=true" becomes the key PrintDefault/CurrentPage with the value true.
        GlobalSettings::Instance()->SetValue("PrintDefault/" + pair[0], pair[1] == "true");
    }
    // The rows are built before init() loads the document they run with, so the current page can
    // only be filled in here. qMax turns a negative page into the first one.
    if (pages == QList<int>{-1})
        pages = {qMax(0, doc_->CurrentPage())};
    const QList<int> selection = {3, 4};
    // A null pointer means no pages were handed in.
    PrintDialog dialog(nullptr, doc_, handedIn ? &selection : nullptr);
    QCOMPARE(dialog.RangeWidget()->GetRangeMode(), mode);
    QCOMPARE(dialog.GetPrintJob().pages, pages);
}

void TestPrintDialog::rangeReversedAndOddPages() {
    PrintDialog dialog(nullptr, doc_);
    PageRangeWidget* range = dialog.RangeWidget();
    range->SelectOption(2);
    // Typed numbers count from 1 and the job's pages from 0: "3-5" is 2, 3, 4, and reversed 4, 3,
    // 2.
    range->SetRangeText("3-5");
    Child<QCheckBox>(&dialog, "checkBox_reversePages")->setChecked(true);
    QCOMPARE(dialog.GetPrintJob().pages, (QList<int>{4, 3, 2}));
    Child<QCheckBox>(&dialog, "checkBox_reversePages")->setChecked(false);
    range->SelectOption(1);
    // Odd refers to the printed page numbers 1, 3, 5, 7, 9, which are the even indices 0 to 8.
    range->SubsetBox()->setCurrentIndex(2);  // odd pages
    QCOMPARE(dialog.GetPrintJob().pages, (QList<int>{0, 2, 4, 6, 8}));
}

void TestPrintDialog::currentPageFollowsPreview() {
    PrintDialog dialog(nullptr, doc_);
    dialog.RangeWidget()->SelectOption(1);
    // Emitted by hand, as SelectOption stands in for the click that would send it.
    emit dialog.RangeWidget()->radioButtonClickedAll();
    // With all pages chosen and one page on a sheet, sheet 6 shows the seventh page. Choosing the
    // current page next must take that page from the preview; the job holds index 6 while the
    // navigation text says 7.
    dialog.ShowSheet(6);
    dialog.RangeWidget()->OptionButton(0)->click();
    QCOMPARE(dialog.GetPrintJob().pages, QList<int>{6});
    QCOMPARE(dialog.SheetCount(), 1);
    QVERIFY(dialog.NavigationText().endsWith(": 7)"));
    QVERIFY(dialog.NavigationText().startsWith("of 1 "));
}

void TestPrintDialog::pagesPerSheet() {
    PrintDialog dialog(nullptr, doc_);
    auto* perSheet = Child<QComboBox>(&dialog, "comboBox_pagePerSheet");
    auto* x = Child<QSpinBox>(&dialog, "spinBox_pagesX");
    auto* y = Child<QSpinBox>(&dialog, "spinBox_pagesY");
    // Six pages become three across and two down, and both fields are locked because the list
    // entry decides them. "Custom" unlocks them.
    perSheet->setCurrentText("6");
    QCOMPARE(x->value(), 3);
    QCOMPARE(y->value(), 2);
    QVERIFY(!x->isEnabled() && !y->isEnabled());
    perSheet->setCurrentText("Custom");
    QVERIFY(x->isEnabled() && y->isEnabled());
}

void TestPrintDialog::presetGridSurvivesOpening() {
    // Filling the controls on opening must not overwrite the stored grid. A 3 by 3 grid matches
    // the entry "9", and ten pages at nine a sheet need two sheets. A 5 by 1 grid matches no
    // entry, so the dialog shows "Custom" and keeps the 5.
    PrinterPreset preset;
    preset.Printmode = "multiple";
    preset.MultipleX = 3;
    preset.MultipleY = 3;
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup("PrintDefault");
    WritePrintPreset(preset, s);
    s->EndGroup();
    {
        PrintDialog dialog(nullptr, doc_);
        QCOMPARE(Child<QComboBox>(&dialog, "comboBox_pagePerSheet")->currentText(), QString("9"));
        QCOMPARE(dialog.Settings().MultipleX, 3);
        QCOMPARE(dialog.Settings().MultipleY, 3);
        QCOMPARE(dialog.SheetCount(), 2);
    }
    preset.MultipleX = 5;
    preset.MultipleY = 1;
    s->BeginGroup("PrintDefault");
    WritePrintPreset(preset, s);
    s->EndGroup();
    PrintDialog dialog(nullptr, doc_);
    QCOMPARE(Child<QComboBox>(&dialog, "comboBox_pagePerSheet")->currentText(), QString("Custom"));
    QCOMPARE(dialog.Settings().MultipleX, 5);
}

void TestPrintDialog::overlapUnits() {
    PrinterPreset preset;
    // The overlap is stored in points, 72 to the inch: 36 pt are 0.5 inch or 12.7 mm. A change of
    // unit must convert the number, not just its suffix.
    preset.OverlayPoster = 36;
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup("PrintDefault");
    WritePrintPreset(preset, s);
    s->EndGroup();
    PrintDialog dialog(nullptr, doc_);
    auto* overlap = Child<QDoubleSpinBox>(&dialog, "spinBox_overlay");
    QCOMPARE(overlap->value(), 36.0);
    QCOMPARE(overlap->suffix(), QString(" pt"));
    Child<QComboBox>(&dialog, "comboBox_unitsPoster")->setCurrentIndex(1);
    QCOMPARE(overlap->value(), 0.5);
    QCOMPARE(overlap->suffix(), QString(" inch"));
    Child<QComboBox>(&dialog, "comboBox_unitsPoster")->setCurrentIndex(2);
    QCOMPARE(overlap->value(), 12.7);
    QCOMPARE(overlap->suffix(), QString(" mm"));
    // The unit is shared: changing it on the poster page also changes it on the page for several
    // pages per sheet.
    QCOMPARE(Child<QComboBox>(&dialog, "comboBox_unitsMultiple")->currentIndex(), 2);
}

void TestPrintDialog::resolutionCap_data() {
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<bool>("fullAccess");
    QTest::addColumn<int>("dpi");
    // Only a document that grants neither high quality nor full access is held to 150 dpi; either
    // permission alone lets the 600 through.
    QTest::newRow("forbidden") << false << false << 150;
    QTest::newRow("full access") << false << true << 600;
    QTest::newRow("allowed") << true << false << 600;
}

void TestPrintDialog::resolutionCap() {
    QFETCH(bool, highQuality);
    QFETCH(bool, fullAccess);
    QFETCH(int, dpi);
    DocSecurityInfo security;
    security.printHighQuality = highQuality;
    security.fullAccess = fullAccess;
    doc_->SetSecurity(security);
    PrinterPreset preset;
    preset.Resolution = 600;
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup("PrintDefault");
    WritePrintPreset(preset, s);
    s->EndGroup();
    PrintDialog dialog(nullptr, doc_);
    dialog.Printer()->setOutputFileName(dir_.Path("cap.pdf"));
    dialog.print();
    // The limit applies to the printer alone. The settings keep 600, so printing a restricted
    // document does not lower the user's own choice.
    QCOMPARE(dialog.Printer()->resolution(), dpi);
    QCOMPARE(dialog.Settings().Resolution, 600);
}

void TestPrintDialog::manualDuplex() {
    PrintDialog dialog(nullptr, doc_);
    Child<QCheckBox>(&dialog, "checkBox_duplex")->setChecked(true);
    // Entry 4 is duplex by hand. The job carries the flag while the printer's own duplex stays
    // off, since the sides are printed in separate passes; the settings still remember entry 4.
    Child<QComboBox>(&dialog, "comboBox_duplex")->setCurrentIndex(4);
    QVERIFY(dialog.GetPrintJob().manualDuplex);
    QCOMPARE(dialog.Printer()->duplex(), QPrinter::DuplexNone);
    QCOMPARE(dialog.Settings().Duplex, 4);
}

void TestPrintDialog::fileTargetHasNoDuplex() {
    PrintDialog dialog(nullptr, doc_);
    auto* printers = Child<QComboBox>(&dialog, "printerList");
    QCOMPARE(printers->itemText(printers->count() - 1), QString("Print to File (PDF)"));
    // The file target comes last in the list, after however many printers the machine has.
    printers->setCurrentIndex(printers->count() - 1);
    auto* duplex = Child<QComboBox>(&dialog, "comboBox_duplex");
    auto* model = duplex->model();
    // Entries 1 to 3 are the printer's own duplex modes, which a file cannot offer; "None" and the
    // manual entry stay.
    for (int i : {1, 2, 3})
        QVERIFY(!(model->index(i, 0).flags() & Qt::ItemIsEnabled));
    for (int i : {0, 4})
        QVERIFY(model->index(i, 0).flags() & Qt::ItemIsEnabled);
}

void TestPrintDialog::posterPreview() {
    PrinterPreset preset;
    preset.Printmode = "poster";
    preset.ScalePoster = 250;  // an A4 page at 250 % on A4 sheets: 3 columns, 3 rows
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup("PrintDefault");
    WritePrintPreset(preset, s);
    s->EndGroup();
    PrintDialog dialog(nullptr, doc_);
    dialog.resize(900, 700);
    dialog.show();
    // The preview needs its final size before the tile rectangles and mouse positions below mean
    // anything.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PrintPreview* preview = dialog.Preview();
    // The sheet is not ready at once, so the test waits, for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(preview->HasSheet(), 60000);
    QCOMPARE(preview->Sheet().columns, 3);
    QCOMPARE(preview->Sheet().rows, 3);
    QCOMPARE(preview->Sheet().images.size(), 9);
    // Tiles sit side by side, columns first.
    QCOMPARE(preview->TileRect(1).left(), preview->TileRect(0).left());
    // With three rows, tiles 0 to 2 fill the first column and tile 3 starts the second. Tile 4 is
    // therefore the middle of the poster.
    QCOMPARE(preview->TileRect(3).top(), preview->TileRect(0).top());
    const QPoint inside = preview->TileRect(4).center();
    QTest::mouseMove(preview, inside);
    QTRY_COMPARE_WITH_TIMEOUT(preview->HoveredTile(), 4, 60000);
    QTest::mouseClick(preview, Qt::LeftButton, {}, inside);
    // The first click enlarges the tile under the pointer; a click in the middle of the preview
    // then returns to the whole poster, reported as -1.
    QCOMPARE(preview->ZoomedTile(), 4);
    QVERIFY(preview->TileRect(4).width() > preview->TileRect(0).width());
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    QCOMPARE(preview->ZoomedTile(), -1);
    // The rendered tile shows the middle of the enlarged page: the number's black ink.
    const QImage middle = preview->Sheet().images[4];
    // Looks at every second pixel each way, which is enough for a thick digit. The lightness limit
    // of 40 leaves out pure green, blue and yellow, which have about 127 of 255.
    bool ink = false;
    for (int y = 0; y < middle.height() && !ink; y += 2)
        for (int x = 0; x < middle.width() && !ink; x += 2)
            ink = middle.pixelColor(x, y).lightness() < 40;
    QVERIFY(ink);
    const QImage grab = preview->grab().toImage();
    grab.save(dir_.Path("poster-preview.png"));
    // Where two tiles meet the edge is dashed; the poster's outer border is solid.
    auto edgeInk = [&](int x, int from, int to, const QColor& colour) {
        int on = 0;
        for (int y = from; y < to; ++y)
            on += Near(grab.pixelColor(x, y), colour, 12);
        return on;
    };
    // The left edge of tile 3 is the seam between the first two columns, and the left edge of tile
    // 0 is the poster's outer border.
    const QRect second = preview->TileRect(3), first = preview->TileRect(0);
    // Starts four pixels below the corner to keep clear of the horizontal edge, and takes at most
    // 40 rows. At least 20 are needed for gaps between dashes to show.
    const int from = second.top() + 4, to = qMin(second.bottom() - 4, from + 40);
    QVERIFY(to - from >= 20);
    const int dashes = edgeInk(second.left(), from, to, Qt::darkGray);
    // Some rows coloured but not all means dashed; the solid border below must be black in every
    // row.
    QVERIFY2(dashes > 0 && dashes < to - from, qPrintable(QString::number(dashes)));
    QCOMPARE(edgeInk(first.left(), from, to, Qt::black), to - from);
}

// The second pass takes the 1st, 3rd and 5th page of the list in order; the first pass takes the
// 2nd and 4th, back to front. Pages 0 to 4 thus give 3, 1 and then 0, 2, 4. A single page leaves
// the first pass empty.
void TestPrintDialog::manualDuplexPasses_data() {
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QList<int>>("first");
    QTest::addColumn<QList<int>>("second");
    QTest::newRow("1 to 5") << QList<int>{0, 1, 2, 3, 4} << QList<int>{3, 1} << QList<int>{0, 2, 4};
    QTest::newRow("3, 4, 5") << QList<int>{2, 3, 4} << QList<int>{3} << QList<int>{2, 4};
    QTest::newRow("one page") << QList<int>{0} << QList<int>{} << QList<int>{0};
    QTest::newRow("reversed") << QList<int>{4, 3, 2, 1, 0} << QList<int>{1, 3} << QList<int>{4, 2, 0};
}

void TestPrintDialog::manualDuplexPasses() {
    QFETCH(QList<int>, pages);
    QFETCH(QList<int>, first);
    QFETCH(QList<int>, second);
    QList<int> a, b;
    PrintCommands::SplitManualDuplex(pages, a, b);
    QCOMPARE(a, first);
    QCOMPARE(b, second);
}

void TestPrintDialog::rangesMerge() {
    // Ranges count from 1 and may run backwards. 5 to 3 and 4 to 6 overlap, and together give
    // pages 3 to 6 once each, which are the indices 2 to 5. A range past the end is cut: 9 to 12
    // of ten pages leaves 8 and 9.
    QCOMPARE(PrintCommands::PagesOfRanges({{5, 3}, {4, 6}}, 10), (QList<int>{2, 3, 4, 5}));
    QCOMPARE(PrintCommands::PagesOfRanges({{9, 12}}, 10), (QList<int>{8, 9}));
}

void TestPrintDialog::advancedOptions() {
    PrinterPreset preset;
    preset.Print_as_Image = true;
    // The two options exclude each other, and printing as an image wins when a preset holds both.
    preset.Print_Laser_Engraving = true;
    preset.Print_Subset_Pages_Value = 0;
    AdvancedPrintDialog dialog(preset, nullptr);
    auto* laser = Child<QCheckBox>(&dialog, "checkBox_laser_engraving");
    auto* image = Child<QCheckBox>(&dialog, "checkBox_As_Image");
    QVERIFY(image->isChecked());
    QVERIFY(!laser->isChecked() && !laser->isEnabled());
    // U+0421 is the Cyrillic capital Es, which looks just like a Latin C. Retyping the label with
    // a Latin letter would fail here.
    QCOMPARE(laser->text().at(0), QChar(0x0421));
    image->setChecked(false);
    // Turning the image option off makes laser engraving available again but does not restore its
    // tick.
    QVERIFY(laser->isEnabled() && !laser->isChecked());
    image->setChecked(true);
    // Raises the signal the OK button leads to, after which Preset() holds what the controls show.
    QMetaObject::invokeMethod(Child<QDialogButtonBox>(&dialog, "buttonBox"), "accepted");
    QVERIFY(dialog.Preset().Print_as_Image);
    QVERIFY(!dialog.Preset().Print_Laser_Engraving);
    QCOMPARE(dialog.Preset().Print_Subset_Pages_Value, 0);
}

void TestPrintDialog::pageSetup_data() {
    QTest::addColumn<int>("resolution");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("entries");
    // A resolution between two entries drops to the lower one, 599 to 400, and one above the list
    // takes its top, 5000 to 2400. Without the high quality permission the list shrinks to four
    // entries: 600 becomes 150, while 96 is below the limit and stays.
    QTest::newRow("599 allowed") << 599 << true << "400" << 13;
    QTest::newRow("2400") << 5000 << true << "2400" << 13;
    QTest::newRow("600 forbidden") << 600 << false << "150" << 4;
    QTest::newRow("96 forbidden") << 96 << false << "96" << 4;
}

void TestPrintDialog::pageSetup() {
    QFETCH(int, resolution);
    QFETCH(bool, high);
    QFETCH(QString, shown);
    QFETCH(int, entries);
    PageSetupDialog dialog(0, nullptr, nullptr);
    dialog.SetValues(QMarginsF(0.5, 0.5, 0.5, 0.5), QSizeF(215.9, 279.4), true, resolution, high);
    auto* list = Child<QComboBox>(&dialog, "comboBox_Resolution");
    QCOMPARE(list->currentText(), shown);
    QCOMPARE(list->count(), entries);
    QCOMPARE(dialog.GetUnits(), 2);
    // Margins go in as inches and are shown in the chosen unit: 0.5 inch is 12.7 mm here and 36 pt
    // after the switch to points.
    QCOMPARE(Child<QDoubleSpinBox>(&dialog, "leftMargin")->value(), 12.7);
    Child<QComboBox>(&dialog, "comboBox_units")->setCurrentIndex(0);
    QCOMPARE(Child<QDoubleSpinBox>(&dialog, "topMargin")->value(), 36.0);
    QMarginsF margins;
    QSizeF size;
    int dpi = 0;
    dialog.GetValues(margins, size, dpi);
    // GetValues hands back inches and millimetres whichever unit is on screen. The tolerances
    // allow for rounding in the fields.
    QVERIFY(qAbs(margins.left() - 0.5) < 1e-3 && qAbs(margins.bottom() - 0.5) < 1e-3);
    QVERIFY(qAbs(size.width() - 215.9) < 0.2 && qAbs(size.height() - 279.4) < 0.2);
    QCOMPARE(dpi, shown.toInt());
}

void TestPrintDialog::presetShortcutNameGone() {
    GlobalSettings* s = GlobalSettings::Instance();
    {
        PrintDialog dialog(nullptr, doc_);
        dialog.SavePresetAs("kept");
    }
    const QString prefixBefore = s->Prefix();
    QVERIFY(!PrintCommands::PrintWithPreset(nullptr, "gone"));
    // The early return for an unknown name must leave no settings group open, or every later key
    // would be read and written in the wrong place.
    QCOMPARE(s->Prefix(), prefixBefore);
    // The name asked for is remembered although no preset bears it, and the stored list stays as
    // it was.
    QCOMPARE(s->Value("PrintDialog/DefaultName").toString(), QString("gone"));
    QCOMPARE(PrintDialog::LoadPresetList().size(), 1);
}

void TestPrintDialog::quickPrintCurrentViewOnePageOnce() {
    const QString pdf = dir_.Path("view.pdf");
    bool printing = false;
    int boxes = 0;
    // Answers the file dialog of the print; any other question is turned down, and one asked
    // while printing (a second side, an error) is counted.
    QTimer answer;
    // The print call blocks while a dialog is open, so a timer has to answer from within that
    // dialog's event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Tested before the general case, because a file dialog is a QDialog too and would
        // otherwise be rejected.
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            // The whole path typed in the name field: selectFile() changes the folder, whose
            // loading in the background may empty the field again before accept() reads it.
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(pdf);
            else
                files->selectFile(pdf);
            static_cast<QDialog*>(files)->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            // Adds one only while the flag is set, so boxes met while the window starts or opens
            // the file are closed without being counted.
            boxes += printing;
            dialog->reject();
        }
    });
    answer.start(20);
    MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
    window.resize(1000, 900);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.IsInitializationFinished(), 60000);
    window.OpenFile(dir_.Path("ten.pdf"));
    QPDFDocument* doc = window.CurrentDocument();
    QVERIFY(doc);
    // Zoomed in on the fifth page, so the view shows a part of it only.
    doc->SetZoomPercent(300);
    doc->GoToPage(4, false);
    // The page change may take effect later, and the view's rectangle is only meaningful once it
    // has.
    QTRY_COMPARE_WITH_TIMEOUT(doc->CurrentPage(), 4, 60000);
    const QRect view = doc->GetCurrentPageRect();
    QVERIFY(!view.isEmpty());
    // The test page is 595 by 842, so a smaller side proves that part of the page is out of view.
    QVERIFY(view.width() < 595 || view.height() < 842);
    // What the view shows at its centre: the quarters are the page colour (top left), green
    // (top right), blue (bottom left) and yellow (bottom right).
    const QPoint centre = view.center();
    // The middle of the view decides the expected colour: a centre at 400, 300, for example, is
    // right of 297 and above 421, so green.
    const bool left = centre.x() < 595 / 2, top = centre.y() < 842 / 2;
    const QColor shown = top ? (left ? PageColour(4) : QColor(Qt::green)) : (left ? QColor(Qt::blue) : QColor(Qt::yellow));

    PrinterPreset preset;
    preset.CurrentView = true;
    preset.Duplex = 4;  // printed by hand in the dialog; a quick print stays one-sided
    preset.Resolution = 150;
    // The file target makes the print ask for a file name, which the timer above supplies.
    preset.PrinterName = PrintToFileName();
    printing = true;
    PrintCommands::QuickPrint(&window, preset);
    printing = false;
    QCOMPARE(boxes, 0);
    QCOMPARE(PdfPages(pdf), 1);
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("view"));
    QCOMPARE(sheets.size(), 1);
    // The sheet must show the visible part, so its middle has the colour found at the view's
    // centre; the whole page would have its own middle there.
    QVERIFY2(Near(At(sheets[0], 0.5, 0.5), shown), qPrintable(QString("view %1,%2 %3x%4")
                                                                  .arg(view.x()).arg(view.y())
                                                                  .arg(view.width()).arg(view.height())));
    // Tabs are closed from the front until none is left, so the window is destroyed without an
    // open document.
    while (window.DocTab()->count() > 0)
        window.CloseRequested(0, false);
}

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
