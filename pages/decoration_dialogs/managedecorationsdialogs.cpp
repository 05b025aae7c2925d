/*
 * Asks for the pages to strip of headers and footers, watermarks or backgrounds, and shows a
 * document's header, footer and Bates entries in a table with a small page preview for each. The
 * management dialog performs no edits itself: buttons emit performOperationSignal with a code (0
 * add, 1 edit, 2 remove, 3 remove all) and, for edit and remove, the selected entry. SetEntries
 * fills the table from the shared entry map, and GetEntryAt walks that map under the same filter
 * to turn a row back into its entry. SetEntries inserts from row 0 without clearing, so ClearTable
 * has to run first, as SetFilter and Refresh do. Zooming changes the preview sizes and rebuilds
 * all rows through Refresh.
 */
#include "pages/decoration_dialogs/managedecorationsdialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "model/headerfootermacros.h"
#include "panels/pagerangewidget.h"

namespace {
// Returns a reference to one function-local static, so SetConfirm can swap the question for every
// management dialog in the process by assigning to it.
std::function<bool(QWidget*, const QString&, const QString&)>& ConfirmRemoval() {
    static std::function<bool(QWidget*, const QString&, const QString&)> confirm =
        [](QWidget* parent, const QString& title, const QString& text) {
            // Anything but Cancel counts as consent. Escape or closing the box also yields Cancel,
            // because the box has that button.
            return QMessageBox::warning(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel) !=
                   QMessageBox::Cancel;
        };
    return confirm;
}
}  // namespace

