/*
 * Shows one PDF page as a Qt widget and carries out text search, pasting, decoration and
 * form-field work on it. Loading is lazy: LoadShapes parses the page, counts its annotations and
 * attaches it to the form environment, and the first paint triggers it if nothing else has. Text
 * search runs on a text page and finder that are built on demand and dropped together. Edits to
 * page objects go into the parsed object list and set objectsChanged_, which keeps that list in
 * memory until PrepareSave writes it back.
 */
#include "document/viewpagewidget.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstring>

#include "app/log/logger.h"
#include "document/pagedecorations.h"
#include "document/pageedits.h"
#include "document/pagetransforms.h"
#include "document/pasteplacement.h"
#include "document/qpdfdocument.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/text/cpdf_textpage.h"
#include "engine/text/cpdf_textpagefind.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_reference.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/render/qtdevice.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

CFX_WideString ToEngineText(const QString& text) {
    return CFX_WideString(text.toStdWString());
}

QString FromEngineText(const CFX_WideString& text) {
    return QString::fromStdWString(text.str());
}

}  // namespace

ViewingPageWidget::ViewingPageWidget(PageWidgetContext& context) : PageWidget(context) {
    // Qt does not erase the background of an opaque widget, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ViewingPageWidget::~ViewingPageWidget() {
    ReleaseTextPage();
}

// Runs its work once. The flag is set before the page check, so a widget without an engine page
// also counts as loaded, and GetSize then answers from the fallback size. AttachToForm comes last
// because it refuses a page that is not loaded.
void ViewingPageWidget::LoadShapes() {
    if (loaded_)
        return;
    loaded_ = true;
    if (!enginePage_)
        return;
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    ReloadAnnotShapes();
    AttachToForm();
}

// The form-fill environment learns of the page when the page loads (pages 0-5 at open, the
// others on first paint), and the page's open action runs then: a page nobody looked at has
// not been opened.
void ViewingPageWidget::AttachToForm() {
    if (attached_ || !loaded_ || !formHandle_ || !enginePage_)
        return;
    // Set before the calls into the form environment, so a nested call made while the page's open
    // action runs returns at the guard above.
    attached_ = true;
    FPDF_PAGE page = reinterpret_cast<FPDF_PAGE>(enginePage_.get());
    FORM_OnAfterLoadPage(page, formHandle_);
    FORM_DoPageAAction(page, formHandle_, FPDFPAGE_AACTION_OPEN);
}

// The widgets are gone from the page: the environment's view of the page is rebuilt from
// what is left, and the content parsed again with the flattened appearances.
void ViewingPageWidget::RefreshAfterFlatten() {
    // The environment has to let go of the page before its parsed content is released below.
    if (attached_)
        FORM_OnBeforeClosePage(reinterpret_cast<FPDF_PAGE>(enginePage_.get()), formHandle_);
    attached_ = false;
    ReleasePageCaches(true);
    if (loaded_ && enginePage_) {
        enginePage_->ParseContent();
        ReloadAnnotShapes();
        // Attached directly rather than through AttachToForm, so the page's open action does not
        // run a second time.
        attached_ = true;
        FORM_OnAfterLoadPage(reinterpret_cast<FPDF_PAGE>(enginePage_.get()), formHandle_);
    }
    update();
}

// Recounts the annotations from a temporary list. hasWidgets_ decides whether paintEvent draws
// form fields, so this has to run after annotations are added or removed.
void ViewingPageWidget::ReloadAnnotShapes() {
    hasWidgets_ = false;
    annotationCount_ = 0;
    if (!enginePage_)
        return;
    CPDF_AnnotList annots(enginePage_.get());
    annotationCount_ = annots.Count();
    for (int i = 0; i < annots.Count(); ++i)
        if (annots.GetAt(i)->GetSubtype() == "Widget")
            hasWidgets_ = true;
}

bool ViewingPageWidget::HasFormWidgets() {
    return loaded_ && hasWidgets_;
}

bool ViewingPageWidget::HasParsedContent() const {
    return enginePage_ && enginePage_->IsParsed();
}

