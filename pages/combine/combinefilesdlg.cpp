/*
 * Collects files and page ranges in a table, then either writes them into a new PDF or leaves the
 * list for the caller to read. Buttons, drops and folder scans all end in AddFileRow, which finds
 * a page count and fills one row; failures gather in unlisted_ until ReportUnlisted shows them
 * together. The table itself is the data store: cell text holds the path and range, and
 * Qt::UserRole holds the sort key. Row order is the order of combining. Code that changes rows
 * must call itemSelectionChanged afterwards, because the buttons' enabled state depends on it.
 */
#include "pages/combine/combinefilesdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/pagerange.h"
#include "app/util/textformatting.h"
#include "app/util/uitext.h"
#include "model/decorationobjects.h"
#include "pages/combine/addopenfilesdialog.h"
#include "model/fileappender.h"
#include "pages/exportbasedialog.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "panels/pagerangewidget.h"
#include "platform/system/openfiles.h"

namespace {

// Column 0 is the path and cannot be hidden; columns 1 to 5 are optional.
constexpr int kColumns = 6;
// Entry i names the setting for table column i + 1, and the menu names in the constructor follow
// the same order. Reordering one without the others would hide the wrong column.
const char* const kColumnKeys[] = {"showPageRange", "showTotalPages", "showSize", "showCreationDate",
                                   "showModificationDate"};

// Used as the filter for folder scans. Files picked or dropped one by one are not held against it.
// Entries are lower case, so a suffix must be lowered before the lookup.
const QStringList& ListedSuffixes() {
    static const QStringList suffixes = {"pdf", "svg", "svgz", "tif", "tiff", "png", "jpeg", "jpg", "bmp", "ppm"};
    return suffixes;
}

// Some file systems record no birth time, and Qt then returns an invalid date; the metadata change
// time fills the column instead.
QDateTime CreationTime(const QFileInfo& info) {
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

// The range text a page range chooser rebuilds for a file of `count` pages.
bool AskRange(QWidget* parent, int count, QString& range) {
    // The dialog lives on the stack and owns its widgets. The caller's range is written only after
    // acceptance, so cancelling leaves it as it was.
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Page Range Options"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* widget = new PageRangeWidget(&dialog, count, 0, 0);
    layout->addWidget(widget);
    // A range covering the whole file, such as 1-12 for 12 pages, leaves the chooser on its
    // initial option. Another text, such as 2-5, is put back as typed text so the user continues
    // from the earlier choice.
    if (range != QStringLiteral("1-") + QString::number(count)) {
        widget->SelectOption(2);
        widget->SetRangeText(range);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Acceptance goes through CheckPageRange first, so a range it rejects keeps the dialog open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (widget->CheckPageRange())
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QList<int> pages;
    widget->GetPages(pages, 3);
    QList<int> numbers;
    for (int p : pages)
        numbers << p;
    // The text is rebuilt from the page numbers, so whichever option was chosen, the row receives
    // a plain page list.
    range = FormatPageList(numbers);
    return true;
}

}  // namespace

// ---- table items -------------------------------------------------------------------------------

void CombineFilesDlg::SortableTableWidgetItem::SetValue(const QVariant& value) {
    // The variant's type picks both the display format and the sort key. The readable text goes to
    // the cell and the raw value to Qt::UserRole, so sizes sort by bytes and dates by time, not by
    // their spelling.
    switch (int(value.type())) {
        // File sizes must arrive as a 64-bit integer to land here; a plain int would be shown as a
        // bare number, like a page count.
        case QMetaType::LongLong:
            setText(HumanReadableSize(value.toLongLong()));
            setData(Qt::UserRole, value);
            break;
        case QMetaType::QDateTime:
            setText(value.toDateTime().toString(Qt::TextDate));
            setData(Qt::UserRole, value);
            break;
        case QMetaType::Int:
            setText(QString::number(value.toInt()));
            setData(Qt::UserRole, value);
            break;
        case QMetaType::QString:
            SetTextValue(value.toString());
            break;
        // Other types show an empty cell. Their value is kept, but operator< does not order them.
        default:
            setText(QString());
            setData(Qt::UserRole, value);
    }
}

// Serves both string columns. For an existing file the key is its name up to the first dot, so
// /docs/Report.v2.pdf sorts as Report. For other text the key is the number at its end, so page
// ranges sort by their last page.
void CombineFilesDlg::SortableTableWidgetItem::SetTextValue(const QString& text) {
    setText(text);
    const QFileInfo info(text);
    if (!text.isEmpty() && info.exists()) {
        setData(Qt::UserRole, info.fileName().section(QLatin1Char('.'), 0, 0));
        return;
    }
    // Walks back over the trailing digits: 1-12 gives 12 and 3,5-7 gives 7. Text without a final
    // digit gives 0, as do digits too large for an int.
    int start = text.size();
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    setData(Qt::UserRole, start < text.size() ? text.mid(start).toInt() : 0);
}

// The table calls this when it sorts a column. It compares the UserRole keys, not the visible
// text.
bool CombineFilesDlg::SortableTableWidgetItem::operator<(const QTableWidgetItem& other) const {
    const QVariant a = data(Qt::UserRole);
    const QVariant b = other.data(Qt::UserRole);
    // Keys of different types have no order; answering false both ways makes the two cells count
    // as equal.
    if (a.type() != b.type())
        return false;
    switch (int(a.type())) {
        case QMetaType::LongLong:
            return a.toLongLong() < b.toLongLong();
        case QMetaType::Int:
            return a.toInt() < b.toInt();
        case QMetaType::QDateTime:
            return a.toDateTime() < b.toDateTime();
        // QString comparison is case-sensitive by character code, so Zeta comes before alpha.
        case QMetaType::QString:
            return a.toString() < b.toString();
        default:
            return false;
    }
}

// ---- construction ------------------------------------------------------------------------------

CombineFilesDlg::CombineFilesDlg(QWidget* parent, bool noDocument, bool insertMode, bool targetListMode)
    : QDialog(parent), noDocument_(noDocument), targetListMode_(targetListMode) {
    setObjectName(QStringLiteral("CombineFilesDlg"));
    setWindowTitle(tr("Create a new document from files"));
    resize(800, 600);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setAcceptDrops(true);
    auto* grid = new QGridLayout(this);

    auto* addRow = new QHBoxLayout();
    auto* addFiles = new QPushButton(QIcon::fromTheme(QStringLiteral("archive-insert")), tr("Add Files"), this);
    addFiles->setObjectName(QStringLiteral("pushButton_add_files"));
    auto* addFolder = new QPushButton(QIcon::fromTheme(QStringLiteral("folder-new")), tr("Add Folder"), this);
    addFolder->setObjectName(QStringLiteral("pushButton_add_folder"));
    pushButton_add_open_files = new QPushButton(tr("Add Open Files"), this);
    pushButton_add_open_files->setObjectName(QStringLiteral("pushButton_add_open_files"));
    addRow->addWidget(addFiles);
    addRow->addWidget(addFolder);
    addRow->addWidget(pushButton_add_open_files);
    addRow->addStretch(1);
    grid->addLayout(addRow, 0, 0);
    auto* label = new QLabel(tr("Add files to which Headers and Footers or Bates Numbers should be placed. Bates "
                                "Numbers will appear in the specified order."),
                             this);
    label->setObjectName(QStringLiteral("label_BatesNumbering"));
    label->setWordWrap(true);
    grid->addWidget(label, 1, 0);

    tableWidget = new QTableWidget(0, kColumns, this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setHorizontalHeaderLabels(
        {tr("File Name"), tr("Page Range"), tr("Total pages"), tr("Size"), tr("Created"), tr("Modified")});
    // Cells are read back as paths and ranges, so typing into them is off. It also leaves the
    // double click free to open the page range chooser.
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setAlternatingRowColors(true);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setIconSize(QSize(24, 24));
    // One width per column; the array needs as many entries as kColumns, since the loop reads that
    // many.
    const int widths[] = {450, 100, 100, 100, 125, 125};
    for (int c = 0; c < kColumns; ++c)
        tableWidget->setColumnWidth(c, widths[c]);
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    // No sort column at first: the rows keep the order the files were chosen in until the user
    // sorts by a column.
    tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tableWidget->setSortingEnabled(true);
    grid->addWidget(tableWidget, 2, 0);

    auto* rowButtons = new QHBoxLayout();
    pushButton_up_ = new QPushButton(QIcon::fromTheme(QStringLiteral("go-up")), tr("Up"), this);
    pushButton_up_->setObjectName(QStringLiteral("pushButton_up"));
    pushButton_down_ = new QPushButton(QIcon::fromTheme(QStringLiteral("go-down")), tr("Down"), this);
    pushButton_down_->setObjectName(QStringLiteral("pushButton_down"));
    pushButton_delete_ = new QPushButton(QIcon(QStringLiteral(":/toolbar/icons/normal/cancel.svg")), tr("Delete"), this);
    pushButton_delete_->setObjectName(QStringLiteral("pushButton_delete"));
    pushButton_pages_ = new QPushButton(tr("Page Range"), this);
    pushButton_pages_->setObjectName(QStringLiteral("pushButton_pages"));
    auto* show = new QToolButton(this);
    show->setObjectName(QStringLiteral("toolButtonShow"));
    show->setText(tr("Show"));
    show->setPopupMode(QToolButton::InstantPopup);
    rowButtons->addWidget(pushButton_up_);
    rowButtons->addWidget(pushButton_down_);
    rowButtons->addWidget(pushButton_delete_);
    rowButtons->addStretch(1);
    rowButtons->addWidget(pushButton_pages_);
    rowButtons->addWidget(show);
    grid->addLayout(rowButtons, 3, 0);
    checkBox_closeFilesAfterNumeration = new QCheckBox(tr("Save and close files after numeration"), this);
    checkBox_closeFilesAfterNumeration->setObjectName(QStringLiteral("checkBox_closeFilesAfterNumeration"));
    grid->addWidget(checkBox_closeFilesAfterNumeration, 4, 0);

    groupBox_2 = new QGroupBox(tr("Output"), this);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* output = new QGridLayout(groupBox_2);
    groupBox_position = new QGroupBox(tr("Position"), groupBox_2);
    groupBox_position->setObjectName(QStringLiteral("groupBox_position"));
    auto* position = new QGridLayout(groupBox_position);
    radioButton_before_current = new QRadioButton(tr("Before current page"), groupBox_position);
    radioButton_after_current = new QRadioButton(tr("After current page"), groupBox_position);
    radioButton_before_first = new QRadioButton(tr("Before first page"), groupBox_position);
    radioButton_after_last = new QRadioButton(tr("After last page"), groupBox_position);
    radioButton_before_current->setObjectName(QStringLiteral("radioButton_before_current"));
    radioButton_after_current->setObjectName(QStringLiteral("radioButton_after_current"));
    radioButton_before_first->setObjectName(QStringLiteral("radioButton_before_first"));
    radioButton_after_last->setObjectName(QStringLiteral("radioButton_after_last"));
    radioButton_after_current->setChecked(true);
    position->addWidget(radioButton_before_current, 0, 0);
    position->addWidget(radioButton_after_current, 0, 1);
    position->addWidget(radioButton_before_first, 1, 0);
    position->addWidget(radioButton_after_last, 1, 1);
    radioButton_after_page = new QRadioButton(tr("After page:"), groupBox_position);
    radioButton_after_page->setObjectName(QStringLiteral("radioButton_after_page"));
    spinBox_after_page = new QSpinBox(groupBox_position);
    spinBox_after_page->setObjectName(QStringLiteral("spinBox_after_page"));
    // Page 1 is the only choice until the caller passes the real count to SetPageCount.
    spinBox_after_page->setRange(1, 1);
    // The width is measured on a sample with five-digit numbers, because the suffix set later by
    // SetPageCount makes the text longer.
    spinBox_after_page->setMinimumWidth(spinBox_after_page->fontMetrics().horizontalAdvance(QStringLiteral("00000 / 00000")) +
                                        40);
    spinBox_after_page->setEnabled(false);
    connect(radioButton_after_page, &QRadioButton::toggled, spinBox_after_page, &QWidget::setEnabled);
    auto* afterPage = new QHBoxLayout();
    afterPage->addWidget(radioButton_after_page);
    afterPage->addWidget(spinBox_after_page);
    afterPage->addStretch(1);
    position->addLayout(afterPage, 1, 2);
    // Starts disabled to match the new-document choice checked below; radioButton_new_file
    // switches it once the signals are connected.
    groupBox_position->setEnabled(false);
    output->addWidget(groupBox_position, 0, 0, 1, 2);
    // Qt makes radio buttons exclusive among siblings with the same parent. This one and the
    // append button belong to groupBox_2, while the position buttons belong to groupBox_position,
    // so the two choices do not clear each other.
    radioButton_new_file_ = new QRadioButton(tr("Create New Document"), groupBox_2);
    radioButton_new_file_->setObjectName(QStringLiteral("radioButton_new_file"));
    radioButton_new_file_->setChecked(true);
    output->addWidget(radioButton_new_file_, 1, 0);
    frame_new_doc = new QFrame(groupBox_2);
    frame_new_doc->setObjectName(QStringLiteral("frame_new_doc"));
    auto* frameLayout = new QHBoxLayout(frame_new_doc);
    lineEdit_fileName = new QLineEdit(frame_new_doc);
    lineEdit_fileName->setObjectName(QStringLiteral("lineEdit_fileName"));
    auto* browse = new QPushButton(tr("Browse"), frame_new_doc);
    browse->setObjectName(QStringLiteral("pushButton_browse"));
    frameLayout->addWidget(lineEdit_fileName);
    frameLayout->addWidget(browse);
    output->addWidget(frame_new_doc, 1, 1);
    radioButton_append = new QRadioButton(tr("Append to Current Document "), groupBox_2);
    radioButton_append->setObjectName(QStringLiteral("radioButton_append"));
    output->addWidget(radioButton_append, 2, 0);
    checkBox_importBookmarks = new QCheckBox(tr("Import Bookmarks"), groupBox_2);
    checkBox_importBookmarks->setObjectName(QStringLiteral("checkBox_importBookmarks"));
    checkBox_docStartBookmark = new QCheckBox(tr("Create a bookmark with the name of imported document"), groupBox_2);
    checkBox_docStartBookmark->setObjectName(QStringLiteral("checkBox_docStartBookmark"));
    output->addWidget(checkBox_importBookmarks, 3, 0, 1, 2);
    output->addWidget(checkBox_docStartBookmark, 4, 0, 1, 2);
    grid->addWidget(groupBox_2, 5, 0);

    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // AcceptRole makes a click raise the box's accepted signal, which is connected to
    // buttonBox_save rather than straight to accept.
    acceptButton_ = buttonBox->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    acceptButton_->setObjectName(QStringLiteral("pushButton_save"));
    acceptButton_->setEnabled(false);
    // Return accepts the list, whichever button has the focus.
    acceptButton_->setDefault(true);
    // Push buttons inside a dialog are auto-default, so a focused one would take Return. The loop
    // has to stay after the creation of the last button, as findChildren sees only those that
    // exist by now, including nested ones such as Browse.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != acceptButton_)
            button->setAutoDefault(false);
    grid->addWidget(buttonBox, 6, 0);

    // Without a document there is nothing to append to, and this case wins over insertMode.
    if (noDocument) {
        radioButton_append->setEnabled(false);
    } else if (insertMode) {
        // Insert mode is the append choice with its alternatives hidden. The hidden buttons must
        // still hold the right state, because buttonBox_save and GetInsertPosition read them.
        radioButton_new_file_->setChecked(false);
        radioButton_append->setChecked(true);
        radioButton_new_file_->hide();
        radioButton_append->hide();
        frame_new_doc->hide();
        // The toggled signals are connected further down, so the checks above did not run the slot
        // and the group has to be enabled by hand.
        groupBox_position->setEnabled(true);
        setWindowTitle(tr("Insert Pages"));
        acceptButton_->setText(tr("OK"));
        groupBox_2->setTitle(QString());
    }
    // Runs after the insert-mode block, so its title and button text win when both flags are set.
    if (targetListMode) {
        acceptButton_->setText(tr("Continue"));
        setWindowTitle(tr("Add Headers and Footers to Multiple Files"));
        groupBox_2->hide();
    } else {
        pushButton_add_open_files->hide();
        label->hide();
    }
    checkBox_closeFilesAfterNumeration->setVisible(targetListMode);

    GlobalSettings* s = GlobalSettings::Instance();
    importFolder_ = s->Value(QStringLiteral("ImportFilePath")).toString();
    outputFolder_ = s->Value(QStringLiteral("ExportPagesPath")).toString();
    // outputFolder_ is joined directly with a file name below, so it carries its own trailing
    // separator; pushButton_browse keeps the same form.
    if (outputFolder_.isEmpty())
        outputFolder_ = DocumentsFolder() + QDir::separator();
    const QString base = outputFolder_ + tr("untitled");
    lineEdit_fileName->setText(MakeUniqueFilePath(base, QStringLiteral(".pdf")) + QStringLiteral(".pdf"));
    // The list is empty, so no row action applies yet. From here on itemSelectionChanged decides
    // these states.
    for (QPushButton* b : {pushButton_delete_, pushButton_up_, pushButton_down_, pushButton_pages_})
        b->setEnabled(false);

    columnMenu_ = new QMenu(show);
    const QString columnNames[] = {tr("Page Range"), tr("Total Pages"), tr("Size"), tr("Created"), tr("Modified")};
    for (int i = 0; i < 5; ++i) {
        QAction* action = columnMenu_->addAction(columnNames[i]);
        action->setCheckable(true);
        // A column with no stored setting is shown.
        action->setChecked(s->Value(QStringLiteral("CombineFilesDlg/") + QLatin1String(kColumnKeys[i]), true).toBool());
        // The triggered signal comes from the user, not from setChecked, so restoring the stored
        // state does not run the slot; the explicit call after the loop applies it once.
        connect(action, &QAction::triggered, this, &CombineFilesDlg::ApplyColumnVisibility);
        columnActions_ << action;
    }
    show->setMenu(columnMenu_);
    ApplyColumnVisibility();

    connect(tableWidget, &QTableWidget::cellDoubleClicked, this, &CombineFilesDlg::cellDoubleClicked);
    connect(tableWidget, &QTableWidget::itemSelectionChanged, this, &CombineFilesDlg::itemSelectionChanged);
    // Switching between the two buttons toggles both, so the slot runs twice per change. That is
    // harmless because it reads the buttons' state and ignores its argument.
    connect(radioButton_new_file_, &QRadioButton::toggled, this, &CombineFilesDlg::radioButton_new_file);
    connect(radioButton_append, &QRadioButton::toggled, this, &CombineFilesDlg::radioButton_new_file);
    connect(pushButton_up_, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_up);
    connect(pushButton_down_, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_down);
    connect(pushButton_delete_, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_delete);
    connect(pushButton_pages_, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_pages);
    connect(browse, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_browse);
    connect(addFiles, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_add_files);
    connect(addFolder, &QPushButton::clicked, this, &CombineFilesDlg::pushButton_add_folder);
    connect(pushButton_add_open_files, &QPushButton::clicked, this, &CombineFilesDlg::on_pushButton_add_open_files_clicked);
    // Saving may fail or be refused, so buttonBox_save decides whether the dialog closes.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CombineFilesDlg::buttonBox_save);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Column choices are stored however the dialog ends, cancelling included. The actions still exist
// here, since Qt deletes child objects after this body has run.
CombineFilesDlg::~CombineFilesDlg() {
    GlobalSettings* s = GlobalSettings::Instance();
    for (int i = 0; i < columnActions_.size(); ++i)
        s->SetValue(QStringLiteral("CombineFilesDlg/") + QLatin1String(kColumnKeys[i]), columnActions_[i]->isChecked());
}

// Action i controls column i + 1, which leaves the file name column visible.
void CombineFilesDlg::ApplyColumnVisibility() {
    for (int i = 0; i < columnActions_.size(); ++i)
        tableWidget->setColumnHidden(i + 1, !columnActions_[i]->isChecked());
}

// ---- the list ----------------------------------------------------------------------------------

void CombineFilesDlg::SetOpenFiles(const QStringList& paths, const QList<int>& pageCounts) {
    // The two lists run in parallel: pageCounts[i] belongs to paths[i]. A missing entry or a -1
    // means the count is unknown, and AddOpenFiles then has it read from the file.
    openPaths_ = paths;
    openPageCounts_ = pageCounts;
}

void CombineFilesDlg::SetAddOpenFilesEnabled(bool enabled) {
    pushButton_add_open_files->setEnabled(enabled);
}

int CombineFilesDlg::GetFileCount() const {
    return tableWidget->rowCount();
}

// Returns the visible texts, not the UserRole sort keys: the full path, and the range through
// rangeText. A missing cell gives an empty string. Row numbers follow the current order on screen,
// so a sort changes which file a number means.
QString CombineFilesDlg::GetFileAt(int row, QString& rangeText) const {
    QTableWidgetItem* name = tableWidget->item(row, 0);
    QTableWidgetItem* range = tableWidget->item(row, 1);
    rangeText = range ? range->text() : QString();
    return name ? name->text() : QString();
}

// Position codes are 0 before the current page, 1 after it, 2 before the first page, 3 after the
// last, and 4 after the page given by GetAfterPage. The last page is the fallback when no other
// button is checked. A code is returned for a new document too, so callers should look at
// newDocument first.
int CombineFilesDlg::GetInsertPosition(bool& newDocument, bool& importBookmarks) const {
    newDocument = radioButton_new_file_->isChecked();
    importBookmarks = checkBox_importBookmarks->isChecked();
    return radioButton_before_current->isChecked() ? 0
           : radioButton_after_current->isChecked() ? 1
           : radioButton_before_first->isChecked()  ? 2
           : radioButton_after_page->isChecked()    ? 4
                                                    : 3;
}

// A count of 12 allows 1 to 12 and shows the suffix / 12. Zero or less is raised to 1, so the
// limits never cross and the suffix agrees with them.
void CombineFilesDlg::SetPageCount(int count) {
    spinBox_after_page->setRange(1, std::max(1, count));
    spinBox_after_page->setSuffix(QStringLiteral(" / ") + QString::number(std::max(1, count)));
}

// Meaningful together with position code 4; otherwise it is just the value left in the disabled
// field.
int CombineFilesDlg::GetAfterPage() const {
    return spinBox_after_page->value();
}

bool CombineFilesDlg::IsBookmarkPerDocument() const {
    return checkBox_docStartBookmark->isChecked();
}

QString CombineFilesDlg::GetOutputPath() const {
    return lineEdit_fileName->text();
}

bool CombineFilesDlg::IsCloseFilesAfterNumeration() const {
    return checkBox_closeFilesAfterNumeration->isChecked();
}

// With pageCountKnown set, a PDF or TIFF is not opened just to count its pages. The file's folder
// becomes the starting point of the next file dialog.
void CombineFilesDlg::AddFile(const QString& path, bool pageCountKnown, int pageCount) {
    const QString native = QDir::toNativeSeparators(path);
    importFolder_ = QFileInfo(native).absolutePath();
    if (!AddFileRow(native, QFileInfo(native).suffix().toLower(), pageCountKnown, pageCount))
        unlisted_ << native;
    // Adding a row does not change the selection, so no signal arrives; without this call the
    // accept button would stay disabled after the first file.
    itemSelectionChanged();
    ReportUnlisted();
}

// Expects a path with native separators and a lower-case suffix. False means no row was added and
// the caller should put the path in unlisted_. The caller also refreshes the buttons, so many
// files can be added with one refresh.
bool CombineFilesDlg::AddFileRow(const QString& path, const QString& suffix, bool pageCountKnown, int pageCount) {
    // In target list mode a file may appear once. True is returned although no row is added,
    // because FindDuplicates has already told the user and false would report the file again as
    // unreadable. In the other modes the same file may be listed repeatedly.
    if (targetListMode_ && !FindDuplicates({path}).isEmpty())
        return true;  // already said
    int count = pageCount;
    if (suffix == QLatin1String("pdf")) {
        if (!pageCountKnown)
            count = GetFilePageCount(path);
    } else if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        if (!pageCountKnown)
            count = FileAppender::CountTiffPages(path);
    } else {
        // Listed as a one-page image (it adds nothing when it is none), unless it is declared
        // larger than the appender takes.
        const QSize size = QImageReader(path).size();
        // The product is taken in 64 bits: 50000 by 50000 pixels is 2.5 billion, more than an int
        // holds. Any count passed in for an image is replaced here.
        count = size.isValid() && qint64(size.width()) * size.height() > FileAppender::kMaxImagePixels ? 0 : 1;
    }
    if (count <= 0)
        return false;
    // The text has the same form AskRange compares with, so an untouched 1-12 is recognised as the
    // whole file.
    const QString range = count == 1 ? QStringLiteral("1") : QStringLiteral("1-") + QString::number(count);
    const QFileInfo info(path);
    // With sorting on, filling the sorted column could move the new row at once, and the remaining
    // cells would land in another file's row. Turning it back on at the end places the finished
    // row.
    tableWidget->setSortingEnabled(false);
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    // Each cell is a SortableTableWidgetItem, which pushButton_pages depends on for its cast. The
    // table takes ownership in setItem.
    auto make = [&](int column, const QVariant& value) {
        auto* item = new SortableTableWidgetItem();
        item->SetValue(value);
        tableWidget->setItem(row, column, item);
        return item;
    };
    SortableTableWidgetItem* name = make(0, path);
    name->setIcon(QIcon(suffix == QLatin1String("pdf") ? QStringLiteral(":/icons/app-icon/pardeel-128.png")
                                                       : QStringLiteral(":/icons/png/image-icon.png")));
    make(1, range);
    make(2, count);
    // The explicit 64-bit type sends the value to the size format in SetValue.
    make(3, QVariant(qint64(info.size())));
    make(4, CreationTime(info));
    make(5, info.lastModified());
    tableWidget->setSortingEnabled(true);
    return true;
}

// Besides returning the paths already listed, this tells the user about them, so call it once per
// user action. The match is on the exact text of column 0, where paths are stored with native
// separators.
QSet<QString> CombineFilesDlg::FindDuplicates(const QStringList& paths) {
    QSet<QString> listed;
    for (int row = 0; row < tableWidget->rowCount(); ++row)
        if (QTableWidgetItem* item = tableWidget->item(row, 0))
            listed.insert(item->text());
    QSet<QString> found;
    for (const QString& path : paths)
        if (listed.contains(path))
            found.insert(path);
    if (found.isEmpty())
        return found;
    // A single path gets a sentence of its own; for several, the message lists those found. They
    // come from a hash set, so their order in the message is not fixed.
    if (paths.size() == 1) {
        PageDialogMessages::Show(this, tr("File ") + paths.first() + tr(" is already added"));
    } else {
        QString text = tr("Files") + QStringLiteral(":\n");
        for (const QString& path : found)
            text += path + QLatin1Char('\n');
        PageDialogMessages::Show(this, text + tr("are already added"));
    }
    return found;
}

// Shows one message for a whole add operation instead of one per file, and nothing when each file
// was listed.
void CombineFilesDlg::ReportUnlisted() {
    if (unlisted_.isEmpty())
        return;
    const QString text = tr("These files were not added: they cannot be read, hold no pages or need a password.") +
                         QLatin1Char('\n') + unlisted_.join(QLatin1Char('\n'));
    // Emptied after its text is built, so the next operation does not repeat these names.
    unlisted_.clear();
    PageDialogMessages::Show(this, text);
}

// Descends into subfolders before taking the folder's own files, both in name order. Failures only
// gather in unlisted_; the outer caller refreshes the buttons and reports once the whole tree is
// done.
void CombineFilesDlg::AddFolder(const QString& folder) {
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    QStringList paths;
    // Built with the same separators as the rows, so the duplicate lookup compares like with like.
    for (const QFileInfo& entry : entries)
        paths << QDir::toNativeSeparators(entry.absoluteFilePath());
    const QSet<QString> duplicates = targetListMode_ ? FindDuplicates(paths) : QSet<QString>();
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Linked folders are not entered; a link back to a parent would otherwise make the
            // recursion run in circles.
            if (!entry.isSymLink())
                AddFolder(entry.absoluteFilePath());
            continue;
        }
        const QString suffix = entry.suffix().toLower();
        const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
        // Files of other types are passed over silently, since a folder may hold anything. Only
        // files with a listed suffix can end up in unlisted_.
        if (!ListedSuffixes().contains(suffix) || duplicates.contains(path))
            continue;
        // The count is not known here, so AddFileRow reads it; -1 is just a filler.
        if (!AddFileRow(path, suffix, false, -1))
            unlisted_ << path;
    }
}

// Takes a mix of files and folders. A file named directly is tried whatever its suffix, whereas
// the contents of a folder are filtered. Paths that are neither are ignored.
void CombineFilesDlg::AddPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            AddFolder(path);
        else if (info.isFile() && !AddFileRow(QDir::toNativeSeparators(path), info.suffix().toLower(), false, -1))
            unlisted_ << QDir::toNativeSeparators(path);
    }
    itemSelectionChanged();
    ReportUnlisted();
}