// The kind only selects the wording: 2 is watermarks, 3 is backgrounds, and any other value falls
// through to headers and footers.
DeleteHeaderAndFooterDialog::DeleteHeaderAndFooterDialog(int kind, int currentPage, int pageCount, QWidget* parent)
    : QDialog(parent), pageCount_(pageCount) {
    setObjectName(QStringLiteral("DeleteHeaderAndFooterDialog"));
    setWindowTitle(kind == 2   ? tr("Delete Watermarks")
                   : kind == 3 ? tr("Delete Backgrounds")
                               : tr("Delete Headers and Footers"));
    resize(643, 255);
    auto* grid = new QGridLayout(this);
    range_ = new PageRangeWidget(this, pageCount, currentPage, 0);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    question_ = kind == 2   ? tr("Do you want to delete all watermarks on the selected pages from the document?")
                : kind == 3 ? tr("Do you want to delete all backgrounds on the selected pages from the document?")
                            : tr("Do you want to delete all headers, footers and Bates numbers on the selected "
                                 "pages from the document?");
    label->setText(question_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(range_, 0, 0);
    grid->addWidget(label, 1, 0);
    grid->addWidget(buttons, 2, 0);
}

QString DeleteHeaderAndFooterDialog::Question() const {
    return question_;
}

// Both buttons end up here through accept and reject. Returning before QDialog::done keeps the
// dialog open, so a page range that fails its check can be corrected, while cancelling skips the
// check.
void DeleteHeaderAndFooterDialog::done(int result) {
    if (result == QDialog::Accepted && !range_->CheckPageRange())
        return;
    QDialog::done(result);
}

// Sorts the chosen pages ascending and appends them to out. Entries already in out stay in front
// and are not sorted with the rest, so pass an empty list to get only this selection. The return
// value is the text supplied by the range widget.
QString DeleteHeaderAndFooterDialog::GetPages(QList<int>& out) {
    pages_.clear();
    const QString text = range_->GetPages(pages_, 3);
    std::sort(pages_.begin(), pages_.end());
    out << pages_;
    return text;
}

// The replacement stays in force for later dialogs too. It must hold a callable, since Remove and
// RemoveAll invoke it without testing for an empty function.
void ManageHeaderAndFooterDialog::SetConfirm(std::function<bool(QWidget*, const QString&, const QString&)> confirm) {
    ConfirmRemoval() = std::move(confirm);
}

ManageHeaderAndFooterDialog::ManageHeaderAndFooterDialog(QWidget* parent, int pageCount)
    : QDialog(parent), pageCount_(pageCount) {
    setObjectName(QStringLiteral("ManageHeaderAndFooterDialog"));
    setWindowTitle(tr("Manage Header and Footer"));
    resize(1000, 700);
    auto* grid = new QGridLayout(this);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    add_ = button("pushButtonAdd", tr("Add"));
    edit_ = button("pushButtonEdit", tr("Edit"));
    remove_ = button("pushButtonRemove", tr("Remove"));
    removeAll_ = button("pushButtonRemoveAll", tr("Remove All"));
    zoomIn_ = button("pushButtonZoomIn", tr("Zoom In"));
    zoomOut_ = button("pushButtonZoomOut", tr("Zoom Out"));
    QPushButton* zoomOriginal = button("pushButtonZoomOriginal", tr("Zoom Original"));
    QPushButton* close = button("pushButtonClose", tr("Close"));
    // Edit and Remove wait for a row to be selected, and Remove All waits for SetEntries to
    // receive a map with entries.
    edit_->setEnabled(false);
    remove_->setEnabled(false);
    removeAll_->setEnabled(false);
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("tableWidget"));
    table_->setColumnCount(2);
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    auto* show = new QToolButton(this);
    show->setObjectName(QStringLiteral("toolButtonShow"));
    show->setText(tr("Show"));
    show->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(show);
    auto* group = new QActionGroup(menu);
    QAction* all = menu->addAction(tr("All"));
    menu->addSeparator();
    QAction* headers = menu->addAction(tr("Header and Footer"));
    QAction* bates = menu->addAction(tr("Bates Numbering"));
    // An action group is exclusive by default, so checking one filter unchecks the others.
    for (QAction* a : {all, headers, bates}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    all->setChecked(true);
    show->setMenu(menu);
    // The filter numbers are compared in SetEntries and GetEntryAt: 0 shows every entry, 1 only
    // kind 1, 2 only kind 6. Using triggered means that the setChecked call above does not start a
    // refill.
    connect(all, &QAction::triggered, this, [this] { SetFilter(0); });
    connect(headers, &QAction::triggered, this, [this] { SetFilter(1); });
    connect(bates, &QAction::triggered, this, [this] { SetFilter(2); });

    grid->addWidget(add_, 0, 0);
    grid->addWidget(edit_, 0, 1);
    grid->addWidget(remove_, 0, 2);
    grid->addWidget(removeAll_, 0, 3);
    grid->addWidget(zoomIn_, 0, 4);
    grid->addWidget(zoomOut_, 0, 5);
    grid->addWidget(zoomOriginal, 0, 6);
    grid->addWidget(table_, 1, 0, 1, 7);
    grid->addWidget(show, 2, 0, 1, 2);
    grid->addWidget(close, 2, 6);

    auto* zoomInKey = new QShortcut(QKeySequence::ZoomIn, this);
    auto* zoomOutKey = new QShortcut(QKeySequence::ZoomOut, this);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, this);
    connect(zoomInKey, &QShortcut::activated, this, &ManageHeaderAndFooterDialog::ZoomIn);
    connect(zoomOutKey, &QShortcut::activated, this, &ManageHeaderAndFooterDialog::ZoomOut);
    // The shortcut works wherever the focus is in the dialog, so it checks for a selection first.
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (remove_->isEnabled() && !table_->selectedItems().isEmpty())
            Remove();
    });
    connect(zoomIn_, &QPushButton::clicked, this, &ManageHeaderAndFooterDialog::ZoomIn);
    connect(zoomOut_, &QPushButton::clicked, this, &ManageHeaderAndFooterDialog::ZoomOut);
    connect(zoomOriginal, &QPushButton::clicked, this, &ManageHeaderAndFooterDialog::ZoomOriginal);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // There is no entry yet when adding, so an empty pair goes out. The row height is matched
    // after the emit, when a directly connected slot has already finished.
    connect(add_, &QPushButton::clicked, this, [this] {
        emit performOperationSignal(0, QPair<QString, ManageHeaderData>());
        MatchLastRowHeight();
    });
    connect(edit_, &QPushButton::clicked, this, &ManageHeaderAndFooterDialog::Edit);
    connect(remove_, &QPushButton::clicked, this, &ManageHeaderAndFooterDialog::Remove);
    connect(removeAll_, &QPushButton::clicked, this, &ManageHeaderAndFooterDialog::RemoveAll);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool selected = !table_->selectedItems().isEmpty();
        edit_->setEnabled(selected);
        remove_->setEnabled(selected);
    });
}

void ManageHeaderAndFooterDialog::ClearTable() {
    table_->setRowCount(0);
}

