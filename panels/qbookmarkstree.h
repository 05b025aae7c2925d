// The Bookmarks panel's tree: one item per outline entry, each carrying its PDFBookmark record.
// The widget half handles clicks, adding, deleting, restyling and reordering; the outline half
// (qbookmarkstree_outline.cpp) reads the document's outline into the tree, writes it back and
// copies outline entries of another document along with copied pages.
#pragma once

#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <QVector>

#include "engine/doc/cpdf_action.h"
#include "engine_ext/doc/dest.h"
#include "model/outlinetree.h"
#include "model/pdfbookmark.h"
#include "panels/documentpanel.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class OutlineTransfer;
class QAction;
class QKeyEvent;

class QBookmarksTree : public QTreeWidget, public DocumentPanel {
    Q_OBJECT
public:
    explicit QBookmarksTree(QWidget* parent);
    ~QBookmarksTree() override;

    // ---- items ----
    // Removes every item and forgets the placement anchors.
    void ClearItems();
    QTreeWidgetItem* AddNewBookmark(const PDFBookmark& record);
    void UpdateSelected(const PDFBookmark& record);
    QTreeWidgetItem* InsertItemAfter(const PDFBookmark& record, QTreeWidgetItem* after);
    void RefreshAll();
    void ConfirmDeleteKey(QKeyEvent* event);
    bool ConfirmDeleteAll();
    QTreeWidgetItem* CurrentItem() const { return lastCopiedTopLevelItem; }
    static QColor ItemColor(const PDFBookmark& record);
    static PDFBookmark Record(const QTreeWidgetItem* item);
    static void ApplyStyle(QTreeWidgetItem* item, const PDFBookmark& record);
    // The destination a bookmark goes to: its page as the page's object number.
    static dest_t Destination(const PDFBookmark& record);

    // ---- outline ----
    void LoadFromDocument(CPDF_Document* doc);
    void BuildFromOutline(CPDF_Document* doc, CPDF_Dictionary* parentDict, QTreeWidgetItem* parentItem);
    QTreeWidgetItem* AddItem(bool firstInList, const PDFBookmark& record, QTreeWidgetItem* ref,
                             QTreeWidgetItem* anchor);
    void SaveToDocument(CPDF_Document* doc);
    QVector<bookmark_node_t> CollectItems();
    void BuildFlatList();
    void AppendOutline(CPDF_Document* source, OutlineTransfer* transfer, QTreeWidgetItem* anchor);
    void CopyOutlineItems(CPDF_Document* source, CPDF_Dictionary* parentDict, QTreeWidgetItem* ref,
                          OutlineTransfer* transfer, QTreeWidgetItem* anchor);
    QTreeWidgetItem* AddPageBookmark(int pageIndex, const QString& title, QTreeWidgetItem* anchor, CPDF_Document* doc);
    // Reads a destination array into a bookmark's destination fields (page as object number).
    static void ReadDestination(CPDF_Document* doc, CPDF_Array* array, PDFBookmark& record);

    CPDF_Document* document = nullptr;
    bool editingEnabled = true;
    QAction* AddBookmarkAction() const { return addAction; }
    QAction* DeleteBookmarkAction() const { return deleteAction; }

public slots:
    void itemClicked(QTreeWidgetItem* item, int column);
    void set_dest_bookmark(bool = false);
    void properties_bookmark(bool = false);
    void delete_bookmark(bool = false);
    void deleteBookmarkMB(bool b = false);
    void deleteAll(bool = false);
    void add_bookmark(bool = false);
    void ifAddButtonUsed(bool = false) { addButtonUsed = true; }

signals:
    void act_addBookmark(QString text);
    void act_delete_bookmark(QList<int> actionObjNums);
    void deleteBookmark(bool);
    void act_properties_bookmark(PDFBookmark pr);
    void act_set_dest_bookmark(PDFBookmark pr);
    void goToPage(dest_t pr);
    void RunAction(CPDF_Action action);
    void ItemChanged();
    void itemsChanged();
    void setEditingEnabled(bool isEnabled);

protected:
    // The document's outline, its top level expanded.
    void SetDocument(QPDFDocument* document) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* MakeItem(const PDFBookmark& record);

    int itemCounter = 0;
    QIcon bookmarkIcon;
    QAction* addAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* propertiesAction = nullptr;
    QAction* setDestinationAction = nullptr;
    QTreeWidgetItem* lastItem = nullptr;
    QTreeWidgetItem* lastTopLevelItem = nullptr;
    QTreeWidgetItem* lastCopiedTopLevelItem = nullptr;
    bool addButtonUsed = false;
    QVector<bookmark_node_t> flatItems;
};
