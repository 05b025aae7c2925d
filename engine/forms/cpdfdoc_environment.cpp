/*
 * Connects a form document to its host application through the host's tables of optional
 * callbacks. A forward first checks that its callback is there, converts wide text to UTF-16 and
 * falls back to a neutral answer otherwise. The environment owns the SDK document, the script
 * engine and the action handler, the last two made on demand. Timer ticks arrive with only an id,
 * so a map shared by all environments leads from the id to the owner, which holds the handler.
 * Shutdown takes this apart in a fixed order.
 */
#include "engine/forms/cpdfdoc_environment.h"

#include <mutex>

#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"

namespace {

// Shared by all environments. It is read when an engine is first needed, so a change does not
// affect engines already made.
IPDF_JSEngineFactory g_JSEngineFactory = nullptr;

// Timer ids the host handed out, to the environment that asked. A tick for an id not here
// (killed, or its environment gone) is ignored.
std::mutex g_TimerLock;
std::map<int, CPDFDoc_Environment*>& TimerOwners() {
    static std::map<int, CPDFDoc_Environment*> owners;
    return owners;
}

// Zero-terminated UTF-16LE code units of a text.
std::vector<unsigned short> ToUTF16(const CFX_WideString& text) {
    // One unit more than the text needs stays zero as the terminator, so an empty text still gives
    // a valid pointer to an empty string. Bytes 41 00 become the unit 0x0041.
    CFX_ByteString bytes = text.UTF16LE_Encode();
    std::vector<unsigned short> units(static_cast<size_t>(bytes.GetLength() / 2) + 1, 0);
    for (int i = 0; i + 1 < bytes.GetLength(); i += 2)
        units[static_cast<size_t>(i / 2)] = static_cast<unsigned short>(bytes[i] | (bytes[i + 1] << 8));
    return units;
}

// A UTF-8 text the host answers in two calls: its size first, then the bytes.
CFX_WideString Utf8Answer(IPDF_JSPLATFORM* js, int (*entry)(IPDF_JSPLATFORM*, void*, int)) {
    if (!entry)
        return CFX_WideString();
    int size = entry(js, nullptr, 0);
    if (size <= 0 || size > (1 << 20))
        return CFX_WideString();
    std::string buffer(static_cast<size_t>(size), '\0');
    int got = entry(js, &buffer[0], size);
    if (got <= 0)
        return CFX_WideString();
    // The second answer may be larger than the first, so it is clipped to the buffer. Trailing
    // zeros go next, so it does not matter whether the host counts its terminator: 6 bytes for
    // a.pdf and its zero leave 5.
    buffer.resize(static_cast<size_t>(std::min(got, size)));
    while (!buffer.empty() && buffer.back() == '\0')
        buffer.pop_back();
    return CFX_WideString::FromUTF8(buffer.c_str(), static_cast<FX_STRSIZE>(buffer.size()));
}

}  // namespace

void CPDFDoc_SetJSEngineFactory(IPDF_JSEngineFactory factory) {
    g_JSEngineFactory = factory;
}

IPDF_JSEngineFactory CPDFDoc_GetJSEngineFactory() {
    return g_JSEngineFactory;
}

CPDFDoc_Environment::CPDFDoc_Environment(CPDF_Document* doc, FPDF_FORMFILLINFO* info)
    : m_pDocument(doc), m_pInfo(info) {
    m_pSDKDoc = std::make_unique<CPDFSDK_Document>(doc, this);
}

CPDFDoc_Environment::~CPDFDoc_Environment() {
    Shutdown();
}