void CombineFilesDlg::pushButton_add_files() {
    // The remembered folder may be empty or gone since the last run; the dialog then starts in the
    // documents folder.
    if (!QFileInfo(importFolder_).isDir())
        importFolder_ = DocumentsFolder() + QDir::separator();
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, UiText::Open(), importFolder_ + QDir::separator(),
        tr("All Supported Files (*.pdf *.svg *.svgz *.tif *.tiff *.png *.jpg *.jpeg *.bmp *.ppm);; All Files (*)"));
    // Checking the whole choice at once gives one message for all duplicates, and skipping them
    // below keeps AddFileRow from announcing each again.
    const QSet<QString> duplicates = targetListMode_ ? FindDuplicates(chosen) : QSet<QString>();
    bool first = true;
    for (const QString& path : chosen) {
        if (duplicates.contains(path))
            continue;
        const QString native = QDir::toNativeSeparators(path);
        // The first file that is not skipped sets the folder for next time, even if it then cannot
        // be listed.
        if (first)
            importFolder_ = QFileInfo(native).absolutePath();
        first = false;
        if (!AddFileRow(native, QFileInfo(native).suffix().toLower(), false, -1))
            unlisted_ << native;
    }
    itemSelectionChanged();
    ReportUnlisted();
}

void CombineFilesDlg::pushButton_add_folder() {
    if (!QFileInfo(importFolder_).isDir())
        importFolder_ = DocumentsFolder() + QDir::separator();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select directory"), importFolder_,
                                                             QFileDialog::ShowDirsOnly);
    // An empty string means the user cancelled; the list and the remembered folder then stay as
    // they are.
    if (!folder.isEmpty()) {
        importFolder_ = QDir::toNativeSeparators(folder + QLatin1Char('/'));
        AddFolder(importFolder_);
    }
    itemSelectionChanged();
    ReportUnlisted();
}

