/*
 * Connects the engine's C-style callback tables to the document controller.
 * FillEngineCallbackRecords fills a script platform record and a form-fill record with captureless
 * lambdas, which convert to plain function pointers. Since they capture nothing, each finds its
 * controller in the record the engine passes back as first argument, converts handles and strings
 * to Qt or engine types, and forwards the call as a method or a signal. The controller must
 * therefore outlive the engine's use of the records.
 */
#include "document/enginecallbacks.h"

#include <QString>

#include "document/qpdfdocument.h"
#include "engine/page/cpdf_page.h"

namespace {

// Recovers the controller stored by FillEngineCallbackRecords. The callbacks use the result
// without a test, so the engine must pass back a filled record.
QPDFDocument* Of(FPDF_FORMFILLINFO* info) {
    return info ? static_cast<QPDFDocument*>(info->controller) : nullptr;
}

QPDFDocument* Of(IPDF_JSPLATFORM* js) {
    return js ? static_cast<QPDFDocument*>(js->controller) : nullptr;
}

// Copies UTF-16 text up to its terminating 0; null gives a null string, so callbacks can forward
// optional arguments directly.
QString Utf16(FPDF_WIDESTRING text) {
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text)) : QString();
}

// A page handle is the CPDF_Page pointer itself under another type; FFI_GetPage and
// FFI_GetCurrentPage make the reverse cast.
CPDF_Page* Page(FPDF_PAGE page) {
    return reinterpret_cast<CPDF_Page*>(page);
}

}  // namespace