void CPDFDoc_Environment::Shutdown() {
    // The destructor calls this too; the flag makes a second call do nothing, so the host's
    // Release runs at most once.
    if (!m_bAlive)
        return;
    // Timers go first, while the host can still be told to stop them and before the objects their
    // handlers may use are destroyed.
    KillAllTimers();
    // Pages, widgets and the runtime go before the host record is forgotten: nothing calls
    // the host afterwards.
    m_pSDKDoc.reset();
    m_pJSEngine.reset();
    m_pActionHandler.reset();
    // Still true while the objects above are destroyed, so calls they make on the way out reach
    // the host. Cleared before Release, so the forwards that test it stay silent from then on.
    m_bAlive = false;
    if (m_pInfo && m_pInfo->Release)
        m_pInfo->Release(m_pInfo);
}

CPDFSDK_ActionHandler* CPDFDoc_Environment::GetActionHandler() {
    if (!m_pActionHandler)
        m_pActionHandler = std::make_unique<CPDFSDK_ActionHandler>();
    return m_pActionHandler.get();
}

// There is one engine per environment, made on the first request, whichever document asks. The
// result is null without a factory, and a factory that gave null is asked again next time.
IPDF_JSEngine* CPDFDoc_Environment::GetJSEngine(CPDFSDK_Document*) {
    if (!IsJSInitiated() || !m_bAlive)
        return nullptr;
    if (!m_pJSEngine && g_JSEngineFactory)
        m_pJSEngine = g_JSEngineFactory(this);
    return m_pJSEngine.get();
}

// The UTF-16 copies made for a host call live only until that call returns, here and in the
// forwards below, so the host must copy any text it wants to keep.
void CPDFDoc_Environment::JsPrintLn(const CFX_WideString& text) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (js && js->console_println)
        js->console_println(js, ToUTF16(text).data());
}

void CPDFDoc_Environment::JsConsoleShow() {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (js && js->console_show)
        js->console_show(js);
}

int CPDFDoc_Environment::JsAlert(const CFX_WideString& message, const CFX_WideString& title, int buttonType,
                                 int iconType) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (!js || !js->app_alert)
        return -1;
    return js->app_alert(js, ToUTF16(message).data(), ToUTF16(title).data(), buttonType, iconType);
}

int CPDFDoc_Environment::JsResponse(const CFX_WideString& question, const CFX_WideString& title,
                                    const CFX_WideString& defaultText, const CFX_WideString& label, bool password,
                                    void* buffer, int bufferBytes) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (!js || !js->app_response)
        return -1;
    return js->app_response(js, ToUTF16(question).data(), ToUTF16(title).data(), ToUTF16(defaultText).data(),
                            ToUTF16(label).data(), password, buffer, bufferBytes);
}

void CPDFDoc_Environment::JsMail(void* data, int length, bool userInterface, const CFX_WideString& to,
                                 const CFX_WideString& subject, const CFX_WideString& cc, const CFX_WideString& bcc,
                                 const CFX_WideString& message) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (js && js->Doc_mail)
        js->Doc_mail(js, data, length, userInterface, ToUTF16(to).data(), ToUTF16(subject).data(),
                     ToUTF16(cc).data(), ToUTF16(bcc).data(), ToUTF16(message).data());
}

void CPDFDoc_Environment::JsSubmitForm(const CFX_ByteString& data, const CFX_WideString& url) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (!js || !js->Doc_submitForm)
        return;
    // The host gets a private copy, so whatever it does to the bytes leaves the caller's data
    // untouched. Empty data goes as null with length 0.
    std::string copy = data.str();
    js->Doc_submitForm(js, copy.empty() ? nullptr : &copy[0], static_cast<int>(copy.size()), ToUTF16(url).data());
}

void CPDFDoc_Environment::JsLaunchURL(const CFX_WideString& url) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_GotoURL)
        m_pInfo->FFI_GotoURL(m_pInfo, reinterpret_cast<FPDF_DOCUMENT>(m_pDocument), ToUTF16(url).data());
}

void CPDFDoc_Environment::JsBeep(int type) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (js && js->app_beep)
        js->app_beep(js, type);
}

