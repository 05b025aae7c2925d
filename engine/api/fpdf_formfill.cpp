// Form-fill C entries over the environment of the form-fill layer.
#include "engine/api/fpdf_formfill.h"

#include <vector>

#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/doc/cpdf_nametree.h"
#include "engine/forms/cffl_formfiller.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"

namespace {

// A null handle and an environment that is no longer alive look the same to callers. Entries built
// on this helper then do nothing or return their zero value.
CPDFDoc_Environment* EnvOf(FPDF_FORMHANDLE handle) {
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(handle);
    return env && env->IsAlive() ? env : nullptr;
}

CPDFSDK_Document* SDKDocOf(FPDF_FORMHANDLE handle) {
    CPDFDoc_Environment* env = EnvOf(handle);
    return env ? env->GetSDKDocument() : nullptr;
}

CPDF_Page* PageOf(FPDF_PAGE page) {
    return reinterpret_cast<CPDF_Page*>(page);
}

// By default a missing view is created, so events and drawing work even for a page that was not
// announced through FORM_OnAfterLoadPage.
CPDFSDK_PageView* PageViewOf(FPDF_FORMHANDLE handle, FPDF_PAGE page, bool create = true) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    return doc && page ? doc->GetPageView(PageOf(page), create) : nullptr;
}

// The filler is handed out only while some annotation has the focus. The text entries built on it
// therefore follow the focus and ignore their page argument.
CFFL_FormFiller* FillerOf(FPDF_FORMHANDLE handle) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    return doc && doc->GetFocusAnnot() ? doc->GetFormFiller() : nullptr;
}

// Common end of the drawing entries. The clip is in bitmap pixels, and a null bitmap, a missing
// view or a failed Attach ends the call without drawing.
void DrawFieldsWithMatrix(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, const CFX_Matrix& matrix,
                          const FX_RECT& clip) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    auto* bmp = reinterpret_cast<CFX_DIBitmap*>(bitmap);
    if (!view || !bmp)
        return;
    CFX_FxgeDevice device;
    if (!device.Attach(bmp))
        return;
    view->PageView_OnDraw(&device, matrix, true, clip, true);
}

void DrawFields(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate,
                const FX_RECT& clip) {
    // Tested here because GetDisplayMatrix is called on the page before DrawFieldsWithMatrix makes
    // its own checks.
    if (!PageOf(page))
        return;
    CFX_Matrix matrix;
    PageOf(page)->GetDisplayMatrix(matrix, x, y, w, h, rotate);
    DrawFieldsWithMatrix(handle, bitmap, page, matrix, clip);
}

}  // namespace

extern "C" {

// Accepts only version 1 of the callback structure. The caller owns the returned environment and
// ends it with FPDFDOC_ExitFormFillEnvironment.
FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !formInfo || formInfo->version != 1)
        return nullptr;
    return reinterpret_cast<FPDF_FORMHANDLE>(new CPDFDoc_Environment(doc, formInfo));
}

// Deletes the environment directly; null is harmless. The handle must not be used afterwards.
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE handle) {
    delete reinterpret_cast<CPDFDoc_Environment*>(handle);
}

// The returned view is dropped on purpose: the call is made for its side effect of creating the
// view.
void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE handle) {
    PageViewOf(handle, page, true);
}

// Call this while the page still exists, since the view is looked up by the page pointer.
void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE handle) {
    if (CPDFSDK_Document* doc = SDKDocOf(handle))
        doc->RemovePageView(PageOf(page));
}

