// The side panels of one document tab and the page operations their signals ask for, carried
// out on the tab's controller. The tab page itself knows no panels: this object lists them,
// places them beside its page view, loads each with the document and passes on the changes
// each listens to (DocumentPanel); the bookmarks, attachments, search, layers and signatures
// panels work on the tab's document themselves once attached to it.
#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

#include "document/searchhit.h"
#include "engine_ext/doc/dest.h"
#include "model/pdfbookmark.h"

struct PDFBookmark;
class BookmarksForm;
class CPDF_Document;
class QTreeWidgetItem;
class MessageBoard;
class ObjectInspector;
class ObjectTreeView;
class QAttachment;
class QBookmarksTree;
class QPDFDocument;
class QTabPage;
class QSplitter;
class QTabWidget;
class QThumbnailsList;
class ScrollArea;
class SearchFormTab;
class SignatureFormTab;
class layerForm;
class ThumbnailForm;

class DocumentPanel;

class DocumentPanels : public QObject {
    Q_OBJECT
public:
    // Builds the panels for the tab; with `attach` they are placed left of its page view.
    DocumentPanels(QTabPage* tab, bool attach);
    ~DocumentPanels() override;

    // The panels of a tab, made and attached on first use.
    static DocumentPanels* ForTab(QTabPage* tab);

    QTabPage* Tab() const { return tab_; }
    QPDFDocument* Document() const;
    QThumbnailsList* Thumbnails() const { return thumbnails_; }
    ThumbnailForm* ThumbnailsForm() const { return thumbnailForm_; }
    QTabWidget* PanelTabs() const { return panelTabs_; }
    QBookmarksTree* Bookmarks() const { return bookmarks_; }
    BookmarksForm* BookmarksPanel() const { return bookmarksForm_; }
    QAttachment* Attachments() const { return attachments_; }
    SearchFormTab* Search() const { return search_; }
    SignatureFormTab* Signatures() const { return signatures_; }
    layerForm* Layers() const { return layers_; }
    ObjectTreeView* ObjectTree() const { return objectTree_; }
    // The right side panel and its only page, the Object Inspector.
    QTabWidget* RightTabs() const { return rightTabs_; }
    ObjectInspector* Inspector() const { return inspector_; }
    // The right panel collapses to its tab bar or opens at its remembered width; open when the
    // right part of the splitter is wider than the tab bar.
    void ToggleObjectInspector();
    bool IsObjectInspectorOpen() const;
    // Opens the right panel when it is collapsed, or makes an open panel blink its empty page.
    void ShowObjectInspector();
    // Every panel of the tab, left and right, in the order of their tabs.
    const QList<DocumentPanel*>& Panels() const { return panels_; }
    // The tab page's banners, above its panels and pages.
    MessageBoard* Banners() const { return banners_; }

    // Left panel by number: 0 pages, 1 bookmarks, 2 attachments, 3 search, 4 object tree,
    // 5 signatures, 6 layers, opened at its width; -1 hides the left panels, tab bar and all
    // (the document alone). False for a panel the tab does not have.
    bool OpenLeftTab(int number);
    // The left panel starts collapsed to its tab bar; a click on the tab of the shown panel
    // collapses it again, a click on another tab opens that one.
    bool IsLeftPanelOpen() const;
    // Collapses the open left panel to its tab bar.
    void CloseLeftPanel() { CollapseLeft(); }
    // Whether the object tree is the open left panel (the comments list of the hand mode).
    bool IsCommentsListShown() const { return IsObjectTreeShown() && IsLeftPanelOpen(); }
    // Opens the search panel in plain search or in search-and-redact mode.
    void ShowSearchPanel(bool redaction);
    // The hidden-layers banner when a layer of the document is hidden.
    void ShowLayersHiddenBanner();
    void ApplyLayerVisibility(const QMap<int, bool>& visibility);

    // The top-level bookmark after which the bookmarks of pages inserted at `index` go (null:
    // at the top). kind: 0 before the current page, 1 after it, 2 before the first page, 3 and
    // 4 after the last page.
    QTreeWidgetItem* BookmarkAnchorForInsert(int index, int kind) const;
    // Writes the bookmarks panel's tree into the document (after bookmarks were added to it).
    void WriteOutline();

    // Opens a PDF or XPS file as a document of the program (the main window installs it).
    using DocumentOpener = std::function<void(const QString& path)>;
    static void SetDocumentOpener(DocumentOpener opener);
    // What Replace Pages of the thumbnails' menu runs (the main window's command, installed with
    // the panels).
    static void SetReplacePagesCommand(std::function<void()> command);
    // What Page Properties of the thumbnails' menu runs for the tab (the forms subsystem's
    // dialog, installed with it).
    static void SetPagePropertiesCommand(std::function<void(QTabPage* tab)> command);
    // The bookmark properties dialog over the tab's copy of a bookmark (a new one, which starts
    // with a go-to to the current view, when `newBookmark`); true when the user pressed OK (the
    // record then holds the new title, style, colour and destination).
    using BookmarkPropertiesCommand = std::function<bool(QTabPage* tab, PDFBookmark& record, bool newBookmark)>;
    static void SetBookmarkPropertiesCommand(BookmarkPropertiesCommand command);

    // Renders page `index` for a thumbnail cell of `size` pixels: the longer side of the image
    // is about twice the cell. The image starts white, so a failed render leaves a blank page.
    static void RenderThumbnail(QPDFDocument* document, QImage& image, int index, double size);
    // The zoom (1.0 = 72 dpi) of a thumbnail render of that page.
    static double ThumbnailZoom(QPDFDocument* document, int index, double size);