bool CPDFDoc_Environment::JsIsSafeMode() {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    // A host that gives no answer is taken to be in safe mode, the stricter choice.
    if (!js || !js->app_isSafeMode)
        return true;
    return js->app_isSafeMode(js) != 0;
}

CFX_WideString CPDFDoc_Environment::JsGetExportFileName() {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    return js ? Utf8Answer(js, js->Doc_getExportFileName) : CFX_WideString();
}

namespace {

CFX_WideString FromUTF16Bytes(const std::vector<unsigned short>& units, int bytes) {
    return CFX_WideString::FromUTF16LEBytes(reinterpret_cast<const uint8_t*>(units.data()), size_t(bytes));
}

}  // namespace

CFX_WideString CPDFDoc_Environment::JsBrowse() {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (!js || !js->Field_browse)
        return CFX_WideString();
    const int size = js->Field_browse(js, nullptr, 0);
    if (size <= 0 || size > (1 << 20))
        return CFX_WideString();
    // Rounding down and adding one unit leaves room for an odd size: 5 bytes give 3 units, which
    // hold 6.
    std::vector<unsigned short> units(static_cast<size_t>(size / 2) + 1, 0);
    const int got = js->Field_browse(js, units.data(), size);
    if (got <= 0)
        return CFX_WideString();
    return FromUTF16Bytes(units, std::min(got, size));
}

CFX_WideString CPDFDoc_Environment::JsConfirmFile(bool forWrite, const CFX_WideString& path) {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    if (!js || !js->Doc_confirmFile)
        return CFX_WideString();
    // The host is asked once, with no call for the size first. The buffer has 8192 units plus a
    // zero one the host is not told of, and a larger count is clipped.
    constexpr int kBytes = 16384;
    std::vector<unsigned short> units(kBytes / 2 + 1, 0);
    const int got = js->Doc_confirmFile(js, forWrite, ToUTF16(path).data(), units.data(), kBytes);
    if (got <= 0)
        return CFX_WideString();
    return FromUTF16Bytes(units, std::min(got, kBytes));
}

void CPDFDoc_Environment::FFI_SaveAs(const CFX_WideString& path, const CFX_WideString& conversion) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_SaveAs)
        m_pInfo->FFI_SaveAs(m_pInfo, ToUTF16(path).data(), ToUTF16(conversion).data());
}

void CPDFDoc_Environment::FFI_DeletePages(int firstPage, int count) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_DeletePages)
        m_pInfo->FFI_DeletePages(m_pInfo, firstPage, count);
}

void CPDFDoc_Environment::FFI_InsertPages(int position, int firstPage, int lastPage) {
    // No source document: the host is never handed a file the document chose.
    if (m_bAlive && m_pInfo && m_pInfo->FFI_InsertPages)
        m_pInfo->FFI_InsertPages(m_pInfo, position, nullptr, firstPage, lastPage);
}

CFX_WideString CPDFDoc_Environment::JsGetFilePath() {
    IPDF_JSPLATFORM* js = GetJSPlatform();
    return js ? Utf8Answer(js, js->Doc_getFilePath) : CFX_WideString();
}

void CPDFDoc_Environment::FFI_Invalidate(CPDF_Page* page, const CFX_FloatRect& rect) {
    // The page pointer itself serves as the host's handle; FFI_GetPage casts such a handle back.
    if (m_bAlive && m_pInfo && m_pInfo->FFI_Invalidate)
        m_pInfo->FFI_Invalidate(m_pInfo, reinterpret_cast<FPDF_PAGE>(page), rect.left, rect.top, rect.right,
                                rect.bottom);
}

void CPDFDoc_Environment::FFI_DisplayCaret(CPDF_Page* page, bool visible, const CFX_FloatRect& rect) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_DisplayCaret)
        m_pInfo->FFI_DisplayCaret(m_pInfo, reinterpret_cast<FPDF_PAGE>(page), visible, rect.left, rect.top,
                                  rect.right, rect.bottom);
}