// Runs the page's own action and those of its widgets for one opening or closing. Any aaType other
// than FPDFPAGE_AACTION_OPEN is treated as closing.
void FORM_DoPageAAction(FPDF_PAGE page, FPDF_FORMHANDLE handle, int aaType) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    CPDF_Page* pdfPage = PageOf(page);
    if (!doc || !pdfPage || !pdfPage->GetPageDict())
        return;
    const bool open = aaType == FPDFPAGE_AACTION_OPEN;
    CPDF_AAction aa(pdfPage->GetPageDict()->GetDictBy("AA"));
    const int trigger = open ? CPDF_AAction::OpenPage : CPDF_AAction::ClosePage;
    CPDFSDK_ActionHandler* handler = doc->GetEnv()->GetActionHandler();
    if (open && aa.ActionExist(trigger))
        handler->DoAction_Page(aa.GetAction(trigger), trigger, doc);
    // The page's widgets open after the page and close before it (their /PO and /PC).
    const int widgetTrigger = open ? CPDF_AAction::PageOpen : CPDF_AAction::PageClose;
    CPDF_InterForm* form = doc->GetInterForm()->GetInterForm();
    // A script may remove fields: each widget's control is looked up again before it runs.
    std::vector<const CPDF_Dictionary*> widgets;
    for (CPDF_FormControl* control : form->GetWidgetOrder(pdfPage->GetPageDict()))
        widgets.push_back(control->GetWidget());
    for (const CPDF_Dictionary* widget : widgets) {
        CPDF_FormControl* control = form->GetControlByDict(widget);
        // When the field is gone, control is null and the empty CPDF_AAction has no actions, so
        // the next test stops before it reaches control->GetField().
        CPDF_AAction widgetAA = control ? control->GetAdditionalAction() : CPDF_AAction();
        if (!widgetAA.ActionExist(widgetTrigger) || !control->GetField())
            continue;
        FieldActionData data;
        // Read just before each action, so a widget sees values changed by the scripts of widgets
        // before it.
        data.sValue = doc->GetInterForm()->GetFieldValue(control->GetField());
        handler->DoAction_Field(widgetAA.GetAction(widgetTrigger), widgetTrigger, doc, control->GetField(), data);
    }
    if (!open && aa.ActionExist(trigger))
        handler->DoAction_Page(aa.GetAction(trigger), trigger, doc);
}

// Runs the document-level scripts in name tree order, then the open action. A caller that also
// calls FORM_DoDocumentOpenAction would run the open action twice while JavaScript is initiated.
void FORM_DoDocumentJSAction(FPDF_FORMHANDLE handle) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    if (!doc)
        return;
    CPDFDoc_Environment* env = doc->GetEnv();
    CPDF_NameTree scripts(doc->GetPDFDocument(), "JavaScript");
    // Bounds the work for a huge tree: of 12000 entries only the first 10000 are considered.
    int count = std::min(scripts.GetCount(), 10000);
    // IsJSInitiated is asked again on each round, because a script that has just run may have
    // changed the answer.
    for (int i = 0; i < count && env->IsJSInitiated(); ++i) {
        CFX_ByteString name;
        CPDF_Object* value = scripts.LookupValue(i, &name);
        CPDF_Dictionary* dict = value ? value->GetDict() : nullptr;
        // Entries that are not dictionaries, not JavaScript actions or hold no script text are
        // skipped, and the rest still run.
        if (!dict)
            continue;
        CPDF_Action action(dict);
        if (action.GetType() != CPDF_Action::JavaScript)
            continue;
        CFX_WideString script = action.GetJavaScript();
        if (!script.IsEmpty())
            env->GetActionHandler()->RunDocOpenJavaScript(doc, CFX_WideString::FromLatin1(name), script);
    }
    // Comes after the loop so that the open action can use functions the document scripts define.
    // With JavaScript off it is not run from here.
    if (env->IsJSInitiated())
        FORM_DoDocumentOpenAction(handle);
}

// The catalog's OpenAction may be an action dictionary or a bare destination array. Other object
// types are ignored.
void FORM_DoDocumentOpenAction(FPDF_FORMHANDLE handle) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    CPDF_Dictionary* root = doc ? doc->GetPDFDocument()->GetRoot() : nullptr;
    if (!root)
        return;
    // The direct object is fetched so that the type tests below see the target of an indirect
    // reference, not the reference.
    CPDF_Object* open = root->GetDirectObjectBy("OpenAction");
    if (!open)
        return;
    if (open->IsDictionary()) {
        doc->GetEnv()->GetActionHandler()->DoAction_DocOpen(CPDF_Action(open->GetDict()), doc);
    } else if (open->IsArray()) {
        CPDF_Dest dest(static_cast<CPDF_Array*>(open));
        int page = dest.GetPageIndex(doc->GetPDFDocument());
        // A destination whose page cannot be found gives a negative index and causes no jump. What
        // the three parameters mean depends on the zoom mode.
        if (page >= 0)
            doc->GetEnv()->FFI_DoGoToAction(page, dest.GetZoomMode(), dest.GetParam(0), dest.GetParam(1),
                                            dest.GetParam(2));
    }
}