// Does nothing when release is false. The text page goes first because it was built from the page
// content that may be dropped below.
void ViewingPageWidget::ReleasePageCaches(bool release) {
    if (!release || !enginePage_)
        return;
    ReleaseTextPage();
    enginePage_->ClearRenderCache();
    // Objects not yet written back live only in the parsed list: it stays until the save.
    if (!objectsChanged_)
        enginePage_->ReleaseParsedContent();
}

void ViewingPageWidget::UnloadPage() {
    ReleasePageCaches(true);
}

void ViewingPageWidget::SetGrid(double stepX, double stepY, int subdivisions, double left, double top,
                                double lineWidth, const QColor& colour, bool visible) {
    // Compared before the assignments below overwrite the old values; setting the same grid again
    // causes no repaint.
    const bool changed = stepX != gridStepX_ || stepY != gridStepY_ || subdivisions != gridSubdivisions_ ||
                         left != gridLeft_ || top != gridTop_ || lineWidth != gridLineWidth_ ||
                         colour != gridColour_ || visible != gridVisible_;
    gridStepX_ = stepX, gridStepY_ = stepY, gridSubdivisions_ = subdivisions, gridLeft_ = left, gridTop_ = top;
    gridLineWidth_ = lineWidth, gridColour_ = colour, gridVisible_ = visible;
    if (changed)
        update();
}

void ViewingPageWidget::SetZoom(double zoom) {
    if (zoom == zoom_)
        return;
    // Selection rectangles are kept in widget pixels: scale them with the page.
    for (QRect& r : selectionRects_) {
        // From zoom 1.0 to 1.5 the factor is 1.5, so a 30 by 40 rectangle at (10, 20) becomes 45
        // by 60 at (15, 30). The old zoom_ is needed here, so it is replaced after the loop.
        const double f = zoom / zoom_;
        r = QRect(int(r.left() * f), int(r.top() * f), int(r.width() * f), int(r.height() * f));
    }
    zoom_ = zoom;
}

void ViewingPageWidget::SetEditMode(int mode, bool keepSelection) {
    editMode_ = mode;
    if (!keepSelection)
        ClearSelection();
}

// Drops the highlight and the text that goes with it. The result tells whether there were
// rectangles to remove, which is also the condition for a repaint.
bool ViewingPageWidget::ClearSelection() {
    const bool had = !selectionRects_.isEmpty();
    selectionRects_.clear();
    selectedText_.clear();
    if (had)
        update();
    return had;
}

// The page area in PDF units used by the coordinate conversions here. Without an engine page it is
// a box of the fallback size with its corner at the origin.
CFX_FloatRect ViewingPageWidget::PageBox() const {
    return enginePage_ ? enginePage_->GetPageBBox()
                       : CFX_FloatRect(0, 0, float(fallbackSize_.width()), float(fallbackSize_.height()));
}

// Reads the boxes as the page declares them. Before LoadShapes has run it logs a message and
// leaves both arguments as the caller passed them.
void ViewingPageWidget::GetSize(CFX_FloatRect& mediaBox, CFX_FloatRect& cropBox) {
    if (!loaded_) {
        Logger::Instance()->Log("DocPageBase",
                    "Bad getSize due to page not fully initialized yet. Call LoadPageShapes on QPDFDocument before "
                    "call to getSize");
        return;
    }
    if (!enginePage_) {
        mediaBox = cropBox = PageBox();
        return;
    }
    CPDF_Object* media = enginePage_->GetPageAttr("MediaBox");
    CPDF_Array* mediaArray = media ? media->AsArray() : nullptr;
    // A missing or non-array MediaBox falls back to the page's bounding box, and below a missing
    // CropBox falls back to the media box just found.
    mediaBox = mediaArray ? mediaArray->GetRect() : PageBox();
    CPDF_Object* crop = enginePage_->GetPageAttr("CropBox");
    CPDF_Array* cropArray = crop ? crop->AsArray() : nullptr;
    cropBox = cropArray ? cropArray->GetRect() : mediaBox;
}

void ViewingPageWidget::SetPageBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox) {
    if (!enginePage_ || !enginePage_->GetPageDict())
        return;
    CPDF_Dictionary* dict = enginePage_->GetPageDict();
    dict->SetAtRect("MediaBox", mediaBox);
    dict->SetAtRect("CropBox", cropBox);
    // The geometry is worked out again from the boxes just written, so this has to follow both
    // SetAtRect calls and come before the repaint.
    enginePage_->RecalcGeometry();
    enginePage_->ClearRenderCache();
    update();
    emit changeShapes(unsigned(pageId_));
}

