// The side panels of one document tab. The tab page itself knows no panels: this object lists
// them, places them beside its page view, loads each with the document and passes on the changes
// each listens to (DocumentPanel). Each panel works on the tab's document itself once attached
// to it: the Pages panel's operations are ThumbnailPages', the inspector's wiring InspectorLink's.
#pragma once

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
class SearchFormTab;
class SignatureFormTab;
class layerForm;
class ThumbnailForm;

class DocumentPanel;
class InspectorLink;
class ThumbnailPages;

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
    // The panels made on first use: asked for, they are made.
    QBookmarksTree* Bookmarks();
    BookmarksForm* BookmarksPanel();
    QAttachment* Attachments();
    SearchFormTab* Search();
    SignatureFormTab* Signatures();
    ObjectTreeView* ObjectTree();
    layerForm* Layers();
    // The right side panel and its only page, the Object Inspector.
    QTabWidget* RightTabs() const { return rightTabs_; }
    ObjectInspector* Inspector() const { return inspector_; }
    // The right panel collapses to its tab bar or opens at its remembered width; open when the
    // right part of the splitter is wider than the tab bar.
    void ToggleObjectInspector();
    bool IsObjectInspectorOpen() const;
    // Opens the right panel when it is collapsed, or makes an open panel blink its empty page.
    void ShowObjectInspector();
    // The panel of the current left tab (null while the left panels are hidden); a panel made on
    // first use is made now.
    QWidget* CurrentLeftPanel();
    // Every panel of the tab made so far, left and right.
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
    // The layers panel's check boxes follow states a stored view set in the view.
    void ApplyLayerVisibility(const QMap<int, bool>& visibility);

    // The top-level bookmark after which the bookmarks of pages inserted at `index` go (null:
    // at the top). kind: 0 before the current page, 1 after it, 2 before the first page, 3 and
    // 4 after the last page.
    QTreeWidgetItem* BookmarkAnchorForInsert(int index, int kind);
    // Writes the bookmarks panel's tree into the document (after bookmarks were added to it).
    void WriteOutline();

    // Opens a PDF or XPS file as a document of the program (the main window installs it).
    using DocumentOpener = std::function<void(const QString& path)>;
    static void SetDocumentOpener(DocumentOpener opener);
    // The bookmark properties dialog over the tab's copy of a bookmark (a new one, which starts
    // with a go-to to the current view, when `newBookmark`); true when the user pressed OK (the
    // record then holds the new title, style, colour and destination).
    using BookmarkPropertiesCommand = std::function<bool(QTabPage* tab, PDFBookmark& record, bool newBookmark)>;
    static void SetBookmarkPropertiesCommand(BookmarkPropertiesCommand command);

    // The Pages panel: the thumbnails and the page operations they ask for.
    ThumbnailPages* Pages() const { return pages_; }

    // Organize Pages: the thumbnails take the whole width of the tab; chosen again, the pages
    // come back.
    void OrganizePages();

public slots:
    // Reads the document again into every panel made so far (after opening a file).
    void Reload();
    // The tab's current page changed: the panels that show it follow.
    void ChangePage();
    // A left tab became current: its panel is made if it was not yet, and told so.
    void PanelTabChanged(int index);
    // The document's edit mode changed: a shown object tree is built anew.
    void EditModeChanged();

private:
    // The left panels but Pages are made when their tab is first shown or the panel is first
    // asked for (by a caller, or by a request of the document that the panel handles): each
    // stands in its tab as an empty slot until then, and loads the document as it is then.
    enum LazyPanel {
        BookmarkPanel,
        AttachmentPanel,
        SearchPanel,
        ObjectTreePanel,
        LayersPanel,
        SignaturesPanel,
        LazyPanelCount
    };
    QWidget* Build(LazyPanel which);
    // The panel's widget, made now if it was not yet.
    QWidget* Made(LazyPanel which);
    // The panel a page of the left tabs holds (made now if it was not yet).
    QWidget* PanelIn(QWidget* page);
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

    QTabPage* tab_ = nullptr;
    QList<DocumentPanel*> panels_;
    QTabWidget* panelTabs_ = nullptr;
    ThumbnailPages* pages_ = nullptr;
    QThumbnailsList* thumbnails_ = nullptr;
    ThumbnailForm* thumbnailForm_ = nullptr;
    QBookmarksTree* bookmarks_ = nullptr;
    BookmarksForm* bookmarksForm_ = nullptr;
    bool layersChecked_ = false;
    MessageBoard* banners_ = nullptr;
    // The state the panels were loaded with last, for the panels made later.
    bool readOnly_ = false;
    // The tab slots of the panels made on first use.
    QWidget* slots_[LazyPanelCount] = {};
    QAttachment* attachments_ = nullptr;
    SearchFormTab* search_ = nullptr;
    SignatureFormTab* signatures_ = nullptr;
    layerForm* layers_ = nullptr;
    ObjectTreeView* objectTree_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* rightTabs_ = nullptr;
    ObjectInspector* inspector_ = nullptr;
    InspectorLink* inspectorLink_ = nullptr;
    int collapsedWidth_ = 29;
    int rightPanelWidth_ = 400;
    // The width the left panel opens at; a drag of the splitter changes it.
    int leftPanelWidth_ = 260;
    // Set while a side panel is held at a view's width (HoldWidth).
    bool constraintsPending_ = false;
};
