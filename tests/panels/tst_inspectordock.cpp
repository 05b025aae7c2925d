// The Object Inspector docked on the right of a real tab page: it follows the page view's
// selection, its edits reach the tab's document and are saved, it gets the installed and the
// document's fonts, and an undo started from the tab drops the object tree's selection first.
#include <QComboBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/fonts/fontpickers.h"
#include "app/theme/thememanager.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "document/editmode.h"
#include "panels/documentpanels.h"
#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"
#include "panels/objecttreeview.h"
#include "tabs/qtabpage.h"
#include "tests/pageview/pageobjectfixture.h"
#include "tests/panels/tabsavecheck.h"

namespace {

// The colour of the saved file's pixel at page point (x, y) of a 612 x 792 page at 72 dpi.
QColor PixelAt(const QString& file, double x, double y) {
    QTemporaryDir dir;
    RunTool("pdftoppm", {"-r", "72", "-png", "-singlefile", file, dir.filePath("p")});
    const QImage image(dir.filePath("p.png"));
    return image.isNull() ? QColor() : image.pixelColor(qRound(x), qRound(792 - y));
}

bool IsBlue(const QColor& c) {
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

}  // namespace

class TestInspectorDock : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString fixture_;
    QTabPage* tab_ = nullptr;
    DocumentPanels* panels_ = nullptr;