void ViewingPageWidget::RotatePage(int value, bool relative) {
    if (!RotateEnginePage(enginePage_.get(), value, relative))
        return;
    update();
    emit changeShapes(unsigned(pageId_));
}

// Takes a rectangle in page coordinates and repaints the widget area it covers at the current zoom
// and rotation.
void ViewingPageWidget::RepaintPageRect(double left, double top, double right, double bottom) {
    double x1 = left, y1 = top, x2 = right, y2 = bottom;
    PdfToDeviceCorners(x1, y1, x2, y2, GetRotation(), zoom_, PageBox());
    // Conversion can swap the corners, since page y grows upward and the page may be turned, hence
    // the min and max. Rounding outward plus one pixel covers antialiased edges: 10.2 to 20.7
    // becomes 9 to 22.
    const int l = int(std::floor(std::min(x1, x2))) - 1, r = int(std::ceil(std::max(x1, x2))) + 1;
    const int t = int(std::floor(std::min(y1, y2))) - 1, b = int(std::ceil(std::max(y1, y2))) + 1;
    update(QRect(QPoint(l, t), QPoint(r, b)));
}

// The rectangle is in widget pixels. The old place is repainted so that the previous caret
// disappears, and the new one is repainted when the caret is to be shown.
void ViewingPageWidget::UpdateCaret(const QRect& rect, bool visible) {
    const QRect old = caretVisible_ ? caretRect_ : QRect();
    caretRect_ = rect;
    caretVisible_ = visible;
    update(old.adjusted(-1, -1, 1, 1));
    if (visible)
        update(rect.adjusted(-1, -1, 1, 1));
}

// The mouse position converted to page units, with the fraction cut off: 72.9 gives 72. It reads
// the global cursor, so the pointer need not be over this widget.
int ViewingPageWidget::CursorPageX() {
    double x, y;
    DeviceToPdfPoint(mapFromGlobal(QCursor::pos()), x, y, GetRotation(), zoom_, PageBox());
    return int(x);
}

int ViewingPageWidget::CursorPageY() {
    double x, y;
    DeviceToPdfPoint(mapFromGlobal(QCursor::pos()), x, y, GetRotation(), zoom_, PageBox());
    return int(y);
}

// Paints in layers from the bottom up: white, page content with annotations, form fields, grid,
// selection and caret. The first paint also loads the page, which settles attached_ and
// hasWidgets_ before they are tested.
void ViewingPageWidget::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    if (!loaded_)
        LoadShapes();
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (enginePage_) {
        const int w = qRound(GetPageWidth() * zoom_);
        const int h = qRound(GetPageHeight() * zoom_);
        const QRect clip = event->rect();
        // QRect::right() and bottom() name the last pixel inside, while the engine's rectangle
        // ends one past it: a clip 100 pixels wide from 0 has right() 99 and becomes 0 to 100.
        FX_RECT deviceClip(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
        // Save and restore keep clip, transform or pen changes made during rendering away from the
        // layers painted afterwards.
        painter.save();
        RenderPageToQtDevice(nullptr, &painter, reinterpret_cast<FPDF_PAGE>(enginePage_.get()), 0, 0, w, h,
                             deviceClip, 0, FPDF_ANNOT, 0, 0);
        painter.restore();
        if (attached_ && hasWidgets_) {
            // Form fields over the content, with the environment's highlight and focus.
            painter.save();
            DrawFormFieldsToQtDevice(formHandle_, &painter, reinterpret_cast<FPDF_PAGE>(enginePage_.get()), 0, 0,
                                     w, h, deviceClip, 0);
            painter.restore();
        }
    }
    // Both steps must be positive: with a step of zero the loops below would never reach the
    // widget's edge.
    if (gridVisible_ && gridStepX_ > 0 && gridStepY_ > 0) {
        QPen pen(gridColour_);
        pen.setWidthF(gridLineWidth_);
        painter.setPen(pen);
        // Offset and step are in unzoomed units. With an offset of 10, a step of 20 and zoom 2,
        // lines fall at 20, 60, 100 and so on.
        for (double x = gridLeft_ * zoom_; x < width(); x += gridStepX_ * zoom_)
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        for (double y = gridTop_ * zoom_; y < height(); y += gridStepY_ * zoom_)
            painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    if (!selectionRects_.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 90, 255, 80));
        for (const QRect& r : selectionRects_)
            painter.drawRect(r);
    }
    if (caretVisible_)
        painter.fillRect(caretRect_, Qt::black);
}

void ViewingPageWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0)
        PageWidget::wheelEvent(delta);
    // An ignored wheel event is passed on by Qt to the parent widget, even when the base class was
    // given the delta above.
    event->ignore();
}

void ViewingPageWidget::mousePressEvent(QMouseEvent* event) {
    emit activatePage(FX_DWORD(pageId_));
    QWidget::mousePressEvent(event);
}

// ---- text ------------------------------------------------------------------------------------

bool ViewingPageWidget::EnsureTextFind() {
    if (find_)
        return true;
    if (!enginePage_)
        return false;
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    textPage_ = IPDF_TextPage::CreateTextPage(enginePage_.get());
    if (!textPage_ || !textPage_->ParseTextPage()) {
        textPage_.reset();
        return false;
    }
    find_ = std::make_unique<CPDF_TextPageFind>(textPage_.get());
    return true;
}

// The finder was created on a plain pointer to the text page, so it has to be destroyed first.
void ViewingPageWidget::ReleaseTextPage() {
    find_.reset();
    textPage_.reset();
}

// Converts a page rectangle to pixels at the given zoom. Search hits use zoom 1.0, which keeps
// them valid when the view's zoom changes.
QRect ViewingPageWidget::PageRectToScreen(const CFX_FloatRect& rect, double zoom) const {
    QRect out;
    CFX_FloatRect ordered = rect;
    ordered.Normalize();
    return PdfToDeviceQRect(out, ordered, zoom, enginePage_ ? enginePage_->GetPageRotation() : 0, PageBox());
}

// Appends one result per rectangle, so a match that the finder reports in two rectangles gives two
// entries. It releases the finder at the start and the end, so a FindNextOnPage walk in progress
// begins again at the page's first match.
void ViewingPageWidget::SearchPage(QList<search_st_t>& results, const QString& text, bool matchCase,
                                   bool wholeWord, bool includeComments) {
    (void)includeComments;  // comment hits need the page's comment shapes
    if (text.isEmpty())
        return;
    ReleaseTextPage();
    if (!EnsureTextFind())
        return;
    // Bit 1 asks for matching case and bit 2 for whole words; both together give 3. StartFind
    // tests bit 1 to decide on lower-casing.
    const int flags = (matchCase ? 1 : 0) | (wholeWord ? 2 : 0);
    if (StartFind(text, flags)) {
        do {
            for (const CFX_FloatRect& r : find_->GetRectArray()) {
                search_st_t hit;
                hit.page = controller_ ? controller_->FindPageById(pageId_) : -1;
                hit.index = -1;
                hit.text = text;
                hit.isText = true;
                hit.rect = PageRectToScreen(r, 1.0);
                hit.top = hit.rect.top();
                hit.line = SearchHitLine(*textPage_, r, text, matchCase);
                results.append(hit);
            }
        } while (find_->FindNext());
    }
    ReleaseTextPage();
}

// Starts over with a fresh text page and stops at the first match. On success the finder stays
// alive for FindNext and FindPrev; without a match it is released, so find_ is null again.
bool ViewingPageWidget::StartFind(const QString& text, int flags) {
    ReleaseTextPage();
    if (!EnsureTextFind())
        return false;
    // Without match case the finder compares with the page text lower-cased.
    const QString needle = (flags & 1) ? text : text.toLower();
    if (find_->FindFirst(ToEngineText(needle), flags, 0))
        return true;
    ReleaseTextPage();
    return false;
}

// Describes the finder's current match by its first rectangle, at zoom 1.0. Needs a live find_;
// when the match has no rectangles it returns false and leaves the hit unchanged.
bool ViewingPageWidget::FillFromFind(search_st_t& hit, const QString& text) {
    const std::vector<CFX_FloatRect> rects = find_->GetRectArray();
    if (rects.empty())
        return false;
    hit.page = controller_ ? controller_->FindPageById(pageId_) : -1;
    hit.index = find_->GetCurOrder();
    hit.text = text;
    hit.isText = true;
    hit.rect = PageRectToScreen(rects.front(), 1.0);
    hit.top = hit.rect.top();
    return true;
}

