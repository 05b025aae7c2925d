// The page widget that shows a page without page-object shapes: it loads the engine page on
// first need, paints through the Qt render device, searches and highlights text, and answers
// the page geometry. The page view's widget takes its place once installed.
#pragma once

#include <QList>
#include <QRect>

#include <memory>

#include "document/pagewidget.h"

class CPDF_TextPageFind;
class IPDF_TextPage;

class ViewingPageWidget : public PageWidget {
    Q_OBJECT
public:
    explicit ViewingPageWidget(PageWidgetContext& context);
    ~ViewingPageWidget() override;

    void LoadShapes() override;
    bool ShapesLoaded() const override { return loaded_; }
    void ReleasePageCaches(bool release) override;
    void UnloadPage() override;
    void SetGrid(double stepX, double stepY, int subdivisions, double left, double top, double lineWidth,
                 const QColor& colour, bool visible) override;
    void SetZoom(double zoom) override;
    void GetSize(CFX_FloatRect& mediaBox, CFX_FloatRect& cropBox) override;
    void SetPageBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox) override;
    void RotatePage(int value, bool relative) override;
    void RepaintPageRect(double left, double top, double right, double bottom) override;
    void UpdateCaret(const QRect& rect, bool visible) override;
    int CursorPageX() override;
    int CursorPageY() override;
    void SearchPage(QList<search_st_t>& results, const QString& text, bool matchCase, bool wholeWord,
                    bool includeComments) override;
    bool FindNextOnPage(search_st_t& hit, int start, const QString& text, bool matchCase, bool wholeWord,
                        bool includeComments) override;
    bool FindPreviousOnPage(search_st_t& hit, int start, const QString& text, bool matchCase, bool wholeWord,
                            bool includeComments) override;
    void ShowSearchResult(const search_st_t& hit) override;
    QString GetText(QString& text, bool selectionOnly) override;
    bool HasFormWidgets() override;
    void AttachToForm() override;
    void RefreshAfterFlatten() override;
    void ReloadAnnotShapes() override;
    void SetEditMode(int mode, bool keepSelection) override;
    void SetTool(int tool) override { tool_ = tool; }
    void SetTextCopyAllowed(bool allowed) override { textCopyAllowed_ = allowed; }
    void SetCanCopy(bool allowed) override { textCopyAllowed_ = allowed; }
    bool ClearSelection() override;
    void ImportAnnotation(CPDF_Dictionary* annot) override;
    void DeleteAnnotationByObjNum(int objNum) override;
    void PlaceImageOnPage(const QImage& image, const QRect& sourceRect) override;
    bool AddFormObject(std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                       const DecorationPlacement* placement, const QRectF* target, double referenceLine) override;
    bool RemoveDecorations(int position, const QString& key, int kind) override;
    // Pasted copy records and images go onto the engine page (pasteplacement.h); text needs the
    // page view's in-place editor.
    void PasteObjectsAt(QVector<PageCopyRecord>& records, bool atCopyPosition) override;
    void PasteImage(const QImage& image) override;
    bool HasDecoration(int kind) override;
    void PrepareSave(FontSubsetCollection& subsets, bool keepTextEditor) override;
    // Renders for printing and export (viewpagewidget_render.cpp).
    bool RenderToImage(QImage& image, double zoom, bool grayscale, bool transparent, bool annotations,
                       bool currentView, int layerMode) override;
    bool PaintToPainter(QPainter* painter, const QRect& target, double zoom, bool grayscale, bool annotations,
                        bool currentView, int layerMode) override;
    bool RenderToDevice(QPainter* painter, const QRect& target, bool grayscale, bool annotations) override;
    QRect VisiblePageRect() const override;
    // True while the page's object list differs from its content stream.
    bool ObjectsChanged() const { return objectsChanged_; }

    // For tests and the controller's checks.
    bool HasParsedContent() const;
    QList<QRect> SelectionRects() const { return selectionRects_; }
    QRect CaretRect() const { return caretVisible_ ? caretRect_ : QRect(); }
    int PaintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool EnsureTextFind();
    void ReleaseTextPage();
    CFX_FloatRect PageBox() const;
    // The cursor in view units (page-widget pixels over the zoom, rounded).
    QPointF CursorInView() const;
    QRect PageRectToScreen(const CFX_FloatRect& rect, double zoom) const;
    bool StartFind(const QString& text, int flags);
    bool FillFromFind(search_st_t& hit, const QString& text);

    bool loaded_ = false;
    bool attached_ = false;  // the form-fill environment knows the page
    bool hasWidgets_ = false;
    int annotationCount_ = 0;
    std::unique_ptr<IPDF_TextPage> textPage_;
    std::unique_ptr<CPDF_TextPageFind> find_;
    QList<QRect> selectionRects_;
    QString selectedText_;
    QRect caretRect_;
    bool caretVisible_ = false;
    bool gridVisible_ = false;
    double gridStepX_ = 0, gridStepY_ = 0, gridLeft_ = 0, gridTop_ = 0, gridLineWidth_ = 0;
    int gridSubdivisions_ = 0;
    QColor gridColour_;
    int tool_ = 0;
    int editMode_ = 5;
    bool textCopyAllowed_ = true;
    bool objectsChanged_ = false;
    int paintCount_ = 0;
};
