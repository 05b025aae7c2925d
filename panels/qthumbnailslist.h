// The Pages panel: every page of the document as a thumbnail in a grid of square cells, with the
// current page, a multi-page selection and a context menu of page operations. The panel never
// changes the document: each operation leaves as a signal and the owner calls the panel back.
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "panels/documentpanel.h"

class QAction;
class QKeyEvent;
class QMenu;
class QTimer;
class ScrollArea;

struct ThumbnailItem {
    QImage image;
    bool loaded = false;
    int x = 0;
    int y = 0;
    bool selected = false;
};

class QThumbnailsList : public QWidget, public DocumentPanel {
    Q_OBJECT
public:
    QThumbnailsList(QWidget* parent, ScrollArea* area);
    ~QThumbnailsList() override;

    // Cell sizes for a logical horizontal resolution.
    struct Sizes {
        int minimum;
        int byDefault;
        int maximum;
        int strip;
    };
    static Sizes SizesForDpi(int dpi);
    // The image rectangle of a cell at (x, y) for an image of the given size (null: half width).
    static QRect ImageRect(int x, int y, int cell, int strip, const QSize& imageSize);
    // The next cell size of one enlarge or reduce step, within the limits.
    static int NextCellSize(int cell, bool enlarge, int minimum, int maximum);

    void AppendThumbnail(bool makeNextCurrent);
    void InsertThumbnail(int index, bool makeNextCurrent);
    void RemoveThumbnail(int index);
    void MovePageRecord(int from, int to);
    void SetCurrentIndex(int index);
    int CurrentIndex() const { return currentIndex_; }
    void SelectedPages(QList<int>& pages) const;
    // Lays the cells out for the present width; without keepPosition (or when the old place is
    // past the end) the current page is brought into view.
    void UpdateLayout(const bool& keepPosition);
    void Relayout() { UpdateLayout(false); }
    void InvalidateAll();
    // Scrolls the current page's cell into view, at once or, while the list is hidden, when
    // it shows.
    void EnsureCurrentVisible();
    void SetFilePath(const QString& path);
    QString FilePath() const { return documentPath_; }
    void HandleKey(QKeyEvent* event);
    void ResetKeyModifiers();
    void SetEditingEnabled(bool editing, bool printing);
    bool IsEditingEnabled() const { return editingEnabled_; }
    bool IsCopyRequested() const { return copyRequested_; }
    void SetCopyRequested(bool on) { copyRequested_ = on; }

    int CellSize() const { return cellSize_; }
    int MinimumCellSize() const { return minimumCell_; }
    int MaximumCellSize() const { return maximumCell_; }
    int StripHeight() const { return strip_; }
    int Count() const { return items_.size(); }
    const ThumbnailItem& Item(int index) const { return *items_.at(index); }
    bool IsMultiColumn() const { return multiColumn_; }
    QRect ItemImageRect(int index) const;
    // The menu as it would open now (Enlarge and Reduce enabled by the present size).
    QMenu* ContextMenu();

    // Page drags.
    void StartDrag();
    void UpdateDropTarget(const QPoint& pos);
    void StartAutoScroll(int step);
    void MoveSelectedPages();
    void ReplaceWithSelectedPages();
    int DropPosition() const { return dropPosition_; }
    int DropMode() const { return dropMode_; }
    bool IsFileAccepted() const { return fileAccepted_; }
    bool IsOwnDocumentDrag() const { return ownDocument_; }
    int AutoScrollStep() const { return autoScrollStep_; }
    int AutoScrollInterval() const;
    // The drag offset: the place of the current page among the dragged pages, -1 when absent.
    static int DragOffset(const QList<int>& pages, int current);
    // The drop zone of a point along one axis of an image rectangle from a to b: 0 before,
    // 1 replace, 2 after.
    static int DropZone(int a, int b, int p);

public slots:
    void ChangeThumbnailsSize(bool enlarge);
    void rotate_clockwise() { emit rotateClockwise(); }
    void rotate_counterclockwise() { emit rotateCounterclockwise(); }
    void rotate_180() { emit rotate180(); }
    void delete_pages() { emit deletePages(); }
    void extract_pages() { emit extractPages(); }
    void InsertPages() { emit insertPages(); }
    void show_page_properties() { emit showPageProperties(); }
    void SelectAll();
    void print_pages() { emit printPages(); }
    void CutPages() { emit cutPages(); }
    void CopyPages() { emit copyPages(); }
    void PastePages() { emit pastePages(currentIndex_); }
    void DragMoveEvent();

signals:
    void setEnabledEditingButtons(bool enableEditingButtons);
    void movePagesByDragging(QList<int> pages, int pos, bool moveAfterPage);
    void insertPagesByDragging(QString fileName, QString pages, int pos, int dragOffset);
    void paintRequested(QImage& image, bool& load, int index, double size);
    void signalGotoPage(int i);
    void deletePages();
    void extractPages();
    void insertPages();
    void showPageProperties();
    void rotateClockwise();
    void rotateCounterclockwise();
    void rotate180();
    void printPages();
    void cutPages();
    void copyPages();
    void pastePages(int);
    void openReplacePagesPreview();
    void replacePagesFromOtherDoc(int pageToReplace, QString fileName, QString newPagesStr, int dragOffset);
    void replacePagesInCurDoc(int pageToReplace, QList<int> newPages);
    void checkIsNeedToCopy(bool);

protected:
    // One cell for each page of the document, the current page marked; laid out once.
    void SetDocument(QPDFDocument* document) override;
    // Changed contents: the thumbnails are drawn again.
    DocumentModel::Changes ListensTo() const override { return DocumentModel::ContentChanged; }
    void DocumentChanged(DocumentModel::Changes what, const QList<int>& pages) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect CellRect(int index) const;
    int ItemAtStrictly(const QPoint& p) const;
    void UpdateMenu();
    int ViewportHeight() const;
    void SyncScrollBars();
    void DropSelectionInternally();
    void MoveBy(int dy);
    void StopAutoScroll();

    int dropMode_ = 0;
    int maximumCell_ = 0;
    int minimumCell_ = 0;
    int strip_ = 0;
    int bandHoverIndex_ = -1;
    bool ctrlHeld_ = false;
    bool shiftHeld_ = false;
    QPoint bandStart_;
    QPoint bandEnd_;
    bool bandActive_ = false;
    bool multiColumn_ = false;
    int dropPosition_ = -100;
    bool dragArmed_ = false;
    bool dragStarted_ = false;
    int currentIndex_ = -1;
    // The current page is to be brought into view once the list shows.
    bool revealPending_ = false;
    int cellSize_ = 0;
    QList<ThumbnailItem*> items_;
    bool editingEnabled_ = true;
    bool fileAccepted_ = false;
    bool ownDocument_ = false;
    bool copyRequested_ = false;
    QString documentPath_;
    QString dropFileName_;
    QString dropPageRange_;
    QTimer* autoScrollTimer_ = nullptr;
    int autoScrollStep_ = 0;
    QMenu* menu_ = nullptr;
    ScrollArea* area_ = nullptr;
    QAction* reduce_ = nullptr;
    QAction* enlarge_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* extract_ = nullptr;
    QAction* insert_ = nullptr;
    QAction* replace_ = nullptr;
    QAction* properties_ = nullptr;
    QAction* rotate180_ = nullptr;
    QAction* rotateClockwise_ = nullptr;
    QAction* rotateCounterclockwise_ = nullptr;
    QAction* selectAll_ = nullptr;
    QAction* print_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
};