bool ViewingPageWidget::FindNextOnPage(search_st_t& hit, int start, const QString& text, bool matchCase,
                                       bool wholeWord, bool includeComments) {
    (void)includeComments;
    LoadShapes();
    const int flags = (matchCase ? 1 : 0) | (wholeWord ? 2 : 0);
    // A live finder continues with the text and flags it was started with; the text passed here
    // then only labels the hit. A new search text therefore needs a negative start, which goes
    // through StartFind.
    if (find_ && start >= 0)
        return find_->FindNext() && FillFromFind(hit, text);
    return StartFind(text, flags) && FillFromFind(hit, text);
}

bool ViewingPageWidget::FindPreviousOnPage(search_st_t& hit, int start, const QString& text, bool matchCase,
                                           bool wholeWord, bool includeComments) {
    (void)includeComments;
    LoadShapes();
    const int flags = (matchCase ? 1 : 0) | (wholeWord ? 2 : 0);
    // With no walk in progress, a backward search starts from the last match: it finds the first
    // one and steps forward until there are no more.
    if (!find_ || start < 0) {
        if (!StartFind(text, flags))
            return false;
        while (find_->FindNext()) {
        }
        return FillFromFind(hit, text);
    }
    return find_->FindPrev() && FillFromFind(hit, text);
}

// Replaces the selection with the hit. With nothing selected before, repainting the new rectangle
// is enough; otherwise the whole widget is repainted so that the old highlight goes too. A hit
// that is not text just clears the selection, and changeShapes is then emitted if there was one.
void ViewingPageWidget::ShowSearchResult(const search_st_t& hit) {
    const int before = selectionRects_.size();
    selectionRects_.clear();
    selectedText_.clear();
    if (hit.isText) {
        // Hits are stored at zoom 1.0 and the selection in widget pixels: at zoom 1.5 a 40 by 12
        // hit at (100, 50) is shown as 60 by 18 at (150, 75).
        const QRect r(int(hit.rect.left() * zoom_), int(hit.rect.top() * zoom_), int(hit.rect.width() * zoom_),
                      int(hit.rect.height() * zoom_));
        selectionRects_.append(r);
        selectedText_ = hit.text;
        if (before == 0)
            update(r.adjusted(-3, -3, 3, 3));
        emit changeShapes(unsigned(pageId_));
    }
    if (before > 0) {
        update();
        if (selectionRects_.isEmpty())
            emit changeShapes(unsigned(pageId_));
    }
}

// Fills the argument and returns the same text. For a selection, the result stays empty unless
// textCopyAllowed_ is set; for the whole page, it is empty when no text page can be built.
QString ViewingPageWidget::GetText(QString& text, bool selectionOnly) {
    text.clear();
    if (selectionOnly) {
        if (textCopyAllowed_)
            text = selectedText_;
        return text;
    }
    ReleaseTextPage();
    if (EnsureTextFind())
        text = FromEngineText(textPage_->GetPageText(0, -1));
    ReleaseTextPage();
    return text;
}

// ---- page and annotation edits ------------------------------------------------------------------

void ViewingPageWidget::ImportAnnotation(CPDF_Dictionary* annot) {
    if (!ImportAnnotationToPage(enginePage_.get(), document_, annot))
        return;
    // The imported annotation may be a form widget, so the count and hasWidgets_ are refreshed
    // before the repaint.
    ReloadAnnotShapes();
    update();
}

void ViewingPageWidget::DeleteAnnotationByObjNum(int objNum) {
    if (!RemoveAnnotationFromPage(enginePage_.get(), document_, objNum))
        return;
    ReloadAnnotShapes();
    if (controller_)
        controller_->SetModified(true);
    update();
}