    // Deletes the 0-based pages (any order, duplicates allowed). Refuses, with a message, to
    // delete every page. True when pages were deleted.
    bool DeletePageList(const QList<int>& pages);
    // The order of page indices after moving `pages` before `pos` (after it with `after`).
    static QList<int> MovedOrder(int count, const QList<int>& pages, int pos, bool after);
    // The same with the moved pages kept in the order given (each taken once), as Move Pages
    // moves them.
    static QList<int> MovedOrderInListOrder(int count, const QList<int>& pages, int pos, bool after);
    // Puts the pages into `order` (a permutation of the page indices), moving their thumbnails
    // along; the view then shows the page that was current (or the page at `current` when
    // followCurrent is false).
    void ApplyPageOrder(const QList<int>& order, int current, bool followCurrent);
    // After pages were inserted at `index` by someone else: their thumbnails, the layout and the
    // current page.
    void PagesInserted(int index, int count, int current);
    // After the pages changed in place (rotation, boxes, contents): layout and thumbnails.
    void PagesChanged(int current);
    // Undo or redo gave the document another page list: the thumbnails follow it.
    void PageListRestored();
    // Organize Pages: the thumbnails take the whole width of the tab; chosen again, the pages
    // come back.
    void OrganizePages();

    // The Pages panel's dialog commands, installed by the page organisation.
    enum class PageDialog { InsertBlankPages, RotatePages, InsertPages, ExtractPages };
    static void SetPageDialogCommand(PageDialog which, std::function<void(QTabPage*)> command);

public slots:
    // Reloads the thumbnails from the document (after opening a file).
    void Reload();
    void PaintRequested(QImage& image, bool& load, int index, double size);
    void GoToPage(int index);
    void DeletePages();
    void GoToPageDlg();
    void MovePagesByDragging(QList<int> pages, int pos, bool moveAfterPage);
    void InsertPagesByDragging(QString fileName, QString pages, int pos, int dragOffset);
    void ReplacePagesInCurDoc(int pageToReplace, QList<int> newPages);
    void ReplacePagesFromOtherDoc(int pageToReplace, QString fileName, QString newPagesStr, int dragOffset);
    void CheckIsNeedToCopy(bool copy);
    // Copy Pages and Cut Pages write the selected pages to the page file, where Paste Pages of
    // this or of another running copy finds them; Paste Pages inserts them before page `pastePos`.
    void CopyPages(bool cut = false);
    void PastePages(int pastePos);
    void Rotate(int quarterTurns);
    void ChangePage();
    // A left tab became current: the signatures are listed again, the search starts afresh,
    // the object tree is built anew.
    void PanelTabChanged(int index);
    // The object tree follows the page view's objects and selection while it is shown.
    void ChangeShapes();
    // Rows chosen in the object tree select their objects in the page view.
    void SelectTreeItems(QList<int> items, int currentItem, int pageNo);
    // Builds the object tree anew for the document's edit mode.
    void ReloadObjectTree();
    // The inspector shows the page view's active object (or nothing).
    void ShowSelection();
    // The installed fonts and then the document's own fonts go into the inspector's pickers.
    void ApplyFontLists();
    // The document's edit mode changed: a shown object tree is built anew.
    void EditModeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The Pages panel's buttons and menu entries and the Bookmarks panel's entries that open
    // dialogs: each acts or says what it waits for.
    void ConnectPageDialogs();
    void AfterPageChange(int current);
    bool IsObjectTreeShown() const;
    // The left, middle and right sizes of the panel splitter; empty without attached panels.
    QList<int> SplitterSizes() const;
    QWidget* LeftPanel(int number) const;
    int LeftPanelNumber(QWidget* panel) const;
    // With `fixed` the width is held (HoldWidth).
    void ExpandLeft(QWidget* panel, int width, bool fixed = false);
    // Holds a side panel at a view's width while the window is still being laid out, until the
    // user first moves the splitter.
    void HoldWidth(QTabWidget* panel, int width);
    void CollapseLeft();
    void LeftTabClicked(int index);
    // The current left panel's number and the side panels' widths, as a view stores them.
    void PanelState(int& leftPanel, int& leftWidth, int& rightWidth) const;
    // A view's panel widths from the tab page (first view or restored session).
    void ApplyPanelSizes(int leftPanel, int leftWidth, int rightWidth);
    int InsertFromFile(const QString& fileName, const QString& range, int pos);

    QTabPage* tab_ = nullptr;
    QList<DocumentPanel*> panels_;
    QTabWidget* panelTabs_ = nullptr;
    ScrollArea* thumbnailsArea_ = nullptr;
    QThumbnailsList* thumbnails_ = nullptr;
    ThumbnailForm* thumbnailForm_ = nullptr;
    QBookmarksTree* bookmarks_ = nullptr;
    BookmarksForm* bookmarksForm_ = nullptr;
    bool layersChecked_ = false;
    MessageBoard* banners_ = nullptr;
    // Set while a page operation changes the document and its thumbnails step by step.
    bool changingPages_ = false;
    QAttachment* attachments_ = nullptr;
    SearchFormTab* search_ = nullptr;
    SignatureFormTab* signatures_ = nullptr;
    layerForm* layers_ = nullptr;
    ObjectTreeView* objectTree_ = nullptr;
    // Set while the tree's own selection is applied to the page view.
    bool treeSelecting_ = false;
    QSplitter* splitter_ = nullptr;
    QTabWidget* rightTabs_ = nullptr;
    ObjectInspector* inspector_ = nullptr;
    int collapsedWidth_ = 29;
    int rightPanelWidth_ = 400;
    // The width the left panel opens at; a drag of the splitter changes it.
    int leftPanelWidth_ = 260;
    // Set while a side panel is held at a view's width (HoldWidth).
    bool constraintsPending_ = false;
    // The document whose path and fonts the inspector was given last.
    QString inspectorPath_;
};
