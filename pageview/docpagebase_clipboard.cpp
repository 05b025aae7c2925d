// Copy, cut and paste of page objects and annotations, pasting images and text (a web address
// becomes text, an underline and a link), and deleting the selection, a path node or a comment.
#include "pageview/docpagebase.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include <freetype/freetype.h>

#include "app/util/textformatting.h"
#include "document/documentservices.h"
#include "document/editmode.h"
#include "document/pagecopyrecord.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "document/pasteplacement.h"
#include "document/qpdfdocument.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "model/pageundorecord.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapepath.h"

namespace {

// Each edge moves outward by the same amount, so a 10 by 10 rectangle grown by 3 becomes 16 by 16.
// It makes repaints cover what is drawn just outside a shape's own rectangle.
QRect GrownRect(const QRect& r, int by) {
    return r.adjusted(-by, -by, by, by);
}

// The document's interactive form reads its fields again from every page.
void ReloadFormFields(FPDF_FORMHANDLE formHandle) {
    // The form handle is the environment under an opaque type. Each link of the chain may be null,
    // and then nothing is reloaded.
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle);
    CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
    if (CPDFSDK_InterForm* form = sdk ? sdk->GetInterForm() : nullptr)
        form->GetInterForm()->Reload();
}

}  // namespace

// The global cursor position becomes a widget position and is then divided by the zoom, so
// placement does not depend on magnification: at zoom 2 the pixel (301, 200) gives (151, 100). A
// zoom of zero or less counts as 1, which avoids a division by zero. With the pointer outside the
// widget the result can be negative or beyond the page.
QPointF DocPageBase::CursorInView() {
    const QPoint p = mapFromGlobal(QCursor::pos());
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    return QPointF(qRound(p.x() / z), qRound(p.y() / z));
}

// ---- copy and cut ---------------------------------------------------------------------------------------

void DocPageBase::CopySelected(QVector<PageCopyRecord>& clipboard) {
    // What an earlier copy left on the system clipboard must not outlive this one. The page
    // objects themselves travel in the records, which are appended to the vector without emptying
    // it, so a caller who wants just this selection passes an empty one.
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(QString());
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        // Text blocks yield no record. DeleteSelected treats them apart as well and removes no
        // engine object for them.
        if (!InSelection(i) || shape->IsTextBlock())
            continue;
        PageCopyRecord record;
        record.sourceDocument = document_;
        record.sourcePageId = pageId_;
        record.sourceRect = shape->GetRectF();
        if (shape->IsAnnotation()) {
            CPDF_Dictionary* dict = static_cast<AnnotShape*>(shape)->GetAnnotDict();
            if (!dict)
                continue;
            // The record owns a clone, because CutSelected deletes the original annotation
            // directly after the copy.
            std::shared_ptr<CPDF_Dictionary> copy(dict->CloneDictionary().release());
            // A widget travels as a field of its own, its name and value taken from its parents.
            if (shape->IsWidget() && !copy->KeyExist("T"))
                for (CPDF_Dictionary* parent = dict->GetDictBy("Parent"); parent; parent = parent->GetDictBy("Parent"))
                    if (parent->KeyExist("T")) {
                        copy->SetAtString("T", parent->GetStringBy("T"));
                        // Only keys the widget lacks are filled in, so its own values win: a
                        // widget with its own DA under a parent with FT, V and DA gains FT and V
                        // and keeps its DA. The walk ends at the nearest ancestor that has a name.
                        for (const char* key : {"FT", "Ff", "V", "DV", "DA", "Opt"})
                            if (!copy->KeyExist(key) && parent->GetElementValue(key))
                                copy->SetAt(key, parent->GetElementValue(key)->Clone());
                        break;
                    }
            // A nonzero object number means the OC entry is an indirect object. It is then stored
            // as a reference, so the copy shares it with the original and carries no duplicate. A
            // direct one has the number 0 and stays as cloned.
            if (CPDF_Object* oc = dict->GetElementValue("OC"); oc && oc->GetObjNum())
                copy->SetAtReference("OC", document_, oc->GetObjNum());
            // Both entries tie the annotation to other dictionaries. Without them the copy stands
            // alone, which is why the inherited field values had to be pulled in first.
            copy->RemoveAt("Parent");
            copy->RemoveAt("Popup");
            record.annotation = copy;
        } else {
            CPDF_PageObject* object = shape->GetPageObject();
            if (!object)
                continue;
            // With several images selected, just the active one reaches the system clipboard,
            // which is set to a single image here. The others travel as records.
            if (i == activeIndex && shape->IsImage()) {
                bool isMask = false;
                const QImage image = static_cast<PdfShapeImage*>(shape)->GetImage(
                    &isMask, enginePage_ ? enginePage_->m_pResources : nullptr);
                if (!image.isNull())
                    QApplication::clipboard()->setImage(image);
            }
            // As with annotations, the record holds a clone of its own, so removing or editing the
            // page object later does not change what gets pasted.
            record.object = std::shared_ptr<CPDF_PageObject>(object->Clone().release());
        }
        clipboard.append(record);
    }
}

