/*
 * Keeps the tree's items and carries out what the user does to them. Each item holds its whole
 * PDFBookmark under Qt::UserRole in column 0; text, font and colour are set from that record, so a
 * change has to update both. Deleting is done here and announced afterwards, while adding,
 * properties and new destinations go out as act_ signals for a connected handler. The three
 * last... pointers refer to live items and steer where later ones are placed, so code that removes
 * items must clear them.
 */
#include "panels/qbookmarkstree.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include "app/theme/thememanager.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

// A missing theme manager counts as a light theme.
bool IsDark() {
    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    return theme && theme->IsDarkTheme();
}

// The item itself counts as below root, and a null item gives false, so an unset anchor can be
// passed in.
bool IsSameOrBelow(const QTreeWidgetItem* item, const QTreeWidgetItem* root) {
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        if (p == root)
            return true;
    return false;
}

}  // namespace

QBookmarksTree::QBookmarksTree(QWidget* parent) : QTreeWidget(parent) {
    PDFBookmarkMetaTypeId();
    bookmarkIcon.addFile(QStringLiteral(":/toolbar/icons/color/bookmark-red.svg"), QSize(), QIcon::Normal, QIcon::Off);
    addAction = new QAction(tr("Add Bookmark"), this);
    deleteAction = new QAction(tr("Delete Bookmark(s)"), this);
    propertiesAction = new QAction(tr("Bookmark Properties"), this);
    setDestinationAction = new QAction(tr("Set Destination"), this);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderHidden(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    // Clicks do not start an edit, they only navigate; a title is edited with the platform's edit
    // key or by an editItem call.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setIconSize(logicalDpiX() > 110 ? QSize(44, 44) : QSize(22, 22));
    connect(this, &QTreeWidget::itemClicked, this, &QBookmarksTree::itemClicked);
    connect(addAction, &QAction::triggered, this, &QBookmarksTree::add_bookmark);
    connect(deleteAction, &QAction::triggered, this, &QBookmarksTree::deleteBookmarkMB);
    // The menu and the Delete key both end in this signal once the user has confirmed, so the
    // removal itself sits in one place.
    connect(this, &QBookmarksTree::deleteBookmark, this, &QBookmarksTree::delete_bookmark);
    connect(propertiesAction, &QAction::triggered, this, &QBookmarksTree::properties_bookmark);
    connect(setDestinationAction, &QAction::triggered, this, &QBookmarksTree::set_dest_bookmark);
}

QBookmarksTree::~QBookmarksTree() {
    // The items go while this class's members still exist; left to the base destructor, they would
    // go after them.
    clear();
}

// ---- items ---------------------------------------------------------------------------------------

void QBookmarksTree::ClearItems() {
    // The anchors are dropped before the items are freed, so nothing running during clear() can
    // find a stale pointer.
    lastItem = lastTopLevelItem = lastCopiedTopLevelItem = nullptr;
    clear();
}

// Returns a copy: a changed record has to be stored again with setData. A null item gives a
// default record.
PDFBookmark QBookmarksTree::Record(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).value<PDFBookmark>() : PDFBookmark();
}

// Only exact black turns white on a dark theme; (1, 0, 0) stays as it is. The record is not
// changed, so the document keeps black.
QColor QBookmarksTree::ItemColor(const PDFBookmark& record) {
    if (IsDark() && record.red == 0 && record.green == 0 && record.blue == 0)
        return QColor(Qt::white);
    return QColor(record.red, record.green, record.blue);
}

// Style 1 is italic, 2 bold and 3 both. Any other value, such as 5, leaves the item's font as it
// was.
void QBookmarksTree::ApplyStyle(QTreeWidgetItem* item, const PDFBookmark& record) {
    QFont font = item->font(0);
    switch (record.style) {
    case 0: font.setWeight(QFont::Normal); font.setItalic(false); break;
    case 1: font.setWeight(QFont::Normal); font.setItalic(true); break;
    case 2: font.setWeight(QFont::Bold); font.setItalic(false); break;
    case 3: font.setWeight(QFont::Bold); font.setItalic(true); break;
    default: break;
    }
    item->setFont(0, font);
}

dest_t QBookmarksTree::Destination(const PDFBookmark& record) {
    return OutlineDestination(record);
}

// The item is in no tree yet, so filling it raises no itemChanged. The caller has to insert it,
// which hands over ownership.
QTreeWidgetItem* QBookmarksTree::MakeItem(const PDFBookmark& record) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, record.title);
    item->setData(0, Qt::UserRole, QVariant::fromValue(record));
    ApplyStyle(item, record);
    item->setForeground(0, QBrush(ItemColor(record)));
    item->setIcon(0, bookmarkIcon);
    // Titles are renamed in place (F2, or at once when a bookmark is added).
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

QTreeWidgetItem* QBookmarksTree::AddNewBookmark(const PDFBookmark& record) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // With the button's flag set or nothing selected, the item goes to the end of the top level;
    // otherwise it becomes the last child of the first selected item. The flag counts for one add
    // and is cleared below.
    QTreeWidgetItem* parent = addButtonUsed || selected.isEmpty() ? nullptr : selected.first();
    QTreeWidgetItem* item = MakeItem(record);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    lastItem = item;
    addButtonUsed = false;
    return item;
}