    void Open(int mode) {
        delete tab_;
        tab_ = new QTabPage(nullptr, false, false, 72);
        tab_->resize(1300, 900);
        QCOMPARE(tab_->OpenFile(fixture_, QString()), 0);
        tab_->ApplyInitialView(0, 1, 0, true, 0);
        panels_ = new DocumentPanels(tab_, true);
        tab_->Document()->SetEditMode(mode);
        tab_->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab_));
        QApplication::processEvents();
    }
    DocPage* Page() const { return qobject_cast<DocPage*>(tab_->Document()->GetPageWidget(0)); }
    ObjectInspector* Inspector() const { return panels_->Inspector(); }
    // The page view's index of its first object that passes `test`; -1 for none.
    template <typename Test>
    int IndexOf(Test test) const {
        const QList<PDFShape*>& shapes = Page()->Model().PageObjects().shapes;
        for (int i = 0; i < shapes.size(); ++i)
            if (test(shapes[i]))
                return i;
        return -1;
    }
    QString SaveChecked(const QString& name) { return SaveTabChecked(tab_, dir_.filePath(name)); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        fixture_ = dir_.filePath("objects.pdf");
        QVERIFY(StartObjectTests(fixture_));
        InstallDocPageFactory();
        // Themed icons, as in the program: the left panels' tool buttons show no texts.
        ThemeManager::Initialize(false, 0);
    }
    void cleanupTestCase() {
        delete tab_;
        tab_ = nullptr;
        FPDF_DestroyLibrary();
    }

    // The inspector is the right panel of the tab: collapsed to its tab bar at first, opened at
    // its width and collapsed again by the toggle.
    void dockedOnTheRight() {
        Open(EditAllObjects);
        auto* splitter = tab_->findChild<QSplitter*>(QStringLiteral("panelSplitter"));
        QVERIFY(splitter);
        QCOMPARE(splitter->count(), 3);
        QCOMPARE(splitter->widget(2), panels_->RightTabs());
        QCOMPARE(panels_->RightTabs()->widget(0), static_cast<QWidget*>(Inspector()));
        QCOMPARE(panels_->RightTabs()->tabToolTip(0), QStringLiteral("Object Inspector"));
        QVERIFY(!panels_->IsObjectInspectorOpen());
        panels_->ToggleObjectInspector();
        QVERIFY(panels_->IsObjectInspectorOpen());
        QVERIFY(splitter->sizes().value(2) > 300);
        QVERIFY(Inspector()->isVisible());
        panels_->ToggleObjectInspector();
        QVERIFY(!panels_->IsObjectInspectorOpen());
        // The document asks for it (a page view's command).
        emit tab_->Document()->showObjectInspector();
        QVERIFY(panels_->IsObjectInspectorOpen());
        QVERIFY(Inspector()->isVisible());
    }

    // A click on the path in the page view shows it; a width typed in inches and a fill colour
    // change the path, and the saved file draws it so.
    void selectionShownAndEditSaved() {
        Open(EditAllObjects);
        panels_->ToggleObjectInspector();
        QCOMPARE(Inspector()->Form()->stackedWidget->currentIndex(), 0);
        // The sections go into their tree with the first object shown.
        QTreeWidget* sections = Inspector()->Form()->mainTree;
        QTreeWidgetItem* style = sections->topLevelItem(ObjectInspector::Style);
        QVERIFY(!sections->itemWidget(style->child(0), 1));
        QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 792 - 530));
        PDFShape* shape = Inspector()->CurrentObject();
        QVERIFY(shape && shape->IsPath());
        QCOMPARE(sections->itemWidget(style->child(0), 1), Inspector()->Form()->widget_type);
        QVERIFY(Inspector()->Form()->widget_type->isVisible());
        int index = -1;
        QCOMPARE(tab_->Document()->GetActiveShape(index), shape);
        QVERIFY(Inspector()->Form()->stackedWidget->currentIndex() != 0);
        QVERIFY(Inspector()->IsSectionVisible(ObjectInspector::Style));
        QVERIFY(!Inspector()->IsSectionVisible(ObjectInspector::Font));

        Ui_ObjectInspector* ui = Inspector()->Form();
        ui->comboBox_grid_units->setCurrentIndex(1);
        Inspector()->m_width->setValue(2.0);
        emit Inspector()->m_width->Changed(2.0);
        QVERIFY(qAbs(shape->GetRectF().width() - 144.0) < 0.05);
        Inspector()->m_pathFillColor->SetCurrentColor(Qt::red);
        emit Inspector()->m_pathFillColor->activated(QColor(Qt::red));
        ui->comboBox_grid_units->setCurrentIndex(0);
        QVERIFY(tab_->IsModified(false));

        const QString saved = SaveChecked("edited.pdf");
        QVERIFY(!saved.isEmpty());
        // Red now, also beyond the old right edge at 280.
        for (double x : {240.0, 330.0}) {
            const QColor pixel = PixelAt(saved, x, 530);
            QVERIFY2(pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60, qPrintable(pixel.name()));
        }
    }

    // The tab's font hand-over fills the pickers: the installed fonts, after them the document's
    // own font carrying its dictionary's object number; the field picker starts with the
    // standard PDF fonts.
    void fontListsFromTheTab() {
        Open(EditAllObjects);
        QList<sys_font_list_t> installed;
        sys_font_list_t font;
        font.family = font.displayName = QStringLiteral("Fixture Sans");
        font.filePath = QStringLiteral("/nowhere/fixture-sans.ttf");
        installed << font;
        tab_->SetFontLists(&installed);
        QCOMPARE(tab_->Document()->GetFonts(), &installed);
        // The lists reach the sections, made here after the hand-over.
        QVERIFY(!Inspector()->HeaderButtons().first());
        QComboBox* text = Inspector()->Form() ? Inspector()->m_fontComboBox : nullptr;
        const int installedAt = text->findText(QStringLiteral("Fixture Sans"));
        const int documentAt = text->findText(QStringLiteral("Helvetica"));
        QVERIFY(installedAt >= 0);
        QVERIFY2(documentAt > installedAt, qPrintable(QString::number(documentAt)));
        QComboBox* field = Inspector()->m_formFontFamily;
        QVERIFY(field->findText(QStringLiteral("Fixture Sans")) > field->findText(QStringLiteral("Helvetica")));
        // A second hand-over replaces the lists rather than adding to them.
        tab_->SetFontLists(&installed);
        QCOMPARE(text->count(), documentAt + 1);
        tab_->SetFontLists(nullptr);
    }

    // Rows chosen in the object tree select the path and the inspector shows it; its colour
    // edit is one undo step. Undo from the tab first drops the tree's selection, which empties
    // the page view's selection and the inspector, then puts the colour back.
    void undoFromTheTabAfterATreeSelection() {
        Open(EditAllObjects);
        panels_->ToggleObjectInspector();
        QVERIFY(panels_->OpenLeftTab(4));
        QTreeWidget* tree = panels_->ObjectTree()->Tree();
        QTRY_VERIFY_WITH_TIMEOUT(tree->topLevelItemCount() > 0, 60000);
        const int path = IndexOf([](PDFShape* s) { return s->IsPath(); });
        QVERIFY(path >= 0);
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !row; ++i)
            if (ObjectTreeView::RowInfo(tree->topLevelItem(i)).index == path)
                row = tree->topLevelItem(i);
        QVERIFY(row);
        tree->setCurrentItem(row);
        QVERIFY(Inspector()->CurrentObject());
        QCOMPARE(Inspector()->CurrentObject(), Page()->Model().PageObjects().shapes.value(path));

        Inspector()->m_pathFillColor->SetCurrentColor(Qt::green);
        emit Inspector()->m_pathFillColor->activated(QColor(Qt::green));
        QCOMPARE(Page()->Model().PageObjects().shapes.value(path)->GetFillColor(), QColor(Qt::green));
        QVERIFY(tab_->Document()->CanUndo());

        tab_->Undo();
        QVERIFY(tree->selectedItems().isEmpty());
        QVERIFY(!Inspector()->CurrentObject());
        QCOMPARE(Inspector()->Form()->stackedWidget->currentIndex(), 0);
        const QString saved = SaveChecked("undone.pdf");
        QVERIFY(!saved.isEmpty());
        QVERIFY2(IsBlue(PixelAt(saved, 240, 530)), qPrintable(PixelAt(saved, 240, 530).name()));
    }

    // With a measuring tool on, the panel keeps the tool's settings instead of the selection.
    void measuringToolKeepsItsPage() {
        Open(EditAllObjects);
        QWidget* measure = Inspector()->ShowMeasurePage(20);
        QVERIFY(measure);
        const int page = Inspector()->Form()->stackedWidget->currentIndex();
        tab_->Document()->SetTool(20);
        const int path = IndexOf([](PDFShape* s) { return s->IsPath(); });
        tab_->Document()->SelectItems({path}, path, 0);
        QCOMPARE(Inspector()->Form()->stackedWidget->currentIndex(), page);
        tab_->Document()->SetTool(0);
    }
};

QTEST_MAIN(TestInspectorDock)
#include "tst_inspectordock.moc"
