// The Bookmarks panel's tree: one item per outline entry, each carrying its PDFBookmark record.
// The widget half handles clicks, adding, deleting, restyling and reordering; the outline half
// (qbookmarkstree_outline.cpp) reads the document's outline into the tree, writes it back and
// copies outline entries of another document along with copied pages.
#pragma once

#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <QVector>
#include <functional>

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
class QTabPage;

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

    // ---- the tab's document ----
    // Works on the tab's document: a click goes to the bookmark's destination; Add Bookmark (of
    // the panel and of a page's menu), renames, new destinations, properties and deletes write
    // the tree into the document; pages inserted with their bookmarks bring them along.
    void Attach(QTabPage* tab);
    // The top-level bookmark after which the bookmarks of pages inserted at `index` go (null:
    // at the top). kind: 0 before the current page, 1 after it, 2 before the first page, 3 and
    // 4 after the last page.
    QTreeWidgetItem* AnchorForInsert(int index, int kind) const;
    // The bookmark properties dialog over a copy of a bookmark (a new one, which starts with a
    // go-to to the current view, when `newBookmark`); true when the user pressed OK (the record
    // then holds the new title, style, colour and destination).
    using PropertiesCommand = std::function<bool(QTabPage* tab, PDFBookmark& record, bool newBookmark)>;
    static void SetPropertiesCommand(PropertiesCommand command);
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
    // A new bookmark at the current view, titled text (or "untitled"), below the selected one
    // (at the top level when the panel's button asked); its title is then edited in place.
    void AddAtView(const QString& text);
    // Copies the bookmarks of pages just inserted from `source`.
    void ImportBookmarks(CPDF_Document* source, const QString& range, int firstPage);
    // Writes the tree into the document after a change (not while it is being loaded).
    void WriteToDocument();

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
    // The view went to a bookmark's destination.
    void wentToBookmark();
    // A bookmark was added: the panel is to be shown.
    void showRequested();

protected:
    // The document's outline, its top level expanded.
    void SetDocument(QPDFDocument* document) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* MakeItem(const PDFBookmark& record);
    QPDFDocument* TabDocument() const;
    void GoToBookmark(const dest_t& dest);
    // Asks first; the bookmark then goes to the current view (with the current zoom when the
    // question's box is checked).
    void SetDestinationToView(PDFBookmark record);
    void Renamed(QTreeWidgetItem* item, int column);
    // Points the record at the current view through a new go-to action; false without one.
    // Without withZoom the destination keeps the reader's zoom.
    bool CurrentViewBookmark(PDFBookmark& record, bool withZoom) const;

    QTabPage* tab_ = nullptr;
    // Set while the tree is filled from the document.
    bool loading_ = false;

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