namespace {

// One chooser shared by all dialogs of the process. As a static inside a function it is built on
// first use, so setting it early does not depend on the order in which globals are initialised.
CombineFilesDlg::OpenFilesChooser& Chooser() {
    static CombineFilesDlg::OpenFilesChooser chooser;
    return chooser;
}

}  // namespace

// Replaces the built-in choice of open documents for every later click, in dialogs that already
// exist too. An empty chooser brings AddOpenFilesDialog back.
void CombineFilesDlg::SetOpenFilesChooser(OpenFilesChooser chooser) {
    Chooser() = std::move(chooser);
}

void CombineFilesDlg::on_pushButton_add_open_files_clicked() {
    QStringList listed;
    for (int row = 0; row < tableWidget->rowCount(); ++row)
        if (QTableWidgetItem* item = tableWidget->item(row, 0))
            listed << item->text();
    QStringList chosen;
    // A chooser receives the open paths and the listed ones, fills chosen and returns false to
    // cancel. Both branches end in AddOpenFiles, so duplicates are handled alike.
    if (Chooser()) {
        if (!Chooser()(this, openPaths_, listed, chosen))
            return;
    } else {
        AddOpenFilesDialog dialog(this, openPaths_, listed);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.GetSelectedFiles();
    }
    AddOpenFiles(chosen);
}

