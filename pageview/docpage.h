// The page view the document controller creates for every page: the base's rendering and page
// services plus text selection, snapshots, page search, link clicks and form filling.
#pragma once

#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

#include "pageview/docpagebase.h"

class CPDF_TextPageFind;
class IPDF_TextPage;
class QMenu;
class QStickyNoteMenu;

class DocPage : public DocPageBase {
    Q_OBJECT
public:
    explicit DocPage(PageWidgetContext& context);
    ~DocPage() override;

    // ---- modes and zoom ------------------------------------------------------------------------
    void SetEditMode(int mode, bool keepSelection) override;
    void SetZoom(double newZoom) override;
    void RotatePage(int value, bool relative) override;
    void RefreshAfterFlatten() override;
    void ReleasePageCaches(bool release) override;

    // ---- keys ----------------------------------------------------------------------------------------
    void HandleKeyPress(QKeyEvent* event) override { HandleKey(event, true); }
    void HandleKeyRelease(QKeyEvent* event) override { HandleKey(event, false); }
    bool HandleKey(QKeyEvent* event, bool press);

    // ---- hit testing ----------------------------------------------------------------------------------
    // 6 a link or form widget (index out: its position in the page's annotation list), 2 page
    // text, else 0.
    int HitTestTopmost(const QPoint& point, int& index);
    // 1 push button, 2 check box, 3 radio button, 4 combo box, 5 list box, 6 text field, -1 none.
    int FormFieldTypeAt(double x, float y);
    QPointF CursorPagePoint();
    int CursorPageX() override;
    int CursorPageY() override;
    void ResetModifierKeys();

    // ---- text selection ------------------------------------------------------------------------------------
    bool EnsureTextFind();
    bool EnsureTextPage();
    void ReleaseTextPage();
    void SelectTextUnderCursor(const QPointF& point);
    void SelectTextBetweenPoints();
    void SelectTextInRect();
    void MergeSelectionRects();
    bool ClearSelection() override;
    void SelectAllShapes() override;
    QString SelectedText() const { return selectedText; }
    QVector<QRect> SelectionRects() const { return textSelectionRects; }
    int ClickState() const { return clickState; }
    bool GetTextEditState(bool& selectAll, bool& hasText, bool& hasComment);
    void GetEditActionState(bool& cut, bool& copy, bool& paste) override;
    void TakeSnapshot();
    QString GetText(QString& text, bool selectionOnly) override;

    // ---- search and page text ------------------------------------------------------------------------------
    void SearchPage(QList<search_st_t>& results, const QString& text, bool matchCase, bool wholeWord,
                    bool includeComments) override;
    bool FindNextOnPage(search_st_t& hit, int start, const QString& text, bool matchCase, bool wholeWord,
                        bool includeComments) override;
    bool FindPreviousOnPage(search_st_t& hit, int start, const QString& text, bool matchCase, bool wholeWord,
                            bool includeComments) override;
    void ShowSearchResult(const search_st_t& hit) override;
    QString GetPageText(bool fromEngine);

    // ---- queries -------------------------------------------------------------------------------------------------
    void GetSelectedIndexes(QVector<int>& indexes);
    void GetSelectedShapeIndexes(QVector<int>& indexes) override { GetSelectedIndexes(indexes); }
    void Undo(bool emitChange) override;
    void Redo(bool emitChange) override;
    bool ApplyRedaction(QFontSubset* overlayContext) override;

    // ==== public: placing tools, measurements, redaction marks and recognised words ====
    // The page menu's sticky note and text markup over the selected text.
    void ActAddStickyNote();
    void ActMarkupSelection(unsigned int markupTool);
    // (end of block)

    // ==== public: in-place text editor and rich-text editor ====
    // (end of block)

    // ==== public: comment editors: frame, grips, callout handles, free text ====
    // (end of block)

    // ==== public: comment interaction, popups, replies and the floating toolbar ====
    // (end of block)

    // ==== public: selection setters, geometry, clipboard, deletion and object actions ====
    // (end of block)

public slots:
    void DisableSelectTextUnderCursor();
    void ActSelectAllText();
    void ActCutText();
    void ActCopyText();
    void ActPasteText();
    void ActAddBookmark();
    void ActRotatePageLeft();
    void ActRotatePageRight();
    void ActRotatePage180();

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool CanAnnotate() const;
    bool CanCopyText() const;
    bool CanAssemble() const;
    // Runs the link under the page point; true when it had an action or a destination.
    bool RunLinkAt(double x, double y);
    QString LinkMessageAt(double x, double y);
    void ShowLinkStatusMessage(const QString& text);
    void ClearTextSelection();
    void RepaintRects(const QVector<QRect>& rects, int grow);
    bool FormHasFocus();
    QString FocusedFieldSelection();
    void FillHitFromFind(search_st_t& hit, const QString& text);
    void ApplyMenuScheme(QMenu* menu);
    void ShowTextMenu();
    void ShowFieldMenu();

    int tooltipCandidate = -1;
    int tooltipIndex = -1;
    QTimer* tooltipTimer = nullptr;
    bool textDrag = false;
    bool panning = false;
    bool rightToLeft = false;
    QString statusMessage;
    std::unique_ptr<IPDF_TextPage> textPage;
    std::unique_ptr<CPDF_TextPageFind> textFind;
    QString selectedText;
    QAction *actCopyText = nullptr, *actSelectAllText = nullptr, *actCutText = nullptr, *actPasteText = nullptr,
            *actAddStickyNote = nullptr, *actHighlightText = nullptr, *actStrikeoutText = nullptr,
            *actUnderlineText = nullptr, *actAddBookmark = nullptr, *actRotateLeft = nullptr,
            *actRotateRight = nullptr, *actRotate180 = nullptr;
    bool linkClicked = false;
    int clickState = 0;
    QStickyNoteMenu* commentMenu = nullptr;
    QMenu* statusMenu = nullptr;
    QAction *actReply = nullptr, *actDeleteComment = nullptr, *actOpenInspector = nullptr;
    QAction *actStatusNone = nullptr, *actStatusAccepted = nullptr, *actStatusCancelled = nullptr,
            *actStatusCompleted = nullptr, *actStatusRejected = nullptr;
    bool formPressTaken = false;  // the form filler took the press: its release goes there too

    // ==== private: placing tools, measurements, redaction marks and recognised words ====
    void ConnectPlacingActions();
    // (end of block)

    // ==== private: in-place text editor and rich-text editor ====
    // (end of block)

    // ==== private: comment editors: frame, grips, callout handles, free text ====
    // (end of block)

    // ==== private: comment interaction, popups, replies and the floating toolbar ====
    // (end of block)

    // ==== private: selection setters, geometry, clipboard, deletion and object actions ====
    // (end of block)
};

// Makes every new page of every document a page view.
void InstallDocPageFactory();