// Unlike the page entry, this one uses aaType unmapped as the CPDF_AAction trigger. The range test
// keeps out values that would name a trigger of another kind.
void FORM_DoDocumentAAction(FPDF_FORMHANDLE handle, int aaType) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    CPDF_Dictionary* root = doc ? doc->GetPDFDocument()->GetRoot() : nullptr;
    if (!root || aaType < FPDFDOC_AACTION_WC || aaType > FPDFDOC_AACTION_DP)
        return;
    CPDF_AAction aa(root->GetDictBy("AA"));
    if (aa.ActionExist(aaType))
        doc->GetEnv()->GetActionHandler()->DoAction_Document(aa.GetAction(aaType), aaType, doc);
}

// Needs no page, because the focus belongs to the whole document. The result is false when there
// is no usable document.
FPDF_BOOL FORM_ForceToKillFocus(FPDF_FORMHANDLE handle) {
    CPDFSDK_Document* doc = SDKDocOf(handle);
    return doc && doc->KillFocusAnnot(0);
}

// The mouse entries hand the point on with only a narrowing to float. Mapping from window pixels
// is up to the caller. A null page or unusable handle gives false.
FPDF_BOOL FORM_OnMouseMove(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double x, double y) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnMouseMove(CFX_PointF(float(x), float(y)), modifier);
}

FPDF_BOOL FORM_OnLButtonDown(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double x, double y) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnLButtonDown(CFX_PointF(float(x), float(y)), modifier);
}

FPDF_BOOL FORM_OnLButtonUp(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double x, double y) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnLButtonUp(CFX_PointF(float(x), float(y)), modifier);
}

FPDF_BOOL FORM_OnLButtonDoubleClick(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double x, double y) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnLButtonDblClk(CFX_PointF(float(x), float(y)), modifier);
}

// Keys go to the view of the given page, so the caller must pass the page that should receive
// them, unlike the text entries below.
FPDF_BOOL FORM_OnKeyDown(FPDF_FORMHANDLE handle, FPDF_PAGE page, int keyCode, int modifier) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnKeyDown(keyCode, modifier);
}

FPDF_BOOL FORM_OnKeyUp(FPDF_FORMHANDLE handle, FPDF_PAGE page, int keyCode, int modifier) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnKeyUp(keyCode, modifier);
}

FPDF_BOOL FORM_OnChar(FPDF_FORMHANDLE handle, FPDF_PAGE page, int charCode, int modifier) {
    CPDFSDK_PageView* view = PageViewOf(handle, page);
    return view && view->OnChar(charCode, modifier);
}

FPDF_BOOL FORM_SelectAllText(FPDF_FORMHANDLE handle, FPDF_PAGE) {
    CFFL_FormFiller* filler = FillerOf(handle);
    return filler && filler->SelectAllText();
}

// Returns the bytes needed, terminator included, and copies only if all of them fit. Five selected
// letters need 12 bytes; an empty selection reports 2, and no focused field 0.
unsigned long FORM_GetSelectedText(FPDF_FORMHANDLE handle, FPDF_PAGE, void* buffer, unsigned long bufferBytes) {
    CFFL_FormFiller* filler = FillerOf(handle);
    if (!filler)
        return 0;
    CFX_ByteString bytes = filler->GetSelectedText().UTF16LE_Encode();
    unsigned long need = static_cast<unsigned long>(bytes.GetLength()) + 2;
    if (buffer && bufferBytes >= need) {
        memcpy(buffer, bytes.c_str(), static_cast<size_t>(bytes.GetLength()));
        // Both bytes of the UTF-16 terminator are written by hand, since memcpy took only the
        // text.
        static_cast<char*>(buffer)[need - 2] = 0;
        static_cast<char*>(buffer)[need - 1] = 0;
    }
    return need;
}

