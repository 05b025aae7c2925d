/*
 * Shows the application's shared widgets together in one window and checks, once in the light and
 * once in the dark theme, that none of the combo boxes and buttons is squeezed. For each data row
 * the theme manager, the style and the palette are set up first, because the window is then built
 * with icons registered with that manager and is measured under that style. The shown window is
 * checked widget by widget and drawn into an image, which is kept on disk only when an environment
 * variable names a folder.
 */
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "app/theme/iconmakers.h"
#include "app/theme/palettes.h"
#include "app/theme/stylefusion.h"
#include "app/theme/thememanager.h"
#include "app/widgets/customcombobox.h"
#include "app/widgets/messageboardrightbutton.h"
#include "app/widgets/qcustomdoublespinbox.h"
#include "app/widgets/qextcheckbox.h"
#include "app/widgets/qimagelabel.h"
#include "app/widgets/qpageruler.h"
#include "app/widgets/qpagesizecombobox.h"
#include "app/widgets/qrtfcombobox.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/waitingspinnerwidget.h"

using namespace ThemeManagerUtils;

namespace {

// A window with every shared widget, themed icons on a tool bar and side-panel tabs.
QWidget* BuildGallery(ThemeManager& manager) {
    // The window has no parent, so the caller owns it. Everything built below ends up under it, as
    // a direct child or through a layout or container, and goes when it is deleted.
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);

    auto* toolbar = new QToolBar(window);
    toolbar->setIconSize(QSize(24, 24));
    for (const char* name : {"document-open", "document-save", "document-print", "edit-undo", "edit-redo",
                             "zoom-in", "zoom-out", "hand", "edit-select", "highlight", "draw-comment-cloud",
                             "insert-text", "view-certificate-sign", "search"}) {
        QAction* action = toolbar->addAction(QString::fromLatin1(name));
        // Wrapping the name in QString compares the text; two char pointers would compare
        // addresses. This one icon comes from the colour maker, the others from the plain one.
        manager.SetIcon(
            action, QString(name) == "draw-comment-cloud" ? MakeColorActionIcon(name) : MakeActionIcon(name));
        // One checked and one disabled action put those two icon states into the picture next to
        // the normal one.
        if (QString(name) == "hand") {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (QString(name) == "edit-redo")
            action->setEnabled(false);
    }
    layout->addWidget(toolbar);

    auto* row = new QHBoxLayout;
    auto* tabs = new QTabWidget(window);
    // Counts in step with addTab: the first tab gets index 0, the fifth index 4. The icon is set
    // by index, so the tab has to be added first.
    int i = 0;
    for (const char* name : {"pages", "bookmarks", "attachment", "layers", "sign"}) {
        auto* list = new QTreeWidget;
        list->setHeaderHidden(true);
        for (const char* item :
             {"view-catalog", "view-image", "view-link", "view-text", "view-certificate"}) {
            // Passing the tree as parent appends the item and gives the tree ownership, so no
            // separate insert is needed.
            auto* it = new QTreeWidgetItem(list, QStringList(QString::fromLatin1(item)));
            manager.SetTreeItemIcon(it, 0, MakeTreeViewIcon(item));
        }
        tabs->addTab(list, QString());
        manager.SetTabIcon(tabs, i++, MakeTabIcon(name));
    }
    tabs->setFixedWidth(230);
    row->addWidget(tabs);

    auto* form = new QFormLayout;
    auto* colours = new QtColorComboBox(window, true);
    colours->AddStandardColors(true);
    colours->SetColorDialogEnabled(true);
    colours->SetCurrentColor(Qt::darkGreen);
    form->addRow("Colour:", colours);
    auto* spin = new QCustomDoubleSpinBox(window);
    spin->setValue(2.5);
    form->addRow("Distance:", spin);
    auto* sizes = new QPageSizeComboBox(window);
    sizes->SelectPageSize(QSizeF(612, 792));
    form->addRow("Paper size:", sizes);
    auto* rtf = new QRTFComboBox(window);
    rtf->AddRichTextItem("Jane Doe", "<b>Jane Doe</b><br><i>Issued by Example CA</i>");
    form->addRow("Certificate:", rtf);
    auto* readOnly = new CustomComboBox(window);
    readOnly->addItems({"Fit width", "Fit page", "100%"});
    readOnly->UseReadOnlyLineEdit();
    form->addRow("Zoom:", readOnly);
    form->addRow("Language:", new QExtCheckBox("English", "eng", window));
    auto* banner = new QWidget(window);
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->addWidget(new QLabel("This document contains interactive form fields."));
    auto* bannerButton = new MessageBoardRightButton(banner);
    bannerButton->setText("Highlight Fields");
    bannerLayout->addWidget(bannerButton);
    // A row added without a label spans both columns of the form, which gives the banner the full
    // width.
    form->addRow(banner);
    auto* formats = new QHBoxLayout;
    for (const char* name :
         {"format-text-bold", "format-text-italic", "format-text-underline", "format-text-strikethrough",
          "format-justify-left", "format-justify-center", "format-justify-right", "format-justify-fill"}) {
        auto* button = new QToolButton(window);
        manager.SetIcon(button, MakeFormatTextIcon(name));
        formats->addWidget(button);
    }
    // The stretch takes the spare width, so the buttons stay together at the left.
    formats->addStretch();
    form->addRow("Text:", formats);
    auto* labels = new QVBoxLayout;
    auto* red = new QImageLabel(window, "Red comments", Qt::red);
    red->setChecked(true);
    labels->addWidget(red);
    labels->addWidget(new QImageLabel(window, "Blue comments", QColor(0x1f, 0x6f, 0xc5)));
    form->addRow("Colour menu:", labels);
    row->addLayout(form);
    layout->addLayout(row);

    // A page with its rulers, a scroll bar and a running spinner.
    auto* page = new QWidget(window);
    // The page has no layout: its children are placed by hand and don't add to its size hint, so
    // the height must be fixed here. The sheet ends exactly at it, 31 + 159 = 190.
    page->setFixedHeight(190);
    auto* top = new qPageRuler(page, 30, false);
    top->setGeometry(45, 0, 400, 31);
    top->Configure(28.3464567, 28.3464567, 5, 0, 0, 2.83464567, "mm");
    top->SetZoom(1);
    top->SetSelectionRect(QRectF(QPointF(40, 10), QPointF(150, 60)));
    auto* left = new qPageRuler(page, 30, true);
    left->setGeometry(0, 0, 45, 190);
    left->Configure(10, 10, 5, 0, 0, 1, "pt");
    left->SetZoom(1);
    auto* sheet = new QLabel(page);
    sheet->setGeometry(45, 31, 400, 159);
    sheet->setStyleSheet("background: white; border: 1px solid #a0a0a0;");
    auto* spinner = new WaitingSpinnerWidget(sheet, true, false);
    spinner->SetRoundness(70);
    spinner->SetMinimumTrailOpacity(15);
    spinner->SetTrailFadePercentage(70);
    spinner->SetNumberOfLines(18);
    spinner->SetLineLength(20);
    spinner->SetLineWidth(5);
    spinner->SetInnerRadius(10);
    spinner->SetRevolutionsPerSecond(1);
    spinner->SetColor(Qt::gray);
    spinner->start();
    auto* bar = new QScrollBar(Qt::Vertical, page);
    bar->setGeometry(450, 0, 16, 190);
    bar->setRange(0, 100);
    // Thirty entries in 190 pixels would leave about 6 pixels each, less than a line of text, so
    // the list has to scroll and shows its themed scroll bar.
    auto* list = new QListWidget(page);
    list->setGeometry(480, 0, 260, 190);
    for (int n = 1; n <= 30; ++n)
        list->addItem(QString("List entry %1").arg(n));
    layout->addWidget(page);
    return window;
}

}  // namespace