namespace {

// An image object of the document over the pixels, drawn over the unit square.
std::unique_ptr<CPDF_ImageObject> MakeImageObject(CPDF_Document* document, const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    // Both formats use four bytes per pixel, which the row copy below relies on. The alpha variant
    // is used when the image has an alpha channel.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    CFX_DIBitmap bitmap;
    if (!bitmap.Create(pixels.width(), pixels.height(), alpha ? FXDIB_Argb : FXDIB_Rgb32))
        return nullptr;
    // Copied row by row because the two bitmaps may pad their rows differently. A row of 200
    // pixels takes 800 bytes.
    for (int y = 0; y < pixels.height(); ++y)
        memcpy(bitmap.GetScanline(y), pixels.constScanLine(y), size_t(pixels.width()) * 4);
    auto engineImage = std::make_shared<CPDF_Image>(document);
    if (!engineImage->SetImage(&bitmap, PDF_IMAGE_LOSSLESS_COMPRESS))
        return nullptr;
    auto object = std::make_unique<CPDF_ImageObject>();
    object->DefaultStates();
    object->m_pImage = engineImage;
    // The matrix is left to the caller, which has to set it and then recalculate the bounding box.
    return object;
}

}  // namespace

// Stretches the image, or the chosen part of it, over the whole page box without keeping its
// proportions.
void ViewingPageWidget::PlaceImageOnPage(const QImage& image, const QRect& sourceRect) {
    if (!enginePage_ || !document_ || image.isNull())
        return;
    // An invalid source rectangle means the whole image. A valid one is cut to the image: 50 by 50
    // at (80, 0) in a 100 by 100 image leaves 20 by 50.
    const QRect part = sourceRect.isValid() ? sourceRect.intersected(image.rect()) : image.rect();
    if (part.isEmpty())
        return;
    std::unique_ptr<CPDF_ImageObject> object = MakeImageObject(document_, image.copy(part));
    if (!object)
        return;
    // The existing objects must be in the list before the new one is appended, so that it comes
    // after them and is drawn on top.
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    const CFX_FloatRect box = PageBox();
    // Maps the unit square onto the page box. For a 612 by 792 box at the origin, the corner (1,
    // 1) lands on (612, 792).
    object->m_Matrix = CFX_Matrix(box.Width(), 0, 0, box.Height(), box.left, box.bottom);
    object->CalcBoundingBox();
    enginePage_->GetPageObjectList()->Append(std::move(object));
    objectsChanged_ = true;
    enginePage_->ClearRenderCache();
    update();
}

// The mouse position in view units at zoom 1, rounded to whole numbers: at zoom 2, pixel 301 gives
// 150.5 and so 151. A zoom that is not positive is treated as 1.
QPointF ViewingPageWidget::CursorInView() const {
    const QPoint p = mapFromGlobal(QCursor::pos());
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    return QPointF(qRound(p.x() / z), qRound(p.y() / z));
}

// Inserts copied objects and annotations. One plan is made for the whole set and each item's
// centre is taken from it. If nothing could be inserted, the document is not marked as modified,
// though the selection has already been cleared.
void ViewingPageWidget::PasteObjectsAt(QVector<PageCopyRecord>& records, bool atCopyPosition) {
    LoadShapes();
    if (!enginePage_ || !document_ || records.isEmpty())
        return;
    ClearSelection();
    const int rotation = GetRotation();
    const CFX_FloatRect box = PageBox();
    const PastePlan plan =
        PlanPaste(records, CursorInView(), PageRectToView(box, rotation, box), !atCopyPosition);
    bool objects = false, annots = false;
    for (const PageCopyRecord& record : records) {
        const QPointF centre = PastedItemCentre(record, plan);
        // The comparison binds tighter than the |=, so the flag records whether at least one
        // insertion gave a non-negative index. The insertion runs for each such record, whatever
        // the flag already holds.
        if (record.pastedObject)
            objects |= InsertPastedObject(enginePage_.get(), record, centre, rotation) >= 0;
        else if (record.pastedAnnotation)
            annots |= InsertPastedAnnotation(enginePage_.get(), document_, record, centre, rotation) != nullptr;
    }
    if (!objects && !annots)
        return;
    // Pasted annotations alone do not set the flag, as it stands for page objects that PrepareSave
    // has to write.
    objectsChanged_ |= objects;
    if (annots)
        ReloadAnnotShapes();
    if (controller_)
        controller_->SetModified(true);
    emit changeShapes(pageId_);
    update();
}