void CPDFDoc_Environment::FFI_OnChange() {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_OnChange)
        m_pInfo->FFI_OnChange(m_pInfo);
}

void CPDFDoc_Environment::FFI_ExecuteNamedAction(const CFX_ByteString& name) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_ExecuteNamedAction)
        m_pInfo->FFI_ExecuteNamedAction(m_pInfo, name.c_str());
}

void CPDFDoc_Environment::FFI_DoURIAction(const CFX_ByteString& uri) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_DoURIAction)
        m_pInfo->FFI_DoURIAction(m_pInfo, uri.c_str());
}

void CPDFDoc_Environment::FFI_DoLaunchAction(const CFX_ByteString& path) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_DoLaunchAction)
        m_pInfo->FFI_DoLaunchAction(m_pInfo, path.c_str());
}

void CPDFDoc_Environment::FFI_DoGoToAction(int pageIndex, int fitMode, float left, float top, float zoom) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_DoGoToAction)
        m_pInfo->FFI_DoGoToAction(m_pInfo, pageIndex, fitMode, left, top, zoom);
}

void CPDFDoc_Environment::FFI_SetCursor(int cursor) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_SetCursor)
        m_pInfo->FFI_SetCursor(m_pInfo, cursor);
}

CPDF_Page* CPDFDoc_Environment::FFI_GetPage(int index) {
    if (m_bAlive && m_pInfo && m_pInfo->FFI_GetPage)
        return reinterpret_cast<CPDF_Page*>(
            m_pInfo->FFI_GetPage(m_pInfo, reinterpret_cast<FPDF_DOCUMENT>(m_pDocument), index));
    return nullptr;
}

int CPDFDoc_Environment::SetTimer(int elapseMs, std::function<void()> handler) {
    // A host that cannot stop a timer gets none started, since Shutdown could not end it. 0 means
    // no timer.
    if (!m_bAlive || !m_pInfo || !m_pInfo->FFI_SetTimer || !m_pInfo->FFI_KillTimer)
        return 0;
    int id = m_pInfo->FFI_SetTimer(m_pInfo, elapseMs, &CPDFDoc_Environment::TimerProc);
    if (id == 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(g_TimerLock);
        // Ids must be unique among the running timers of all environments: a repeated one would
        // replace the earlier owner.
        TimerOwners()[id] = this;
    }
    m_Timers[id] = std::move(handler);
    return id;
}

void CPDFDoc_Environment::KillTimer(int timerId) {
    auto it = m_Timers.find(timerId);
    if (it == m_Timers.end())
        return;
    // Both records go before the host is told, so a tick that arrives during FFI_KillTimer finds
    // no owner and is ignored.
    m_Timers.erase(it);
    {
        std::lock_guard<std::mutex> lock(g_TimerLock);
        TimerOwners().erase(timerId);
    }
    if (m_pInfo && m_pInfo->FFI_KillTimer)
        m_pInfo->FFI_KillTimer(m_pInfo, timerId);
}

void CPDFDoc_Environment::KillAllTimers() {
    // KillTimer erases the entry, which would invalidate an iterator held across the call, so each
    // pass starts again from the first.
    while (!m_Timers.empty())
        KillTimer(m_Timers.begin()->first);
}

void CPDFDoc_Environment::TimerProc(int timerId) {
    CPDFDoc_Environment* env = nullptr;
    {
        // Held only for the lookup: the handler may call SetTimer or KillTimer, which take this
        // lock again, and std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(g_TimerLock);
        auto it = TimerOwners().find(timerId);
        if (it == TimerOwners().end())
            return;
        env = it->second;
    }
    auto handler = env->m_Timers.find(timerId);
    if (handler == env->m_Timers.end() || !env->m_bAlive)
        return;
    // A copy: the handler may kill its own timer.
    std::function<void()> run = handler->second;
    // Nothing of env is read after this call, so the timer's entry may be gone when the handler
    // returns.
    run();
}