class TestWidgetGallery : public QObject {
    Q_OBJECT
private slots:
    void gallery_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void gallery() {
        QFETCH(bool, dark);
        // Both data rows run in one process, so the manager of the row before is dropped before
        // one is initialized for this theme.
        ThemeManager::ResetForTesting();
        auto manager = ThemeManager::Initialize(dark, 0);
        // The application takes ownership of the style. The palette is set after it because a
        // change of style may reset the application's palette.
        QApplication::setStyle(new StyleFusion(-1, 96));
        QApplication::setPalette(dark ? MakeDarkPalette() : MakeLightPalette());
        // The scoped pointer deletes the window even when a failed check returns early. As the
        // later local it also goes before the manager handle.
        QScopedPointer<QWidget> window(BuildGallery(*manager));
        // The hand-placed children of the page reach x = 480 + 260 = 740 without showing up in the
        // size hint, so the width is raised to at least 760. The 0 leaves the hinted height as it
        // is.
        window->resize(window->sizeHint().expandedTo(QSize(760, 0)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        // Every widget gets at least the room it asks for, so nothing is cut off.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Hidden widgets, such as the trees on the tabs at the back, may not have been laid
            // out yet, and a widget with the Ignored policy has given up its claim to its hinted
            // width.
            if (!w->isVisible() || qobject_cast<QScrollBar*>(w) ||
                w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
                continue;
            if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w))
                QVERIFY2(w->width() >= w->minimumSizeHint().width(),
                         qPrintable(w->metaObject()->className()));
        }
        const QImage image = window->grab().toImage();
        QVERIFY(!image.isNull());
        // Without the variable the array is empty and nothing is saved. The folder must already
        // exist, as saving an image doesn't create it; the theme in the file name keeps the second
        // row from overwriting the first.
        const QByteArray dir = qgetenv("PARDEEL_GALLERY_DIR");
        if (!dir.isEmpty())
            QVERIFY(image.save(QString::fromLocal8Bit(dir) +
                               (dark ? "/gallery-dark.png" : "/gallery-light.png")));
    }
};

QTEST_MAIN(TestWidgetGallery)
#include "tst_widgetgallery.moc"