void DocPageBase::CutSelected(QVector<PageCopyRecord>& clipboard) {
    // The copy has to come first, since DeleteSelected frees the shapes and takes their objects
    // off the page.
    CopySelected(clipboard);
    // DeleteSelected reads this flag through the pointer. True makes it emit changeShapes at its
    // end, while false or a null pointer keeps it quiet.
    bool emitChange = true;
    DeleteSelected(&emitChange);
}

// ---- paste ------------------------------------------------------------------------------------------------------

void DocPageBase::PasteObjectsAt(QVector<PageCopyRecord>& records, bool atCopyPosition) {
    EnsureShapeList();
    // The flag changes its sense on the way: pasting at the copy position means not pasting at the
    // mouse.
    PasteObjects(records, !atCopyPosition);
}

void DocPageBase::PasteObjects(QVector<PageCopyRecord>& clipboard, bool atMouse) {
    EnsureShapeList();
    // The old selection is dropped before the checks, so even a paste from an empty clipboard
    // deselects.
    ClearSelection();
    if (!enginePage_ || !document_ || clipboard.isEmpty())
        return;
    // The page's own objects must be in the object list before a new one joins them, or the index
    // returned for it would not match the list.
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    const CFX_FloatRect box = pageBox;
    // One plan serves the whole clipboard, and each record's centre is taken from it. The page box
    // is converted to view space because the cursor position is given there too.
    const PastePlan plan = PlanPaste(clipboard, CursorInView(), PageRectToView(box, rotation, box), atMouse);
    CPDFSDK_PageView* view = GetPageView();
    bool any = false;
    for (const PageCopyRecord& record : clipboard) {
        const QPointF centre = PastedItemCentre(record, plan);
        // A record is placed only when its pastedObject or pastedAnnotation is set. CopySelected
        // fills object and annotation instead, so a record without the pasted counterpart passes
        // through here with no effect.
        if (record.pastedObject) {
            const int n = InsertPastedObject(enginePage_.get(), record, centre, rotation);
            if (n < 0)
                continue;
            // Set before the shape is made, because the page content has changed even if no shape
            // comes of it.
            objectsChanged = true;
            PDFShape* shape = MakeShapeForObject(enginePage_->GetPageObjectList()->GetObjectAt(n));
            if (!shape)
                continue;
            shape->SetSelected(true);
            // The shape takes the object's place in the engine's list, which keeps page objects in
            // drawing order. The index is clamped because the shape list can be shorter: n = 12
            // with 10 shapes inserts at 10. Annotation shapes are appended at the end.
            shapes.insert(std::min(n, int(shapes.size())), shape);
            any = true;
        } else if (record.pastedAnnotation && view) {
            // The insertion may leave the dictionary as the last entry of Annots. It is taken out
            // again only when that last entry is this very dictionary, so no other annotation can
            // be dropped by mistake.
            CPDF_Dictionary* dict =
                InsertPastedAnnotation(enginePage_.get(), document_, record, centre, rotation);
            if (!dict)
                continue;
            // The engine page view adds it to the page itself.
            if (CPDF_Array* annots = enginePage_->GetFormDict()->GetArrayBy("Annots"))
                if (annots->GetCount() > 0 && annots->GetDictAt(annots->GetCount() - 1) == dict)
                    annots->RemoveAt(annots->GetCount() - 1);
            dict->RemoveAt("P");
            CPDFSDK_Annot* annot = view->AddAnnot(dict);
            ReloadFormFields(formHandle_);
            if (!annot)
                continue;
            AnnotShape* shape = CreateAnnotShape(&pageBox, largeGrips ? 1 : 0, zoom_, rotation, annot);
            if (!shape)
                continue;
            shape->SetZoom(zoom_);
            shape->RewriteActions();
            shape->EnsureOwnAppearance();
            shape->SetSelected(true);
            shapes.append(shape);
            FlagShapeChanged(shape);
            any = true;
        }
    }
    // If no record produced a shape, there is no undo step, no signal and no repaint.
    if (!any)
        return;
    enginePage_->ClearRenderCache();
    // The selection was cleared at the start and each new shape was selected as it came, so the
    // pasted shapes are the selected ones when the step is recorded.
    RecordNewShapes();
    emit changeShapes(pageIndex);
    update();
}