// Can be called again on the same records, since both are reset before being filled. The form-fill
// record ends up pointing into records, so that object must stay at its address: a copy would
// still refer to the script platform of the original.
void FillEngineCallbackRecords(EngineCallbackRecords& records, QPDFDocument* controller) {
    IPDF_JSPLATFORM& js = records.jsPlatform;
    // Value initialisation clears the whole record, so a callback not assigned below stays null
    // instead of holding garbage.
    js = IPDF_JSPLATFORM{};
    js.version = 1;
    js.controller = controller;
    js.console_println = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING t) { emit Of(p)->JSPrintLn(Utf16(t)); };
    js.console_clear = [](IPDF_JSPLATFORM* p) { emit Of(p)->JSConsoleClear(); };
    js.console_show = [](IPDF_JSPLATFORM* p) { emit Of(p)->JSConsoleShow(); };
    js.console_hide = [](IPDF_JSPLATFORM* p) { emit Of(p)->JSConsoleHide(); };
    js.app_alert = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING m, FPDF_WIDESTRING t, int b, int i) {
        return Of(p)->Alert(Utf16(m), Utf16(t), b, i);
    };
    js.app_beep = [](IPDF_JSPLATFORM* p, int type) { Of(p)->Beep(type); };
    // The unnamed text argument is not passed on. The buffer and its length go to the controller,
    // which supplies the return value.
    js.app_response = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING q, FPDF_WIDESTRING t, FPDF_WIDESTRING d,
                         FPDF_WIDESTRING, FPDF_BOOL password, void* buffer, int length) {
        return Of(p)->Response(Utf16(q), Utf16(t), Utf16(d), password, buffer, length);
    };
    js.Doc_getFilePath = [](IPDF_JSPLATFORM* p, void* b, int n) { return Of(p)->GetFilePathBytes(b, n); };
    js.Doc_getExportFileName = [](IPDF_JSPLATFORM* p, void* b, int n) {
        return Of(p)->GetExportFileNameBytes(b, n);
    };
    js.Doc_mail = [](IPDF_JSPLATFORM* p, void* data, int length, FPDF_BOOL ui, FPDF_WIDESTRING to,
                     FPDF_WIDESTRING subject, FPDF_WIDESTRING cc, FPDF_WIDESTRING bcc, FPDF_WIDESTRING msg) {
        // The bytes are copied into the array, so the controller does not depend on the engine's
        // buffer. A null pointer or a length of zero or less gives an empty array.
        const QByteArray bytes = data && length > 0 ? QByteArray(static_cast<const char*>(data), length) : QByteArray();
        Of(p)->Mail(bytes, ui, Utf16(to), Utf16(subject), Utf16(cc), Utf16(bcc), Utf16(msg));
    };
    js.Doc_print = [](IPDF_JSPLATFORM* p, FPDF_BOOL ui, int s, int e, FPDF_BOOL silent, FPDF_BOOL shrink,
                      FPDF_BOOL image, FPDF_BOOL reverse, FPDF_BOOL annots) {
        Of(p)->RequestPrint(ui, s, e, silent, shrink, image, reverse, annots);
    };
    js.Doc_submitForm = [](IPDF_JSPLATFORM* p, void* data, int length, FPDF_WIDESTRING url) {
        // Same rule as for mail: a copy, or an empty array when there is no data.
        const QByteArray bytes = data && length > 0 ? QByteArray(static_cast<const char*>(data), length) : QByteArray();
        Of(p)->SubmitForm(bytes, Utf16(url));
    };
    js.Doc_gotoPage = [](IPDF_JSPLATFORM* p, int index) { Of(p)->OnDocGotoPage(index); };
    js.Field_browse = [](IPDF_JSPLATFORM* p, void* b, int n) { return Of(p)->BrowseFdf(b, n); };
    js.reserved = nullptr;
    js.app_isSafeMode = [](IPDF_JSPLATFORM* p) -> FPDF_BOOL { return Of(p)->IsJavaScriptSafeMode(); };
    js.Doc_confirmFile = [](IPDF_JSPLATFORM* p, FPDF_BOOL write, FPDF_WIDESTRING path, void* b, int n) {
        return Of(p)->ConfirmScriptFile(write, Utf16(path), b, n);
    };

    FPDF_FORMFILLINFO& f = records.formFill;
    f = FPDF_FORMFILLINFO{};
    f.version = 1;
    f.controller = controller;
    f.FFI_Invalidate = [](FPDF_FORMFILLINFO* p, FPDF_PAGE page, double l, double t, double r, double b) {
        Of(p)->OnEngineInvalidate(Page(page), l, t, r, b);
    };
    // Does nothing, but gives the engine a function to call; cursor requests are dropped.
    f.FFI_SetCursor = [](FPDF_FORMFILLINFO*, int) {};
    f.FFI_SetTimer = [](FPDF_FORMFILLINFO* p, int ms, TimerCallback proc) {
        // The procedure is stored before the timer is started, so it is in place whenever the
        // timer fires. The returned id is the one the engine hands to FFI_KillTimer.
        Of(p)->SetEngineTimerProc(proc);
        return Of(p)->SetTimer(ms);
    };
    f.FFI_KillTimer = [](FPDF_FORMFILLINFO* p, int id) { Of(p)->KillTimer(id, false); };
    // Every change the engine reports marks the document as modified.
    f.FFI_OnChange = [](FPDF_FORMFILLINFO* p) { Of(p)->SetModified(true); };
    // The document argument is ignored, here and in the other callbacks that receive one, because
    // a record serves a single controller.
    f.FFI_GetPage = [](FPDF_FORMFILLINFO* p, FPDF_DOCUMENT, int index) {
        return reinterpret_cast<FPDF_PAGE>(Of(p)->OnEngineGetPage(index));
    };
    f.FFI_GetCurrentPage = [](FPDF_FORMFILLINFO* p, FPDF_DOCUMENT) {
        // Goes through the same lookup as FFI_GetPage, with the controller's current page as the
        // index.
        return reinterpret_cast<FPDF_PAGE>(Of(p)->OnEngineGetPage(Of(p)->CurrentPage()));
    };
    f.FFI_ExecuteNamedAction = [](FPDF_FORMFILLINFO* p, FPDF_BYTESTRING name) {
        // A null name becomes an empty one; the URI and launch actions below do the same.
        Of(p)->OnExecuteNamedAction(QByteArray(name ? name : ""));
    };
    f.FFI_DoURIAction = [](FPDF_FORMFILLINFO* p, FPDF_BYTESTRING uri) { Of(p)->OnDoURIAction(QByteArray(uri ? uri : "")); };
    f.FFI_DoLaunchAction = [](FPDF_FORMFILLINFO* p, FPDF_BYTESTRING path) {
        Of(p)->OnDoLaunchAction(QByteArray(path ? path : ""));
    };
    f.FFI_DoGoToAction = [](FPDF_FORMFILLINFO* p, int index, int fit, float left, float top, float zoom) {
        Of(p)->OnEngineDoGoToAction(index, fit, left, top, zoom);
    };
    f.FFI_SetZoom = [](FPDF_FORMFILLINFO* p, float percent) { Of(p)->SetZoomPercent(percent); };
    f.FFI_GetZoom = [](FPDF_FORMFILLINFO* p, float* zoom) {
        // Without a place to store it, the zoom is not even asked for.
        if (zoom)
            *zoom = float(Of(p)->GetZoom());
    };
    f.FFI_DisplayCaret = [](FPDF_FORMFILLINFO* p, FPDF_PAGE page, FPDF_BOOL visible, double l, double t, double r,
                            double b) { Of(p)->OnEngineDisplayCaret(Page(page), visible, l, t, r, b); };
    f.FFI_SetCurrentPage = [](FPDF_FORMFILLINFO* p, FPDF_DOCUMENT, int index) { Of(p)->OnEngineSetCurrentPage(index); };
    f.FFI_GotoURL = [](FPDF_FORMFILLINFO* p, FPDF_DOCUMENT, FPDF_WIDESTRING url) { Of(p)->OnGotoURL(Utf16(url)); };
    f.FFI_GetPageViewRect = [](FPDF_FORMFILLINFO* p, FPDF_PAGE, double* l, double* t, double* r, double* b) {
        // The rectangle is collected in zeroed locals and handed over only when all four pointers
        // are given, so the engine gets either every side or none. The page argument is ignored.
        double a = 0, c = 0, d = 0, e = 0;
        Of(p)->OnEngineGetPageViewRect(a, c, d, e);
        if (l && t && r && b)
            *l = a, *t = c, *r = d, *b = e;
    };
    f.FFI_PageViewEvent = [](FPDF_FORMFILLINFO* p, FPDF_PAGE page, int index, int event) {
        // The page handle only has to be non-null; the event is identified by index and kind.
        if (page)
            Of(p)->OnXFAPageEvent(index, event);
    };
    f.FFI_SaveAs = [](FPDF_FORMFILLINFO* p, FPDF_WIDESTRING name, FPDF_WIDESTRING type) -> FPDF_BOOL {
        return Of(p)->OnSaveAs(Utf16(name), Utf16(type));
    };
    f.FFI_RefreshAnnotations = [](FPDF_FORMFILLINFO* p) { return Of(p)->OnEngineRefreshAnnotations(); };
    f.FFI_AddField = [](FPDF_FORMFILLINFO* p, const wchar_t* name, FPDF_WIDESTRING type, int index, float l,
                        float t, float r, float b) {
        // The name is wchar_t text, unlike the UTF-16 type. The width of wchar_t depends on the
        // platform, 4 bytes on Linux and 2 on Windows, so the name needs its own conversion.
        Of(p)->AddFieldFromEngine(name ? QString::fromWCharArray(name) : QString(), Utf16(type), index, l, t, r, b);
    };
    f.FFI_GetMouseX = [](FPDF_FORMFILLINFO* p) { return Of(p)->OnEngineGetMouseX(); };
    f.FFI_GetMouseY = [](FPDF_FORMFILLINFO* p) { return Of(p)->OnEngineGetMouseY(); };
    f.FFI_SetPageRotations = [](FPDF_FORMFILLINFO* p, int first, int last, int rotation) {
        emit Of(p)->setPageRotations(first, last, rotation);
    };
    f.FFI_CloseDocument = [](FPDF_FORMFILLINFO* p, FPDF_BOOL keep) { Of(p)->CloseDocumentLater(keep); };
    // Lets the engine reach the script callbacks from the form-fill record.
    f.m_pJsPlatform = &js;
}