// Adds the image as a new top object near the place worked out from the cursor, upright as the
// reader sees the page. Size and position are found in view units first and then converted to page
// space.
void ViewingPageWidget::PasteImage(const QImage& image) {
    LoadShapes();
    if (!enginePage_ || !document_ || image.isNull())
        return;
    std::unique_ptr<CPDF_ImageObject> object = MakeImageObject(document_, image);
    if (!object)
        return;
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    ClearSelection();
    const int rotation = GetRotation();
    const CFX_FloatRect box = PageBox();
    const QSizeF size = PastedImageSize(image);
    const QRectF page = PageRectToView(box, rotation, box);
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    // The image stands upright on the page as shown.
    const QSizeF shown = rotation % 2 ? size.transposed() : size;
    // The position is divided by the zoom because the conversions below work at zoom 1.0.
    const QPointF centre = PastePosition(shown, CursorInView(), page.size(), z) / z;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Two opposite corners are converted; rotation and the upward y axis can swap them, so they
    // are put in order before the rectangle is built.
    DeviceToPdfPoint(centre - QPointF(shown.width() / 2, shown.height() / 2), x1, y1, rotation, 1.0, box);
    DeviceToPdfPoint(centre + QPointF(shown.width() / 2, shown.height() / 2), x2, y2, rotation, 1.0, box);
    CFX_FloatRect placed(float(std::min(x1, x2)), float(std::min(y1, y2)), float(std::max(x1, x2)),
                         float(std::max(y1, y2)));
    // The unit square turned with the page, so the image's top row is at the top as shown.
    CFX_Matrix turn;
    switch (rotation & 3) {
    // One quarter turn sends (x, y) to (1 - y, x), so the image's top row, y = 1, lands on x = 0.
    // That left edge of the page is at the top when the page is shown turned clockwise.
    case 1: turn = CFX_Matrix(0, 1, -1, 0, 1, 0); break;
    case 2: turn = CFX_Matrix(-1, 0, 0, -1, 1, 1); break;
    case 3: turn = CFX_Matrix(0, -1, 1, 0, 0, 1); break;
    default: break;
    }
    CFX_Matrix matrix = turn;
    // The turn has to come first, inside the unit square; scaling and moving into the target
    // rectangle follow.
    matrix.Concat(CFX_Matrix(placed.Width(), 0, 0, placed.Height(), placed.left, placed.bottom));
    object->m_Matrix = matrix;
    object->CalcBoundingBox();
    enginePage_->GetPageObjectList()->Append(std::move(object));
    objectsChanged_ = true;
    enginePage_->ClearRenderCache();
    if (controller_)
        controller_->SetModified(true);
    emit changeShapes(pageId_);
    update();
}

// Returns false when placing fails, signalled by a negative result, and the page is then neither
// marked as changed nor repainted.
bool ViewingPageWidget::AddFormObject(std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                                      const DecorationPlacement* placement, const QRectF* target,
                                      double referenceLine) {
    if (!enginePage_ || !form)
        return false;
    if (PlaceFormObjectOnPage(enginePage_.get(), form, point, placement, target, referenceLine) < 0)
        return false;
    objectsChanged_ = true;
    enginePage_->ClearRenderCache();
    update();
    return true;
}

// Returns true when at least one decoration was removed; with none removed, the page is not marked
// for writing.
bool ViewingPageWidget::RemoveDecorations(int position, const QString& key, int kind) {
    if (!enginePage_ || RemovePageDecorations(enginePage_.get(), position, key, kind) == 0)
        return false;
    objectsChanged_ = true;
    enginePage_->ClearRenderCache();
    update();
    return true;
}

bool ViewingPageWidget::HasDecoration(int kind) {
    return PageHasDecoration(enginePage_.get(), kind);
}

void ViewingPageWidget::PrepareSave(FontSubsetCollection& subsets, bool keepTextEditor) {
    (void)keepTextEditor;
    // Only a page whose objects changed is written again; every other page stays as loaded.
    if (!objectsChanged_ || !enginePage_)
        return;
    PageContentWriter writer(enginePage_.get(), &subsets);
    writer.GenerateContent();
    // With the objects written back, ReleasePageCaches may drop the parsed list again, and another
    // save without new edits skips this page.
    objectsChanged_ = false;
}