void DocPageBase::PasteImage(const QImage& image) {
    EnsureShapeList();
    if (!enginePage_ || !document_ || image.isNull())
        return;
    // Pixels from the clipboard are kept exactly (screenshots, drawings): no JPEG.
    std::unique_ptr<CPDF_ImageObject> object = CreateImageObject(image, document_, QRectF(), true);
    if (!object)
        return;
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    objectsChanged = true;
    ClearSelection();
    tool = None;
    emit canselAllSesions();
    // Append takes over the object and leaves the smart pointer empty, so the plain pointer has to
    // be saved before the move.
    CPDF_PageObject* raw = object.get();
    const int n = enginePage_->GetPageObjectList()->Append(std::move(object));
    PDFShape* shape = MakeShapeForObject(raw);
    if (!shape)
        return;
    // The size is set before the bounds are read, because the position below is worked out from
    // the final width and height.
    const QSizeF size = PastedImageSize(image);
    shape->SetWidth(size.width());
    shape->SetHeight(size.height());
    const QRectF b = shape->GetRectF();
    const QRectF page(QPointF(), QSizeF(GetPageWidth(), GetPageHeight()));
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    const QPointF target = PastePosition(b.size(), CursorInView(), page.size(), z);
    // The screen rectangle carries the grip margin around the bounds.
    const QPointF margin = QPointF(shape->GetRect().topLeft()) - b.topLeft() * z;
    // The target is treated as the wanted centre, so half the zoomed size is taken off. With
    // bounds of 100 by 60, zoom 2 and a target of (400, 300), the move is (300, 240) plus the
    // margin.
    shape->MoveByScreenDelta(target - QPointF(b.width() * z / 2, b.height() * z / 2) + margin);
    shapes.insert(std::min(n, int(shapes.size())), shape);
    // SetActiveShape works by index, so the shape must already be in the list. It also has to be
    // active before RecordNewShapes runs.
    SetActiveShape(shapes.indexOf(shape), true);
    enginePage_->ClearRenderCache();
    RecordNewShapes();
    RepaintShape(shape, paintMargin);
}