void CombineFilesDlg::AddOpenFiles(const QStringList& chosen) {
    // Documents listed before the choice are refused here; a document chosen twice meets the
    // duplicate check of the list.
    QSet<QString> listed;
    // Taken once before the loop, so it does not include files this call adds.
    for (int row = 0; row < tableWidget->rowCount(); ++row)
        if (QTableWidgetItem* item = tableWidget->item(row, 0))
            listed.insert(item->text());
    for (const QString& path : chosen) {
        if (listed.contains(path)) {
            PageDialogMessages::Show(this, tr("File") + QStringLiteral(" '") + path + QStringLiteral("' ") +
                                               tr("has already been added to the list. Please choose a different file."));
            continue;
        }
        // Looks up the count by position. With openPaths_ holding a.pdf and b.pdf but only the
        // count 12, a.pdf is added with 12 pages, while b.pdf gets -1 and is counted from disk.
        const int index = openPaths_.indexOf(path);
        const int count = index >= 0 ? openPageCounts_.value(index, -1) : -1;
        AddFile(path, count != -1, count);
    }
}

void CombineFilesDlg::pushButton_browse() {
    QString chosen = QFileDialog::getSaveFileName(this, tr("Save As PDF"), lineEdit_fileName->text(),
                                                  tr("PDF Files (*.pdf)"));
    // Covers the empty string of a cancelled dialog as well as names of three characters or fewer.
    if (chosen.size() <= 3)
        return;
    chosen = QDir::toNativeSeparators(chosen);
    // The test ignores case: Plan.PDF stays as it is, while plan becomes plan.pdf.
    if (!chosen.toLower().endsWith(QLatin1String(".pdf")))
        chosen += QStringLiteral(".pdf");
    lineEdit_fileName->setText(chosen);
    outputFolder_ = QFileInfo(chosen).absolutePath() + QDir::separator();
}