// Joins consecutive 0-based pages into 1-based runs. Pages 0, 1, 2, 4 become "1-3, 5", and in a
// document of four pages 0 to 3 become "1-4 (All Pages)". The input must be ascending and free of
// duplicates, because a run only grows while the next page is exactly one higher and the "All
// Pages" test compares counts.
QString ManageHeaderAndFooterDialog::FormatPageRange(const QList<int>& pages, int pageCount) {
    QStringList runs;
    for (int i = 0; i < pages.size();) {
        int j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        runs << (i == j ? QString::number(pages[i] + 1)
                        : QString::number(pages[i] + 1) + QLatin1Char('-') + QString::number(pages[j] + 1));
        i = j + 1;
    }
    QString text = runs.join(QStringLiteral(", "));
    if (pages.size() == pageCount)
        text += QStringLiteral(" (") + tr("All Pages") + QLatin1Char(')');
    return text;
}

// Builds the five text lines shown beside a preview: type, time, pages, header and footer. The
// time comes from the map key, not from the entry.
QString ManageHeaderAndFooterDialog::DescribeEntry(const QString& key, const ManageHeaderData& entry) const {
    QStringList lines;
    lines << tr("Type") + QStringLiteral(": ") + (entry.kind == 6 ? tr("Bates Numbering") : tr("Header and Footer"));
    // The last character of the key is not part of the time. For "D:20240131120000+01'00'0" it is
    // cut off, the quotes, D and colon are removed, and the first 14 digits give 31.01.2024,
    // 12:00:00. The zone offset is dropped without converting the time, and a key that does not
    // parse leaves the value blank.
    QString stamp = key.left(key.size() - 1);
    stamp.remove(QLatin1Char('\'')).remove(QLatin1Char('D')).remove(QLatin1Char(':'));
    const QDateTime time = QDateTime::fromString(stamp.left(14), QStringLiteral("yyyyMMddHHmmss"));
    lines << tr("Modified") + QStringLiteral(": ") +
                 (time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy', 'hh:mm:ss")) : QString());
    lines << tr("Page Range") + QStringLiteral(": ") + FormatPageRange(entry.pages, pageCount_);
    const QString labels[3] = {tr("Left"), tr("Center"), tr("Right")};
    // Text slots 0 to 2 are the header's left, center and right, 3 to 5 the footer's. The footer
    // center is therefore 1 * 3 + 1 = 4. Empty slots are left out, but the Header and Footer lines
    // always appear.
    for (int half = 0; half < 2; ++half) {
        QStringList parts;
        for (int i = 0; i < 3; ++i) {
            const QString& text = entry.definition.GetText(half * 3 + i);
            if (!text.isEmpty())
                parts << labels[i] + QStringLiteral(": ") + text;
        }
        lines << (half == 0 ? tr("Header") : tr("Footer")) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

// Finds one pixel size for all six labels by shrinking each non-empty text from the starting size
// until it fits, then taking the smallest result. If one text fits at 14 and another at 9, both
// are drawn at 9. With no text at all, the starting size is returned.
int ManageHeaderAndFooterDialog::FitPreviewFontSize(const QStringList& texts, const QString& family, bool underline,
                                                    int size, int width, int height) {
    int smallest = size;
    bool any = false;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        any = true;
        QFont font(family);
        font.setUnderline(underline);
        int px = size;
        for (;;) {
            font.setPixelSize(px);
            const QFontMetrics metrics(font);
            int advance = 0;
            // A text with line breaks is as wide as its widest line.
            for (const QString& line : text.split(QLatin1Char('\n')))
                advance = std::max(advance, metrics.horizontalAdvance(line));
            // The floor of 5 pixels ends the loop for text that can never fit, so the result may
            // still be too wide or too high for its label.
            if ((advance <= width && metrics.height() <= height) || px <= 5)
                break;
            --px;
        }
        smallest = std::min(smallest, px);
    }
    return any ? smallest : size;
}

// Builds a white square standing for a page, with the six texts at their header and footer
// positions. The widget has no parent here; setCellWidget in SetEntries hands it to the table.
QWidget* ManageHeaderAndFooterDialog::CreatePreviewCell(const ManageHeaderData& entry) {
    auto* cell = new QWidget;
    cell->setFixedSize(cellSize_, cellSize_);
    cell->setStyleSheet(QStringLiteral("background-color: white;"));
    auto* grid = new QGridLayout(cell);
    const Qt::Alignment aligns[6] = {Qt::AlignTop | Qt::AlignLeft,     Qt::AlignTop | Qt::AlignHCenter,
                                     Qt::AlignTop | Qt::AlignRight,    Qt::AlignBottom | Qt::AlignLeft,
                                     Qt::AlignBottom | Qt::AlignHCenter, Qt::AlignBottom | Qt::AlignRight};
    QColor colour = entry.definition.color.isValid() ? entry.definition.color : QColor(Qt::black);
    // Very light text would vanish on the white preview, so it is drawn in black. The entry's own
    // colour is not changed.
    if (colour.lightness() > 200)
        colour = Qt::black;
    const int pageOffset = entry.definition.pageOffset;
    QStringList texts;
    QLabel* labels[6];
    for (int i = 0; i < 6; ++i) {
        QString text = entry.definition.GetText(i);
        if (!text.isEmpty()) {
            // Macros are expanded in a copy, so the preview shows sample values while the
            // definition keeps its macros.
            if (ContainsBatesNumber(text))
                ExpandBatesMacros(text, 0);
            ExpandDateMacros(text);
            // The second number is that of the last page: a page offset of 5 in a document of 10
            // pages gives 10 + 5 - 1 = 14.
            ExpandPageMacros(pageOffset, pageCount_ + pageOffset - 1, text);
        }
        texts << text;
        labels[i] = new QLabel(text, cell);
        labels[i]->setObjectName(QStringLiteral("previewLabel%1").arg(i));
        labels[i]->setAlignment(aligns[i]);
        labels[i]->setStyleSheet(QStringLiteral("QLabel { background-color : white; color : rgb(%1, %2, %3);}")
                                     .arg(colour.red())
                                     .arg(colour.green())
                                     .arg(colour.blue()));
        grid->addWidget(labels[i], i / 3, i % 3, aligns[i]);
    }
    // Three columns share the width after 30 pixels are set aside, and header and footer each get
    // half the height less 10. A 330 pixel cell gives 100 by 155 for each text.
    const int width = (cellSize_ - 30) / 3;
    const int height = cellSize_ / 2 - 10;
    const int px = FitPreviewFontSize(texts, entry.definition.fontFamily, entry.definition.underline, fontSize_,
                                      width, height);
    QFont font(entry.definition.fontFamily);
    font.setUnderline(entry.definition.underline);
    font.setPixelSize(px);
    for (QLabel* label : labels) {
        label->setFixedWidth(width);
        label->setFont(font);
    }
    return cell;
}

// Appends one row for each entry that passes the filter. A null map only disables Remove All and
// adds no rows. Pass reuseTexts only when the entries, their order and the filter are unchanged,
// because the cached descriptions are looked up by row number and not by key.
void ManageHeaderAndFooterDialog::SetEntries(std::shared_ptr<HeaderFooterEntries> entries, bool reuseTexts) {
    entries_ = std::move(entries);
    if (!reuseTexts)
        descriptions_.clear();
    // This looks at the whole map and not at the filtered rows, so Remove All can be enabled while
    // the table is empty.
    removeAll_->setEnabled(entries_ && !entries_->isEmpty());
    if (!entries_)
        return;
    int row = 0;
    for (auto it = entries_->cbegin(); it != entries_->cend(); ++it) {
        // GetEntryAt repeats this condition. Both must change together, or a selected row would
        // lead to a different entry.
        if ((filter_ == 1 && it->kind != 1) || (filter_ == 2 && it->kind != 6))
            continue;
        table_->insertRow(row);
        QString text;
        if (reuseTexts && row < descriptions_.size()) {
            text = descriptions_[row];
        } else {
            text = DescribeEntry(it.key(), *it);
            descriptions_ << text;
        }
        auto* item = new QTableWidgetItem(text);
        QFont font;
        font.setWeight(75);
        font.setPointSize(12);
        item->setFont(font);
        item->setTextAlignment(Qt::AlignTop | Qt::AlignLeft);
        table_->setItem(row, 1, item);
        table_->setCellWidget(row, 0, CreatePreviewCell(*it));
        ++row;
    }
}

// Another filter puts different entries on the same rows, so the cached descriptions are discarded
// and built again.
void ManageHeaderAndFooterDialog::SetFilter(int filter) {
    ClearTable();
    filter_ = filter;
    SetEntries(entries_, false);
    MatchLastRowHeight();
}

// Counts only the entries that pass the filter. With kinds 6, 1, 6 and filter 2, row 1 is the
// third entry. Returns a copy, or an empty pair for a negative row, a row past the end or a null
// map.
QPair<QString, ManageHeaderData> ManageHeaderAndFooterDialog::GetEntryAt(int row) const {
    if (!entries_ || row < 0)
        return {};
    int r = 0;
    for (auto it = entries_->cbegin(); it != entries_->cend(); ++it) {
        if ((filter_ == 1 && it->kind != 1) || (filter_ == 2 && it->kind != 6))
            continue;
        if (r++ == row)
            return {it.key(), *it};
    }
    return {};
}

// Gives -1 without a selection. Only the description column holds table items, as the preview is a
// cell widget, so the selected row is found through its description.
int ManageHeaderAndFooterDialog::SelectedRow() const {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

void ManageHeaderAndFooterDialog::MatchLastRowHeight() {
    if (table_->rowCount() >= 2)
        table_->setRowHeight(table_->rowCount() - 1, table_->rowHeight(0));
}

// Works on the entry found before the signal goes out; a slot may refill the table during the
// emit.
void ManageHeaderAndFooterDialog::Edit() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    emit performOperationSignal(1, GetEntryAt(row));
    MatchLastRowHeight();
}

// The entry is copied before the question is shown, so what gets removed is what was selected when
// the user was asked.
void ManageHeaderAndFooterDialog::Remove() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QPair<QString, ManageHeaderData> entry = GetEntryAt(row);
    const QString text = entry.second.kind == 6 ? tr("Do you want to remove selected Bates numberings from this document?")
                                                : tr("Do you want to remove selected headers/footers from this document?");
    if (ConfirmRemoval()(this, tr("Remove Headers and Footers"), text))
        emit performOperationSignal(2, entry);
}

void ManageHeaderAndFooterDialog::RemoveAll() {
    if (ConfirmRemoval()(
            this, tr("Remove all Headers and Footers"),
            tr("Do you want to remove all headers, footers and Bates numberings from this document?")))
        emit performOperationSignal(3, QPair<QString, ManageHeaderData>());
}

// Blocks zooming out for either of two reasons: the first row is already higher than its preview
// needs, or the preview is at its minimum of three zoom steps.
bool ManageHeaderAndFooterDialog::IsZoomOutBlocked() const {
    // A description taller than its preview leaves nothing to gain from smaller previews.
    if (table_->rowCount() > 0 && table_->rowHeight(0) > cellSize_ + 2 * table_->frameWidth() + 8)
        return true;
    // The limits here and in ZoomIn are tested for equality. If kStep or kBaseCell changes, whole
    // steps from kBaseCell must still land exactly on both, or zooming would run past them.
    return cellSize_ == int(kStep * 3 * kBaseCell);
}

void ManageHeaderAndFooterDialog::ZoomIn() {
    if (cellSize_ == 8 * kBaseCell)
        return;
    // Each step adds a fixed share of the base size, so growth is linear and not compounded. The
    // limit is eight times the base cell.
    cellSize_ = int(kBaseCell * kStep + cellSize_);
    fontSize_ = int(kBaseFont * kStep + fontSize_);
    Refresh();
}

void ManageHeaderAndFooterDialog::ZoomOut() {
    if (IsZoomOutBlocked())
        return;
    cellSize_ = int(cellSize_ - kBaseCell * kStep);
    // The starting font size is not lowered from its base. In smaller cells it is
    // FitPreviewFontSize that shrinks the text.
    if (fontSize_ > kBaseFont)
        fontSize_ = int(fontSize_ - kBaseFont * kStep);
    Refresh();
}

void ManageHeaderAndFooterDialog::ZoomOriginal() {
    cellSize_ = kBaseCell;
    fontSize_ = kBaseFont;
    Refresh();
}

// Rebuilds the rows at the current preview size and keeps the descriptions, which do not depend on
// zoom. Selection and scroll position are read first, because clearing the table loses both.
void ManageHeaderAndFooterDialog::Refresh() {
    const int row = SelectedRow();
    QScrollBar* bar = table_->verticalScrollBar();
    const int value = bar->value(), maximum = bar->maximum();
    ClearTable();
    SetEntries(entries_, true);
    // Has to come after the refill, since IsZoomOutBlocked measures the height of the new first
    // row.
    zoomOut_->setEnabled(!IsZoomOutBlocked());
    zoomIn_->setEnabled(cellSize_ != 8 * kBaseCell);
    MatchLastRowHeight();
    // A scroll bar clamps its value to its maximum, so the old maximum is put back before the old
    // value.
    bar->setMaximum(maximum);
    bar->setValue(value);
    // Selecting the row again also updates Edit and Remove through itemSelectionChanged.
    if (row >= 0)
        table_->selectRow(row);
}