// A new text object for pasted text in the document's default font, its baseline at the top
// left of the page; null without a usable font.
static std::unique_ptr<CPDF_TextObject> MakePastedText(QPDFDocument* controller, CPDF_Document* document,
                                                       const QString& text) {
    if (!controller || !document)
        return nullptr;
    const QByteArray key = controller->AddDefaultFont();
    // An empty key means no default font could be added. In that case, and when the lookup finds
    // nothing, the caller gets null and pastes no text.
    CPDF_Font* font =
        key.isEmpty() ? nullptr
                      : CPDF_DocPageData::FromDocument(document)->FindAddedFont(CFX_ByteString(key.constData()), true);
    if (!font)
        return nullptr;
    auto object = std::make_unique<CPDF_TextObject>();
    object->DefaultStates();
    object->m_TextState.GetModify()->m_FontSize = 12;
    object->m_TextState.SetFont(font);
    std::vector<uint32_t> codes, unicodes;
    // A text object is a single line here, so each run of line breaks and tabs becomes one space:
    // "a", a line break, a tab and "b" give "a b".
    const QString line = QString(text).replace(QRegularExpression("[\\r\\n\\t]+"), " ").trimmed();
    // Going through UCS-4 handles a character outside the basic plane as one code point and not as
    // two surrogates.
    for (uint u : line.toUcs4()) {
        // A font that is subset on save takes FreeType glyph indices as its codes, while other
        // fonts map the character through their own encoding. A glyph index does not tell which
        // character it stood for, so the Unicode values are kept in a parallel list.
        const uint32_t code = font->IsSubsetOnSave() && font->GetFace()
                                  ? FT_Get_Char_Index(font->GetFace(), u)
                                  : font->CharCodeFromUnicode(wchar_t(u));
        codes.push_back(code);
        unicodes.push_back(u);
    }
    // Text made of nothing but white space is empty after trimming and gives no object.
    if (codes.empty())
        return nullptr;
    // The lists run in parallel: both float lists get one zero for each code, and as many Unicode
    // values follow.
    object->SetItems(codes, std::vector<float>(codes.size(), 0), std::vector<float>(codes.size(), 0));
    object->SetCharUnicodes(unicodes);
    object->SetPosition(0, 0);
    // Comes last, when the font, the size, the codes and the position are all in place.
    object->RecalcPositionData();
    return object;
}

int DocPageBase::PasteTextObject(const QString& text) {
    EnsureShapeList();
    const bool isUrl = LooksLikeUrl(text.trimmed());
    ClearSelection();
    // The current tool and its sessions end before the checks, so they end even if no text can be
    // pasted.
    tool = None;
    emit canselAllSesions();
    if (!enginePage_ || !document_)
        return 2;
    std::unique_ptr<CPDF_TextObject> object = MakePastedText(controller_, document_, text);
    if (!object)
        return 2;
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    CPDF_PageObject* raw = object.get();
    const int n = enginePage_->GetPageObjectList()->Append(std::move(object));
    PDFShape* textShape = MakeShapeForObject(raw);
    if (!textShape)
        return 2;
    shapes.insert(std::min(n, int(shapes.size())), textShape);
    objectsChanged = true;
    const double z = zoom_ > 0 ? zoom_ : 1.0;
    const QRectF b = textShape->GetRectF();
    const QPointF target = PastePosition(b.size(), CursorInView(), QSizeF(GetPageWidth(), GetPageHeight()), z);
    const QRect screen = textShape->GetRect();
    // The text is centred by its screen rectangle, whose halves are whole numbers: a width of 101
    // moves it back by 50.
    textShape->MoveByScreenDelta(target - QPointF(screen.width() / 2, screen.height() / 2));
    // Collects the text and, for a web address, its underline and link, so that they can be
    // selected together for one undo step.
    QList<PDFShape*> added{textShape};
    if (isUrl) {
        const QColor blue(2, 2, 230);
        textShape->SetTextColors(blue, blue);
        // The underline and the link are laid out from this box, so it is recalculated after the
        // text has been moved and coloured.
        raw->CalcBoundingBox();
        textShape->UpdateBounds();
        const CFX_FloatRect area = raw->GetBBox();
        MarkupRect marked;
        marked.x1 = area.left, marked.x2 = area.right, marked.y1 = area.top, marked.y2 = area.bottom;
        CPDFSDK_PageView* view = GetPageView();
        if (CPDF_Dictionary* underline =
                CreateTextMarkupAnnot(document_, area.left, area.right, area.bottom, area.top, 1, {marked}, rotation);
            underline && view) {
            if (CPDFSDK_Annot* annot = view->AddAnnot(underline))
                if (AnnotShape* shape = CreateAnnotShape(&pageBox, largeGrips ? 1 : 0, zoom_, rotation, annot)) {
                    shape->SetCommentProperties(blue, 1, 1, -1);
                    shapes.append(shape);
                    added.append(shape);
                    // The underline counts as a comment and the link below as a form change, so
                    // each raises its own flag.
                    commentsChanged = true;
                }
        }
        // Without a page dictionary the link is created with page object number 0.
        const int pageObjNum = enginePage_->GetFormDict() ? int(enginePage_->GetFormDict()->GetObjNum()) : 0;
        if (CPDF_Dictionary* link = CreateFieldAnnotDict(document_, area.left, area.right, area.bottom, area.top, 9,
                                                         pageObjNum, rotation * 90, CFX_WideString());
            link && view) {
            if (CPDFSDK_Annot* annot = view->AddAnnot(link))
                if (AnnotShape* shape = CreateAnnotShape(&pageBox, largeGrips ? 1 : 0, zoom_, rotation, annot)) {
                    // The address is only followed later, through the controller's confirmation.
                    PDFActionList actions(0, nullptr, nullptr, document_);
                    // AddAction returns the slot of the new action, and the address is then
                    // written into that slot.
                    const int position = actions.AddAction("URI");
                    actions.SetURI(text.trimmed().toUtf8(), position);
                    // Save returns the object number of the stored action. Only a positive number
                    // is attached, so if saving fails the link shape stays without an action.
                    const int actionObjNum = actions.Save();
                    if (actionObjNum > 0)
                        shape->SetTriggerAction(actionObjNum, -1);
                    shapes.append(shape);
                    added.append(shape);
                    formsChanged = true;
                }
        }
        emit changeShapes(pageIndex);
    }
    // All added shapes are selected while the step is recorded. Afterwards the underline and the
    // link are deselected, and the text alone stays selected and active.
    for (PDFShape* shape : added)
        shape->SetSelected(true);
    activeIndex = shapes.indexOf(textShape);
    enginePage_->ClearRenderCache();
    RecordNewShapes();
    for (PDFShape* shape : added)
        if (shape != textShape)
            shape->SetSelected(false);
    RepaintShape(textShape, paintMargin);
    update();
    emit changeShapes(pageIndex);
    return 2;
}