void CombineFilesDlg::pushButton_delete() {
    // Ends as the topmost removed row, because the loop runs upwards through the table; -1 means
    // nothing was selected.
    int lowest = -1;
    // Going from the bottom up keeps the numbers of the rows still to be visited unchanged by each
    // removal.
    for (int row = tableWidget->rowCount() - 1; row >= 0; --row) {
        QTableWidgetItem* item = tableWidget->item(row, 0);
        if (item && item->isSelected()) {
            tableWidget->removeRow(row);
            lowest = row;
        }
    }
    if (lowest >= 0 && tableWidget->rowCount() > 0) {
        tableWidget->clearSelection();
        // Selects the row that moved into the gap, or the last one. Of five rows, removing 1 and 3
        // selects row 1; removing 3 and 4 leaves three rows, so min(3, 2) selects row 2.
        tableWidget->selectRow(std::min(lowest, tableWidget->rowCount() - 1));
    }
    itemSelectionChanged();
}

void CombineFilesDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete) {
        pushButton_delete();
        return;
    }
    // QDialog closes on Escape. With files listed the key is swallowed, so a stray press does not
    // throw the list away; Cancel still closes the dialog.
    if (e->key() == Qt::Key_Escape && tableWidget->rowCount() > 0)
        return;
    QDialog::keyPressEvent(e);
}