// A null text counts as an empty string, so the selection is replaced with nothing.
void FORM_ReplaceSelection(FPDF_FORMHANDLE handle, FPDF_PAGE, FPDF_WIDESTRING text) {
    if (CFFL_FormFiller* filler = FillerOf(handle))
        filler->ReplaceSelection(text ? CFX_WideString::FromUTF16LE(text) : CFX_WideString());
}

int FORM_GetEditState(FPDF_FORMHANDLE handle, FPDF_PAGE) {
    CFFL_FormFiller* filler = FillerOf(handle);
    return filler ? filler->GetEditState() : 0;
}

// Only the low 24 bits are kept: 0xFF3366CC is stored as 0x3366CC. Opacity is set separately
// through FPDF_SetFormFieldHighlightAlpha.
void FPDF_SetFormFieldHighlightColor(FPDF_FORMHANDLE handle, int fieldType, unsigned long colour) {
    if (CPDFSDK_Document* doc = SDKDocOf(handle))
        doc->GetInterForm()->SetHighlightColor(static_cast<uint32_t>(colour & 0xFFFFFF), fieldType);
}

// Takes no field type: one alpha is set for the form as a whole.
void FPDF_SetFormFieldHighlightAlpha(FPDF_FORMHANDLE handle, unsigned char alpha) {
    if (CPDFSDK_Document* doc = SDKDocOf(handle))
        doc->GetInterForm()->SetHighlightAlpha(alpha);
}

// The colour for required fields is set apart from the per-type colours and is masked to 24 bits
// in the same way.
void FPDF_SetFormFieldRequiredHighlightColor(FPDF_FORMHANDLE handle, unsigned long colour) {
    if (CPDFSDK_Document* doc = SDKDocOf(handle))
        doc->GetInterForm()->SetRequiredHighlightColor(static_cast<uint32_t>(colour & 0xFFFFFF));
}

void FPDF_RemoveFormFieldHighlight(FPDF_FORMHANDLE handle) {
    if (CPDFSDK_Document* doc = SDKDocOf(handle))
        doc->GetInterForm()->RemoveAllHighlight();
}

void FPDF_FFLDraw(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY, int sizeX,
                  int sizeY, int rotate, int) {
    auto* bmp = reinterpret_cast<CFX_DIBitmap*>(bitmap);
    // Needed before the shared checks, because the bitmap's size is read below to make the whole
    // bitmap the clip.
    if (!bmp)
        return;
    DrawFields(handle, bitmap, page, startX, startY, sizeX, sizeY, rotate,
               FX_RECT(0, 0, bmp->GetWidth(), bmp->GetHeight()));
}

// Start and size place the whole page, while the clip limits what is painted. A page 1000 wide can
// thus be drawn in strips, with the same placement and a different clip for each.
void FPDF_FFLDrawEx(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY, int sizeX,
                    int sizeY, int rotate, int, int clipLeft, int clipTop, int clipRight, int clipBottom) {
    DrawFields(handle, bitmap, page, startX, startY, sizeX, sizeY, rotate,
               FX_RECT(clipLeft, clipTop, clipRight, clipBottom));
}

void FPDF_FFLDrawWithMatrix(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                            const FS_RECTF* clipping, int) {
    auto* bmp = reinterpret_cast<CFX_DIBitmap*>(bitmap);
    CFX_Matrix toDevice;
    // The bitmap is tested first, as the clip below is computed from it. If no device matrix can
    // be made, nothing is drawn.
    if (!bmp || !FPDFPageToDeviceMatrix(PageOf(page), matrix, &toDevice))
        return;
    const FX_RECT clip = FPDFDeviceClip(bmp, clipping);
    // Stopping at an empty clip also avoids creating a page view and attaching a device for
    // nothing.
    if (!clip.IsEmpty())
        DrawFieldsWithMatrix(handle, bitmap, page, toDevice, clip);
}
}