// ---- deletion -----------------------------------------------------------------------------------------------------

bool DocPageBase::IsEligibleInMode(int index) {
    if (index < 0 || index >= shapes.size())
        return false;
    PDFShape* shape = shapes[index];
    // A mode not listed here makes no shape eligible, so counting gives 0 and the search for a
    // next shape gives -1. Text blocks count in text mode only while text is edited as blocks.
    switch (editMode) {
    case EditAllObjects: return true;
    case EditText:
        return (editTextAsBlocks && shape->IsTextBlock()) || shape->IsText() || shape->IsRichTextContainer();
    case EditVectorImages: return shape->IsPathOrShading();
    case EditImages: return shape->IsImage();
    case EditForms: return shape->IsFormField();
    default: return false;
    }
}

int DocPageBase::CountEditableShapes() {
    EnsureShapeList();
    int count = 0;
    for (int i = 0; i < shapes.size(); ++i)
        if (IsEligibleInMode(i))
            ++count;
    return count;
}

int DocPageBase::NextSelectableIndex() {
    // The search goes forward from the shape after the active one, then back from the active one
    // itself to the start. With activeIndex at -1 the forward pass covers the whole list. The
    // backward pass clamps its start, because the active index may lie past the end after a
    // removal.
    for (int i = activeIndex + 1; i < shapes.size(); ++i)
        if (IsEligibleInMode(i))
            return i;
    for (int i = std::min(activeIndex, int(shapes.size()) - 1); i >= 0; --i)
        if (IsEligibleInMode(i))
            return i;
    return -1;
}