// Exchanges two rows cell by cell. Selection belongs to the position and not to the item, so the
// callers move it themselves.
void CombineFilesDlg::SwapRows(int a, int b) {
    // A manual move ends any column sort. If the sort column stayed set, turning sorting back on
    // below would put the rows back in sorted order and undo the move.
    tableWidget->sortItems(-1, Qt::AscendingOrder);
    tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    const bool sorting = tableWidget->isSortingEnabled();
    tableWidget->setSortingEnabled(false);
    for (int c = 0; c < kColumns; ++c) {
        // takeItem hands ownership over and empties the cell. An item must leave its old cell
        // before setItem can place it elsewhere, so both are taken before either is set.
        QTableWidgetItem* first = tableWidget->takeItem(a, c);
        QTableWidgetItem* second = tableWidget->takeItem(b, c);
        tableWidget->setItem(a, c, second);
        tableWidget->setItem(b, c, first);
    }
    tableWidget->setSortingEnabled(sorting);
}

void CombineFilesDlg::pushButton_up() {
    // The button is disabled while the first row is selected. Checking it here keeps a block that
    // already touches the top from being broken up.
    if (!pushButton_up_->isEnabled() || tableWidget->rowCount() < 2)
        return;
    // Each setSelected below can raise the selection signal. While busy_ is set the slot returns
    // at once, so it does not judge a half-moved selection; one call at the end catches up.
    busy_ = true;
    // Runs top to bottom so a selected block moves as one. With A B C D and B, C selected, the
    // steps give B A C D and then B C A D. In the other direction C would pass B, be met again and
    // move twice.
    for (int row = 1; row < tableWidget->rowCount(); ++row) {
        QTableWidgetItem* item = tableWidget->item(row, 0);
        if (!item || !item->isSelected())
            continue;
        SwapRows(row, row - 1);
        for (int c = 0; c < kColumns; ++c) {
            tableWidget->item(row - 1, c)->setSelected(true);
            tableWidget->item(row, c)->setSelected(false);
        }
    }
    busy_ = false;
    itemSelectionChanged();
}

