// The Save Optimized and Replace Pages dialogs on their own: what they start with, what they
// hand back and when they let the user confirm.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "app/widgets/waitingspinnerwidget.h"
#include "engine/api/fpdfview.h"
#include "pages/replacepagesdialog.h"
#include "pages/saveoptimizeddialog.h"
#include "document/qpdfdocument.h"
#include "panels/documentpanels.h"
#include "panels/qbookmarkstree.h"
#include "tabs/qtabpage.h"
#include "panels/pagerangewidget.h"
#include "pageview/docpage.h"

class TestOptimizeReplaceDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    template <typename T>
    static T* Child(QObject* parent, const char* name) {
        T* child = parent->findChild<T*>(QLatin1String(name));
        if (!child)
            qWarning("missing %s", name);
        return child;
    }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        QVERIFY(dir_.isValid());
        FPDF_InitLibrary();
        // Each run starts from first use, whatever an earlier run stored.
        for (const char* key :
             {"optimize_image_jpeg_level", "optimize_color_image_dpi", "optimize_monochrome_image_dpi",
              "optimize_flatten_form_fields", "optimize_pdfa", "optimize_unused_elements",
              "optimize_color_image_format", "optimize_monochrome_image_format", "optimize_lossless",
              "optimize_color_images", "optimize_monochrome_images", "convert_to_grayscale",
              "black_and_white"})
            GlobalSettings::Instance()->Remove(QLatin1String(key));
    }

    // First use: the stored defaults of every control.
    void saveOptimizedFirstUse() {
        SaveOptimizedDialog dialog(nullptr);
        dialog.SetLayersAvailable(false);
        QVERIFY(!Child<QGroupBox>(&dialog, "groupBox_color")->isChecked());
        QVERIFY(!Child<QGroupBox>(&dialog, "groupBox_m")->isChecked());
        QCOMPARE(Child<QSpinBox>(&dialog, "spinBox_dpi")->value(), 150);
        QCOMPARE(Child<QComboBox>(&dialog, "cb_colorImages")->currentIndex(), 1);
        QCOMPARE(Child<QSpinBox>(&dialog, "sp_do_jpeg_level")->value(), 80);
        QVERIFY(!Child<QSpinBox>(&dialog, "sp_do_jpeg_level")->isHidden());
        QVERIFY(Child<QCheckBox>(&dialog, "cb_Lossless")->isHidden());
        QCOMPARE(Child<QSpinBox>(&dialog, "spinBox_dpi_m")->value(), 300);
        QCOMPARE(Child<QComboBox>(&dialog, "cb_monochromeImages")->currentText(), QString("JBIG2"));
        QVERIFY(!Child<QGroupBox>(&dialog, "groupBox_toGrayscale")->isChecked());
        QVERIFY(Child<QRadioButton>(&dialog, "radioButton_grayscale")->isChecked());
        QVERIFY(!Child<QRadioButton>(&dialog, "radioButton_grayscale")->isEnabled());
        QVERIFY(!Child<QRadioButton>(&dialog, "radioButton_blackandwhite")->isEnabled());
        QVERIFY(dialog.IsFlattenFields() && dialog.IsPdfA() && dialog.IsRemoveUnused());
        // No layers: merging cannot be chosen.
        QVERIFY(!dialog.IsMergeLayers());
        QVERIFY(!Child<QCheckBox>(&dialog, "ch_IsDelLayers")->isEnabled());
        // ZIP needs no quality.
        Child<QComboBox>(&dialog, "cb_colorImages")->setCurrentIndex(0);
        QVERIFY(Child<QSpinBox>(&dialog, "sp_do_jpeg_level")->isHidden());
    }

    // The record handed back: compression codes and the grayscale mode only while its group is on.
    void saveOptimizedOptions_data() {
        QTest::addColumn<int>("monoIndex");
        QTest::addColumn<bool>("gray");
        QTest::addColumn<bool>("blackAndWhite");
        QTest::addColumn<int>("monoCode");
        QTest::addColumn<int>("grayMode");
        QTest::newRow("ZIP") << 0 << false << true << 0 << 0;
        QTest::newRow("CCITT Group 4") << 1 << false << false << 5 << 0;
        QTest::newRow("JBIG2, shades of gray") << 2 << true << false << 3 << 1;
        QTest::newRow("JBIG2, black and white") << 2 << true << true << 3 << 2;
    }
    void saveOptimizedOptions() {
        QFETCH(int, monoIndex);
        QFETCH(bool, gray);
        QFETCH(bool, blackAndWhite);
        QFETCH(int, monoCode);
        QFETCH(int, grayMode);
        SaveOptimizedDialog dialog(nullptr);
        Child<QComboBox>(&dialog, "cb_monochromeImages")->setCurrentIndex(monoIndex);
        Child<QGroupBox>(&dialog, "groupBox_toGrayscale")->setChecked(gray);
        Child<QRadioButton>(&dialog, blackAndWhite ? "radioButton_blackandwhite" : "radioButton_grayscale")
            ->setChecked(true);
        OptimizeOptions options;
        options.grayMode = 0;
        dialog.GetOptions(options);
        QCOMPARE(options.monoFormat, monoCode);
        QCOMPARE(options.grayMode, grayMode);
    }

    // OK stores every choice for the next time; Cancel stores none.
    void saveOptimizedRemembers() {
        GlobalSettings* s = GlobalSettings::Instance();
        {
            SaveOptimizedDialog dialog(nullptr);
            Child<QSpinBox>(&dialog, "spinBox_dpi")->setValue(96);
            Child<QCheckBox>(&dialog, "ch_IsPDFA")->setChecked(false);
            dialog.reject();
        }
        QCOMPARE(GlobalSettings::GetOptimizeColorImageDpi(s), 150);
        QVERIFY(GlobalSettings::GetOptimizePdfa(s));
        {
            SaveOptimizedDialog dialog(nullptr);
            Child<QSpinBox>(&dialog, "spinBox_dpi")->setValue(96);
            Child<QCheckBox>(&dialog, "ch_IsPDFA")->setChecked(false);
            Child<QGroupBox>(&dialog, "groupBox_m")->setChecked(true);
            Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        SaveOptimizedDialog again(nullptr);
        QCOMPARE(Child<QSpinBox>(&again, "spinBox_dpi")->value(), 96);
        QVERIFY(!again.IsPdfA());
        QVERIFY(Child<QGroupBox>(&again, "groupBox_m")->isChecked());
    }

    void selectedRun_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("single page") << 3 << QList<int>{3} << 4 << 4;
        QTest::newRow("run around the current page") << 4 << QList<int>{6, 2, 3, 4, 5, 9} << 3 << 7;
        QTest::newRow("gap ends the run") << 2 << QList<int>{0, 2, 3, 5} << 3 << 4;
        QTest::newRow("current not selected") << 7 << QList<int>{1, 2} << 8 << 8;
        QTest::newRow("no current page") << -1 << QList<int>() << 1 << 12;
    }
    void selectedRun() {
        QFETCH(int, current);
        QFETCH(QList<int>, selection);
        QFETCH(int, first);
        QFETCH(int, last);
        QCOMPARE(ReplacePagesDialog::FindSelectedRun(current, selection, 12), qMakePair(first, last));
    }

    // OK waits for a source that opens and a range inside it; the pages come back 0-based.
    void replaceDialogSource() {
        const QString source = dir_.filePath("three.pdf");
        QVERIFY(WriteFixturePdf(source, NumberedPages(3)));
        ReplacePagesDialog dialog(nullptr, 6, {}, 2, {1, 2, 3});
        QPushButton* ok = dialog.ButtonBox()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        QCOMPARE(dialog.GetPagesToReplace(), (QList<int>{1, 2, 3}));
        QTest::keyClicks(dialog.FileField(), dir_.filePath("nothing.pdf"));
        QVERIFY(!ok->isEnabled());
        dialog.FileField()->clear();
        QTest::keyClicks(dialog.FileField(), source);
        QVERIFY(ok->isEnabled());
        QCOMPARE(dialog.GetReplacementRange(), QString("1-3"));
        QCOMPARE(dialog.GetSourceFile(), source);
        PageRangeWidget* range = dialog.RangeWidget();
        range->SelectOption(2);
        range->RangeEdit()->clear();
        QTest::keyClicks(range->RangeEdit(), "2-4");
        QVERIFY(!ok->isEnabled());
        range->RangeEdit()->clear();
        QTest::keyClicks(range->RangeEdit(), "3,1");
        QVERIFY(ok->isEnabled());
        QCOMPARE(dialog.GetReplacementRange(), QString("3,1"));
        // Unlocking the run lets the user choose other pages.
        dialog.findChild<QCheckBox*>("checkBox_selectedPagesInNavBar")->setChecked(false);
        dialog.findChild<QSpinBox*>("spinBox_pagesTo")->setValue(6);
        QCOMPARE(dialog.GetPagesToReplace(), (QList<int>{1, 2, 3, 4, 5}));
        // A source that wants a password: its pages are not known before it is opened, so OK
        // takes all of them and neither the range nor the preview is offered.
        const QString locked = dir_.filePath("locked.pdf");
        QCOMPARE(QProcess::execute("qpdf", {"--encrypt", "user", "owner", "256", "--", source, locked}), 0);
        dialog.FileField()->clear();
        QTest::keyClicks(dialog.FileField(), locked);
        QVERIFY(ok->isEnabled());
        QVERIFY(!dialog.RangeWidget()->isEnabled());
        QVERIFY(!dialog.NewPreviewGroup()->isEnabled());
    }

    // The previews show the page of the run and the new page that their boxes name, drawn in the
    // background: each spinner turns until its side's first picture arrives.
    void replaceDialogPreviews() {
        const QString target = dir_.filePath("nine.pdf");
        QVERIFY(WriteFixturePdf(target, NumberedPages(9)));
        const QString source = dir_.filePath("three.pdf");
        QVERIFY(WriteFixturePdf(source, NumberedPages(3)));
        QTabPage tab(nullptr, false, false, 72);
        tab.resize(600, 400);
        QCOMPARE(tab.OpenFile(target, QString()), 0);
        // Pages 3, 4, 5 and 9 selected, page 4 current: the run is 3-5 and the left box starts
        // at the run's first number cut to the run's length, so page 5 is shown.
        ReplacePagesDialog dialog(nullptr, 9, {}, 3, {2, 3, 4, 8}, tab.Document());
        QVERIFY(dialog.ReplacedPreviewSpinner()->IsSpinning());
        QVERIFY(!dialog.NewPreviewSpinner()->IsSpinning());
        dialog.show();
        QCOMPARE(dialog.GetPagesToReplace(), (QList<int>{2, 3, 4}));
        QCOMPARE(dialog.ReplacedPreviewPage()->maximum(), 3);
        QCOMPARE(dialog.ReplacedPreviewPage()->value(), 3);
        QCOMPARE(dialog.ReplacedPreviewIndex(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ReplacedPreviewShownIndex(), 4, 30000);
        QVERIFY(!dialog.ReplacedPreviewSpinner()->IsSpinning());
        const QImage fifth = dialog.ReplacedPreviewImage();
        QVERIFY(!fifth.isNull());
        QCOMPARE(std::max(fifth.width(), fifth.height()), 260);
        // Pages asked for one after another while one draws end on the last one.
        dialog.ReplacedPreviewPage()->setValue(2);
        dialog.ReplacedPreviewPage()->setValue(1);
        QCOMPARE(dialog.ReplacedPreviewIndex(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ReplacedPreviewShownIndex(), 2, 30000);
        QVERIFY(dialog.ReplacedPreviewImage() != fifth);
        // No source yet: the right side is off.
        QVERIFY(!dialog.NewPreviewGroup()->isEnabled());
        QVERIFY(dialog.NewPreviewImage().isNull());
        QVERIFY(!dialog.IsImportBookmarks());
        QTest::keyClicks(dialog.FileField(), source);
        QVERIFY(dialog.NewPreviewGroup()->isEnabled());
        QCOMPARE(dialog.NewPreviewPage()->maximum(), 3);
        QCOMPARE(dialog.NewPreviewIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.NewPreviewShownIndex(), 0, 30000);
        QVERIFY(!dialog.NewPreviewSpinner()->IsSpinning());
        const QImage firstNew = dialog.NewPreviewImage();
        QVERIFY(!firstNew.isNull());
        // The range "3,1": the first new page is source page 3.
        PageRangeWidget* range = dialog.RangeWidget();
        range->SelectOption(2);
        range->RangeEdit()->clear();
        QTest::keyClicks(range->RangeEdit(), "3,1");
        QCOMPARE(dialog.NewPreviewPage()->maximum(), 2);
        QCOMPARE(dialog.NewPreviewIndex(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.NewPreviewShownIndex(), 2, 30000);
        QVERIFY(dialog.NewPreviewImage() != firstNew);
        dialog.NewPreviewPage()->setValue(2);
        QCOMPARE(dialog.NewPreviewIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.NewPreviewShownIndex(), 0, 30000);
        QCOMPARE(dialog.NewPreviewImage(), firstNew);
        // A range outside the source turns the right side off again.
        range->RangeEdit()->clear();
        QTest::keyClicks(range->RangeEdit(), "2-4");
        QVERIFY(!dialog.NewPreviewGroup()->isEnabled());
        QVERIFY(dialog.NewPreviewImage().isNull());
        dialog.ImportBookmarksBox()->setChecked(true);
        QVERIFY(dialog.IsImportBookmarks());
    }

    // Dialogs closed while their previews draw, and sources replaced mid-render, leave nothing
    // running and nothing delivered to a dialog that has gone.
    void replacePreviewClose() {
        const QString target = dir_.filePath("forty.pdf");
        QVERIFY(WriteFixturePdf(target, NumberedPages(40)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(target, QString()), 0);
        for (int round = 0; round < 6; ++round) {
            auto* dialog = new ReplacePagesDialog(nullptr, 40, {}, round, {round}, tab.Document());
            dialog->show();
            QTest::keyClicks(dialog->FileField(), target);
            if (round % 2)
                QTest::keyClicks(dialog->FileField(), "x");  // the source goes mid-render
            QCoreApplication::processEvents();
            delete dialog;
            QCoreApplication::processEvents();
        }
        QCOMPARE(tab.Document()->PageCount(), 40);
    }

    // Where bookmarks of pages inserted at a page go: after the returned top-level bookmark
    // (empty: at the top). Bookmarks T1, T3 and T5 lie on pages 1, 3 and 5 of six.
    void bookmarkAnchor_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("before the first page") << 0 << 2 << "";
        QTest::newRow("before a bookmarked page") << 2 << 0 << "T1";
        QTest::newRow("before a page without a bookmark") << 3 << 0 << "T1";
        QTest::newRow("after the current page") << 3 << 1 << "T3";
        QTest::newRow("after the last page") << 6 << 4 << "T5";
    }
    void bookmarkAnchor() {
        QFETCH(int, index);
        QFETCH(int, kind);
        QFETCH(QString, anchor);
        const QString path = dir_.filePath("anchors.pdf");
        if (!QFile::exists(path))
            QVERIFY(WriteFixturePdf(path, NumberedPages(6), "/Outlines 1000 0 R", FixtureOutline("T", {0, 2, 4})));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        DocumentPanels panels(&tab, false);
        QTreeWidgetItem* item = panels.BookmarkAnchorForInsert(index, kind);
        QCOMPARE(item ? item->text(0) : QString(), anchor);
    }

    // With "Import bookmarks" the source's bookmarks of the new pages join the document's
    // outline after the bookmark before the replaced page; without it nothing is added. The
    // page marks used on the way never reach the saved file.
    void replaceImportsBookmarks_data() {
        QTest::addColumn<bool>("import");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("targets");  // 1-based pages of the titles in the saved file
        // The bookmark of a replaced page stays and goes nowhere (0).
        QTest::newRow("without bookmarks") << false << 3 << QStringList{"T1", "T2", "T4"} << QList<int>{1, 2, 0};
        QTest::newRow("page with a bookmark")
            << true << 3 << QStringList{"T1", "T2", "S2", "S3", "T4"} << QList<int>{1, 2, 4, 5, 0};
        QTest::newRow("first page") << true << 0 << QStringList{"S2", "S3", "T1", "T2", "T4"}
                                    << QList<int>{1, 2, 0, 3, 5};
    }
    void replaceImportsBookmarks() {
        QFETCH(bool, import);
        QFETCH(int, page);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, targets);
        // Bookmarks on pages 1, 2 and 4 of five; the source has one on each of its three pages.
        auto outline = &FixtureOutline;
        const QString target = dir_.filePath("marked.pdf");
        QFile::remove(target);
        QVERIFY(WriteFixturePdf(target, NumberedPages(5), "/Outlines 1000 0 R", outline("T", {0, 1, 3})));
        const QString source = dir_.filePath("marked-source.pdf");
        QFile::remove(source);
        QVERIFY(WriteFixturePdf(source, NumberedPages(3), "/Outlines 1000 0 R", outline("S", {0, 1, 2})));
        QTabPage tab(nullptr, false, false, 72);
        tab.resize(800, 600);
        QCOMPARE(tab.OpenFile(target, QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        ReplacePagesRequest request{source, "2-3", {page}, import};
        QCOMPARE(tab.ReplacePages(request, QString()), int(QTabPage::ReplaceDone));
        QStringList shown;
        for (int i = 0; i < panels->Bookmarks()->topLevelItemCount(); ++i)
            shown << panels->Bookmarks()->topLevelItem(i)->text(0);
        QCOMPARE(shown, titles);
        const QString saved = dir_.filePath("replaced-marked.pdf");
        QFile::remove(saved);
        QVERIFY(tab.Save(saved, nullptr, false));
        int code = -1;
        RunTool("qpdf", {"--check", saved}, &code);
        QCOMPARE(code, 0);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("PageObjNum"));
        const QJsonArray items = QJsonDocument::fromJson(RunTool("qpdf", {"--json", "--json-key=outlines", saved})
                                                             .toUtf8())
                                     .object()
                                     .value("outlines")
                                     .toArray();
        QStringList savedTitles;
        QList<int> savedPages;
        for (const QJsonValue& item : items) {
            const QString title = item.toObject().value("title").toString().remove(QRegularExpression("^u:"));
            savedTitles << title;
            savedPages << item.toObject().value("destpageposfrom1").toInt();
        }
        QCOMPARE(savedTitles, titles);
        QCOMPARE(savedPages, targets);
    }
};

QTEST_MAIN(TestOptimizeReplaceDialogs)
#include "tst_optimizereplacedialogs.moc"