void QBookmarksTree::UpdateSelected(const PDFBookmark& record) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    // After Attach, a new title set here raises itemChanged and can reach Renamed, which writes
    // the document before the rest of the record is stored. Callers therefore write again once
    // this returns.
    item->setText(0, record.title);
    item->setData(0, Qt::UserRole, QVariant::fromValue(record));
    ApplyStyle(item, record);
    item->setForeground(0, QBrush(ItemColor(record)));
}

QTreeWidgetItem* QBookmarksTree::InsertItemAfter(const PDFBookmark& record, QTreeWidgetItem* after) {
    QTreeWidgetItem* item = MakeItem(record);
    // An item at top-level index 2 gives 3. A null or nested `after` gives 0, the top of the tree.
    const int index = after ? indexOfTopLevelItem(after) + 1 : 0;
    insertTopLevelItem(std::max(0, index), item);
    return item;
}

void QBookmarksTree::RefreshAll() {
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setForeground(0, QBrush(ItemColor(Record(*it))));
}

// ---- user operations -------------------------------------------------------------------------

void QBookmarksTree::itemClicked(QTreeWidgetItem* item, int) {
    const PDFBookmark record = Record(item);
    // An action that resolves to a dictionary wins over the stored destination; otherwise the
    // click falls through to the page.
    if (document && record.actionObjNum > 0) {
        CPDF_Object* object = document->GetIndirectObject(static_cast<FX_DWORD>(record.actionObjNum));
        if (CPDF_Dictionary* dict = object ? object->GetDict() : nullptr) {
            emit RunAction(CPDF_Action(dict));
            return;
        }
    }
    emit itemSelectionChanged();
    // BuildFromOutline stores -1 when a destination's page is not in the document.
    if (record.page != -1)
        emit goToPage(Destination(record));
}

void QBookmarksTree::contextMenuEvent(QContextMenuEvent* event) {
    if (!editingEnabled)
        return;
    QMenu menu;
    menu.addAction(addAction);
    if (!selectedItems().isEmpty()) {
        menu.addAction(deleteAction);
        menu.addSeparator();
        menu.addSeparator();
        menu.addAction(setDestinationAction);
        menu.addSeparator();
        menu.addAction(propertiesAction);
    }
    menu.exec(event->globalPos());
}

void QBookmarksTree::add_bookmark(bool) {
    // The connected handler inserts the item before itemsChanged goes out; that signal also comes
    // when nothing was added.
    emit act_addBookmark(QString());
    emit itemsChanged();
}

bool QBookmarksTree::ConfirmDeleteAll() {
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("Are you sure?") + QLatin1Char('\n') +
                        tr("The removed bookmark(s) cannot be recovered with undo operation."),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void QBookmarksTree::deleteBookmarkMB(bool b) {
    if (ConfirmDeleteAll())
        emit deleteBookmark(b);
}

void QBookmarksTree::ConfirmDeleteKey(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && ConfirmDeleteAll())
        emit deleteBookmark(true);
}

void QBookmarksTree::delete_bookmark(bool) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Collected before any item is deleted, because the records go with the items. An entry
    // without an action contributes 0.
    QList<int> numbers;
    for (QTreeWidgetItem* item : selected)
        numbers << Record(item).actionObjNum;
    // Items deleted with a selected ancestor are not touched again.
    QSet<QTreeWidgetItem*> doomed(selected.begin(), selected.end());
    for (QTreeWidgetItem* item : selected) {
        bool underSelected = false;
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            if (doomed.contains(p)) {
                underSelected = true;
                break;
            }
        if (!underSelected) {
            // The placement anchors must not outlive their items.
            for (QTreeWidgetItem** anchor : {&lastItem, &lastTopLevelItem, &lastCopiedTopLevelItem})
                if (IsSameOrBelow(*anchor, item))
                    *anchor = nullptr;
            delete item;
        }
    }
    // Sent after the removal: WriteToDocument is connected to it and saves whatever the tree holds
    // at that moment.
    emit act_delete_bookmark(numbers);
    emit itemsChanged();
}

void QBookmarksTree::deleteAll(bool) {
    selectAll();
    delete_bookmark();
}

// Sends a copy of the first selected record. The edited copy returns through UpdateSelected, which
// again takes the first selected item, so the selection must not change in between. The same holds
// for set_dest_bookmark.
void QBookmarksTree::properties_bookmark(bool) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty())
        emit act_properties_bookmark(Record(selected.first()));
}

void QBookmarksTree::set_dest_bookmark(bool) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty())
        emit act_set_dest_bookmark(Record(selected.first()));
}

void QBookmarksTree::dropEvent(QDropEvent* event) {
    if (!editingEnabled) {
        event->ignore();
        return;
    }
    // The base class moves the items first, so that ItemChanged, which leads to WriteToDocument,
    // saves the new order. It is a different signal from QTreeWidget's itemChanged.
    QTreeWidget::dropEvent(event);
    emit ItemChanged();
}