void CombineFilesDlg::pushButton_down() {
    if (!pushButton_down_->isEnabled() || tableWidget->rowCount() < 2)
        return;
    busy_ = true;
    // The mirror of pushButton_up, starting at the second row from the bottom. With A B C D and B,
    // C selected, the steps give A B D C and then A D B C.
    for (int row = tableWidget->rowCount() - 2; row >= 0; --row) {
        QTableWidgetItem* item = tableWidget->item(row, 0);
        if (!item || !item->isSelected())
            continue;
        SwapRows(row, row + 1);
        for (int c = 0; c < kColumns; ++c) {
            tableWidget->item(row + 1, c)->setSelected(true);
            tableWidget->item(row, c)->setSelected(false);
        }
    }
    busy_ = false;
    itemSelectionChanged();
}

void CombineFilesDlg::cellDoubleClicked(int, int) {
    // The button's state stands for whether a row is selected, so a double click follows the same
    // rule as the button.
    if (pushButton_pages_->isEnabled())
        pushButton_pages();
}

void CombineFilesDlg::pushButton_pages() {
    // Works on the current row only, even when several are selected; -1 means there is none.
    const int row = tableWidget->currentRow();
    if (row < 0)
        return;
    // The cast holds because AddFileRow fills the cells with this type. The page count is read
    // from the sort key, which is a real int, instead of being parsed from the text.
    auto* rangeItem = static_cast<SortableTableWidgetItem*>(tableWidget->item(row, 1));
    const int count = tableWidget->item(row, 2)->data(Qt::UserRole).toInt();
    QString range = rangeItem->text();
    if (!AskRange(this, count, range))
        return;
    // When the table is sorted by range, a new key would move the row straight away. Dropping the
    // sort first keeps the file in its place; an unchanged range leaves the sort alone.
    if (tableWidget->horizontalHeader()->sortIndicatorSection() == 1 && range != rangeItem->text()) {
        tableWidget->sortItems(-1, Qt::AscendingOrder);
        tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // Going through SetValue renews the sort key along with the text: 2-5 gets the key 5.
    rangeItem->SetValue(range);
}

// Sets the accept button from the row count and the row buttons from the selection. It serves as
// the selection slot and is also called directly after rows are added, removed or moved.
void CombineFilesDlg::itemSelectionChanged() {
    if (busy_)
        return;
    const int rows = tableWidget->rowCount();
    acceptButton_->setEnabled(rows > 0);
    bool any = false;
    bool firstSelected = false;
    bool lastSelected = false;
    for (int row = 0; row < rows; ++row) {
        QTableWidgetItem* item = tableWidget->item(row, 0);
        if (!item || !item->isSelected())
            continue;
        any = true;
        firstSelected |= row == 0;
        lastSelected |= row == rows - 1;
    }
    pushButton_pages_->setEnabled(any);
    pushButton_delete_->setEnabled(any);
    // A selection touching the first row cannot go up, and one touching the last cannot go down.
    // With three rows and only row 0 selected, Down is enabled and Up is not; with rows 0 and 2
    // selected, neither is.
    pushButton_up_->setEnabled(any && !firstSelected);
    pushButton_down_->setEnabled(any && !lastSelected);
}

// Enables the position group or the output name, whichever belongs to the checked choice. Safe to
// run repeatedly, as it depends on the button state alone.
void CombineFilesDlg::radioButton_new_file(bool) {
    groupBox_position->setEnabled(radioButton_append->isChecked());
    frame_new_doc->setEnabled(!radioButton_append->isChecked());
}

void CombineFilesDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        return;
    static const QStringList accepted = {"pdf", "png", "jpg", "tif", "bmp"};
    // One suitable local entry or folder is enough to accept the whole drag; the individual files
    // are sorted out after the drop.
    for (const QUrl& url : event->mimeData()->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (url.isLocalFile() && (info.isDir() || accepted.contains(info.suffix().toLower()))) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CombineFilesDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    // Web addresses and paths that do not exist are left out without a message. If nothing
    // remains, the drop is not accepted.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    AddPaths(paths);
}

// ---- accepting ---------------------------------------------------------------------------------

void CombineFilesDlg::buttonBox_save() {
    // Both folders are stored before any check, so they are remembered even when the save is then
    // refused.
    GlobalSettings* s = GlobalSettings::Instance();
    s->SetValue(QStringLiteral("ExportPagesPath"), outputFolder_);
    s->SetValue(QStringLiteral("ImportFilePath"), importFolder_);
    // When appending or collecting targets, nothing is written here: the inputs are checked and
    // the caller reads the list after acceptance. A new document is written by CombineToNewFile
    // while the dialog is still open, so the user can correct the list after a failure.
    if (targetListMode_ || radioButton_append->isChecked()) {
        if (CheckInputs())
            accept();
        return;
    }
    if (CombineToNewFile())
        accept();
}

// Returns true only after Save has succeeded; each failure shows its own message and returns
// false. The cheap checks on name and inputs come before the appender starts.
bool CombineFilesDlg::CombineToNewFile() {
    const QString path = lineEdit_fileName->text();
    // An existing file is not overwritten. A reason from OpenFiles, when there is one, replaces
    // the general message.
    if (QFileInfo::exists(path)) {
        const QString refusal = OpenFiles::RefusalText(path);
        PageDialogMessages::Show(this, refusal.isEmpty() ? tr("The file already exists.\n") + path : refusal);
        return false;
    }
    if (path.size() <= 2) {
        PageDialogMessages::Show(this, tr("The file name is too short.\n") + path);
        return false;
    }
    // Checking the files up front reports all problem files together, where the append loop below
    // stops at the first.
    if (!CheckInputs())
        return false;
    FileAppender appender;
    if (!appender.Begin(path)) {
        // The appender's own reason is preferred, with the general text for a path that cannot be
        // saved as the fallback.
        PageDialogMessages::Show(this, tr("Save failed") + QLatin1Char('\n') +
                                           (appender.GuardFailure().isEmpty() ? ExportBaseDialog::CantSaveText(path)
                                                                              : appender.GuardFailure()));
        return false;
    }
    // Appends in table order, which is therefore the page order of the result.
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        QString range;
        const QString file = GetFileAt(row, range);
        // The number of pages the range text names, so 2-5 passes a count of 4.
        const int count = ParsePageRange(range).size();
        // Zero or fewer appended pages counts as a failure. One failing file ends the whole run
        // before Save is reached, so no partial combination is saved.
        if (appender.AppendFile(file, range, count, checkBox_importBookmarks->isChecked(),
                                checkBox_docStartBookmark->isChecked()) <= 0) {
            PageDialogMessages::Show(this, tr("The files were not combined; nothing was written.") +
                                               QLatin1Char('\n') + appender.LastError());
            return false;
        }
    }
    if (!appender.Save()) {
        const QString reason = appender.LastError();
        PageDialogMessages::Show(this, tr("Save failed") + QLatin1Char('\n') +
                                           (reason.isEmpty() ? ExportBaseDialog::CantSaveText(path) : reason));
        return false;
    }
    return true;
}

// Goes through all rows before reporting, so the user sees the full set of problems in one
// message. An empty list passes the check.
bool CombineFilesDlg::CheckInputs() {
    QStringList problems;
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        QString range;
        const QString file = GetFileAt(row, range);
        const QString problem = FileAppender::InputProblem(file, range);
        if (!problem.isEmpty())
            problems << problem;
    }
    if (problems.isEmpty())
        return true;
    // Selects the wording alone: in one case an open document stays unchanged, in the other no new
    // file has been written.
    const bool intoDocument = targetListMode_ || radioButton_append->isChecked();
    PageDialogMessages::Show(this, (intoDocument ? tr("No pages were added; the document is unchanged.")
                                                 : tr("The files were not combined; nothing was written.")) +
                                       QLatin1Char('\n') + problems.join(QLatin1Char('\n')));
    return false;
}