void DocPageBase::DeleteSelected(bool* emitChange) {
    if (!enginePage_)
        return;
    PDFShape* active = activeIndex >= 0 && activeIndex < shapes.size() ? shapes[activeIndex] : nullptr;
    // While the nodes of a path are being edited, the command is about a node. The path itself is
    // not deleted in this branch, not even when no node could be removed.
    if ((editMode == EditAllObjects || editMode == EditVectorImages) && tool == None && active && active->IsPath() &&
        nodeEditing) {
        // Taken before the node goes, because the path may shrink. Both the old and the new area
        // have to be repainted.
        const QRect old = active->GetRect();
        if (!static_cast<PdfShapePath*>(active)->DeleteGrabbedNode())
            return;
        setCursor(Qt::ArrowCursor);
        update(GrownRect(old, paintMargin));
        RepaintShape(active, paintMargin);
        objectsChanged = true;
        enginePage_->ClearRenderCache();
        undoRecordOpen = true;
        CommitUndoRecord(-1, -1);
        if (emitChange && *emitChange)
            emit changeShapes(pageIndex);
        return;
    }
    // The record holds exactly the shapes that go, as they are now.
    const int hover = hoverIndex;
    hoverIndex = -1;
    pendingUndo = SnapshotSelection();
    hoverIndex = hover;
    CPDFSDK_PageView* view = GetPageView();
    bool signature = false, any = false;
    // Where the next selection is looked for from once the selected shapes are gone, and the
    // shapes that go, chosen before the active index is let go.
    int anchor = activeIndex;
    QSet<PDFShape*> going;
    for (int i = 0; i < shapes.size(); ++i)
        if (InSelection(i))
            going.insert(shapes[i]);
    // The index advances only past shapes that stay. After a removal the next shape has moved into
    // the same place.
    for (int i = 0; i < shapes.size();) {
        PDFShape* shape = shapes[i];
        if (!going.contains(shape)) {
            ++i;
            continue;
        }
        const QRect old = shape->GetRect();
        // Out of the list first, the indices past it moved down: deleting the engine's
        // annotation tells the panels, which read the page's shapes and its active one again and
        // must not meet this shape with its annotation gone.
        if (i == hoverIndex)
            hoverIndex = -1;
        else if (i < hoverIndex)
            --hoverIndex;
        // The anchor drops by one for each removal at or before it. With five shapes, 1 and 3
        // selected and 3 active, it goes from 3 to 2 and then to 1. The search then starts at
        // index 2, where the former shape 4 now stands.
        if (i <= anchor)
            --anchor;
        activeIndex = -1;
        shapes.removeAt(i);
        if (shape->IsAnnotation()) {
            auto* annot = static_cast<AnnotShape*>(shape);
            // Asked while the annotation still exists. The result is gathered over the loop, so
            // changeSign is emitted once however many signature fields go.
            signature = signature || shape->IsSignatureField();
            RemoveAttachmentFromPanel(shape);
            annot->RemoveAppearance();
            if (view && shape->GetAnnot() && view->DeleteAnnot(shape->GetAnnot())) {
                ReloadFormFields(formHandle_);
                formsChanged = true;
                if (shape->IsMarkup())
                    commentsChanged = true;
            } else {
                qDebug() << "ERROR Delete Annot";
            }
        } else if (!shape->IsTextBlock()) {
            if (CPDF_PageObject* object = shape->GetPageObject())
                enginePage_->GetPageObjectList()->Remove(object);
            objectsChanged = true;
        }
        // The set still holds this address, but only shapes that are in the list are looked up in
        // it, so the freed pointer is not followed.
        delete shape;
        update(GrownRect(old, paintMargin));
        any = true;
    }
    if (!any)
        return;
    for (PDFShape* shape : shapes)
        shape->SetSelected(false);
    // NextSelectableIndex starts from activeIndex, so the anchor is put there first and then
    // replaced by the result, which may be -1.
    activeIndex = anchor;
    activeIndex = NextSelectableIndex();
    enginePage_->ClearRenderCache();
    undoRecordOpen = true;
    CommitUndoRecord(PageUndoRecord::Reinsert, -1);
    if (activeIndex >= 0 && activeIndex < shapes.size()) {
        shapes[activeIndex]->SetSelected(true);
        RepaintShape(shapes[activeIndex], paintMargin);
        // A fresh snapshot of the newly selected shape, since the previous one held the deleted
        // shapes and went into the committed record.
        pendingUndo = SnapshotSelection();
    }
    if (emitChange && *emitChange)
        emit changeShapes(pageIndex);
    if (signature)
        emit changeSign();
}

