/*
 * Runs the JavaScript of one PDF document on Qt's script engine: it publishes the document's
 * members, the AF functions and helper objects as globals, and stops a script that runs too long.
 * An On... call fills the event record through SetUp; the next RunScript takes that record over,
 * evaluates the script and restores the record. BeginRun and EndRun bracket both script runs and
 * timer ticks; the outermost pair starts and stops the watchdog, and host dialogs pause it.
 * Scripts are evaluated on the engine's own thread, while the watchdog's thread does no more than
 * interrupt them.
 */
#include "scripting/js/jsengine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include "engine/api/fpdf_jsplatform.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "scripting/js/jsdocapp.h"
#include "scripting/js/jsevent.h"
#include "scripting/js/jsobjects.h"
#include "scripting/js/jsutil.h"
#include "scripting/js/jswidetext.h"
#include "scripting/js/publicmethods.h"

namespace {

// Atomic because the setter and the getter are static and not tied to the thread of any engine. 0
// means no limit.
std::atomic<int> g_TimeLimitMs{5000};
// A function-local static is built on first use, so the provider can be set even while other
// statics are still being initialised. Access to it is not locked.
std::function<QString()>& UserNameProvider() {
    static std::function<QString()> provider;
    return provider;
}

// Answer of the host's alert for the added "Stop this document's scripts" button, and the flag
// in the button type that asks for it.
constexpr int kAlertStopScripts = 5;
constexpr int kAlertOfferStop = 0x100;

// Utility functions and constant objects every document script can use.
const char kStartupScript[] = R"JS(
function CBdef(a, b) { return a === undefined ? b : a; }
function Matrix2D(a, b, c, d, h, v) {
    this.a = CBdef(a, 1); this.b = CBdef(b, 0); this.c = CBdef(c, 0);
    this.d = CBdef(d, 1); this.h = CBdef(h, 0); this.v = CBdef(v, 0);
    this.concat = function(m) {
        return new Matrix2D(this.a * m.a + this.b * m.c, this.a * m.b + this.b * m.d,
                            this.c * m.a + this.d * m.c, this.c * m.b + this.d * m.d,
                            this.h * m.a + this.v * m.c + m.h, this.h * m.b + this.v * m.d + m.v);
    };
    this.transform = function(pts) {
        var out = new Array(pts.length);
        if (typeof pts[0] == "object") {
            for (var i = 0; i < pts.length; i++) out[i] = this.transform(pts[i]);
        } else {
            for (var n = 0; n + 1 < pts.length; n += 2) {
                out[n] = this.a * pts[n] + this.c * pts[n + 1] + this.h;
                out[n + 1] = this.b * pts[n] + this.d * pts[n + 1] + this.v;
            }
        }
        return out;
    };
    this.invert = function() {
        var q = this.b * this.c - this.a * this.d;
        if (q == 0) return new Matrix2D();
        var a = -this.d / q, b = this.b / q, c = this.c / q, d = -this.a / q;
        return new Matrix2D(a, b, c, d, -(this.h * a + this.v * c), -(this.h * b + this.v * d));
    };
    this.translate = function(dx, dy) { return this.concat(new Matrix2D(1, 0, 0, 1, CBdef(dx, 0), CBdef(dy, 0))); };
    this.scale = function(sx, sy) { return this.concat(new Matrix2D(CBdef(sx, 1), 0, 0, CBdef(sy, 1), 0, 0)); };
    this.rotate = function(t) {
        t = CBdef(t, 0);
        return this.concat(new Matrix2D(Math.cos(t), Math.sin(t), -Math.sin(t), Math.cos(t), 0, 0));
    };
    this.fromRotated = function(doc, page) {
        page = CBdef(page, 0);
        var crop = doc.getPageBox("Crop", page), media = doc.getPageBox("Media", page);
        var mh = media[1] - media[3], mw = media[2] - media[0];
        var m = new Matrix2D(1, 0, 0, 1, crop[0] - media[0], crop[3] - media[3]);
        switch (doc.getPageRotation(page)) {
        case 90: return this.concat(m.rotate(Math.asin(1)).translate(mh, 0));
        case 180: return this.concat(m.rotate(-2 * Math.asin(1)).translate(mw, mh));
        case 270: return this.concat(m.rotate(-Math.asin(1)).translate(0, mw));
        default: return this.concat(m);
        }
    };
}
var IDS_STARTUP_CONSOLE_MSG = "** ^_^ **";
var font = { Times: "Times-Roman", TimesB: "Times-Bold", TimesI: "Times-Italic", TimesBI: "Times-BoldItalic",
    Helv: "Helvetica", HelvB: "Helvetica-Bold", HelvI: "Helvetica-Oblique", HelvBI: "Helvetica-BoldOblique",
    Cour: "Courier", CourB: "Courier-Bold", CourI: "Courier-Oblique", CourBI: "Courier-BoldOblique",
    Symbol: "Symbol", ZapfD: "ZapfDingbats", KaGo: "HeiseiKakuGo-W5-UniJIS-UCS2-H", KaMi: "HeiseiMin-W3-UniJIS-UCS2-H" };
var border = { s: "solid", d: "dashed", b: "beveled", i: "inset", u: "underline" };
var style = { ch: "check", cr: "cross", di: "diamond", ci: "circle", st: "star", sq: "square" };
var highlight = { n: "none", i: "invert", p: "push", o: "outline" };
var zoomtype = { none: "NoVary", fitW: "FitWidth", fitH: "FitHeight", fitP: "FitPage", fitV: "FitVisibleWidth",
    pref: "Preferred", refW: "ReflowWidth" };
var cursor = { visible: 0, hidden: 1, delay: 2 };
var trans = { blindsH: "BlindsHorizontal", blindsV: "BlindsVertical", boxI: "BoxIn", boxO: "BoxOut",
    dissolve: "Dissolve", glitterD: "GlitterDown", glitterR: "GlitterRight", glitterRD: "GlitterRightDown",
    random: "Random", replace: "Replace", splitHI: "SplitHorizontalIn", splitHO: "SplitHorizontalOut",
    splitVI: "SplitVerticalIn", splitVO: "SplitVerticalOut", wipeD: "WipeDown", wipeL: "WipeLeft",
    wipeR: "WipeRight", wipeU: "WipeUp" };
var position = { textOnly: 0, iconOnly: 1, iconTextV: 2, textIconV: 3, iconTextH: 4, textIconH: 5, overlay: 6 };
var scaleWhen = { always: 0, never: 1, tooBig: 2, tooSmall: 3 };
var scaleHow = { proportional: 0, anamorphic: 1 };
var display = { visible: 0, hidden: 1, noPrint: 2, noView: 3 };
var permission = { document: "Document", page: "Page", link: "Link", bookmark: "Bookmark", thumbnail: "Thumbnail",
    annot: "Annot", form: "Form", signature: "Signature", all: "All", any: "Any", create: "Create",
    remove: "Delete", modify: "Modify", copy: "Copy", accessible: "Accessible", select: "Select", open: "Open",
    secure: "Secure", print: "Print", printLowQuality: "PrintLowQuality", fillIn: "FillIn", rotate: "Rotate",
    crop: "Crop", summarize: "Summarize", insert: "Insert", replace: "Replace", reorder: "Reorder",
    fullSave: "FullSave", canImport: "Import", canExport: "Export" };
)JS";

// Each name needs a matching setter on Doc, since DefineGlobals builds the setter's name from it:
// "pageNum" is written through Doc.setPageNum.
const char* const kWritableForwarders[] = {"author",  "baseURL",  "calculate", "creationDate", "creator",
                                           "delay",   "dirty",    "info",      "keywords",     "modDate",
                                           "pageNum", "producer", "subject",   "title",        "zoom",
                                           "zoomType"};
// These get a getter and no setter, so in non-strict script code an assignment to one is silently
// ignored.
const char* const kReadOnlyForwarders[] = {"documentFileName", "external", "filesize", "numFields", "mouseX",
                                           "mouseY",           "numPages", "path",     "URL",
                                           "securityHandler"};
// Copied from Doc by name at start-up; a name that Doc lacks would leave the global undefined.
const char* const kMethodForwarders[] = {
    "getField",       "addField",       "addIcon",         "calculateNow",  "closeDoc",     "deletePages",
    "exportAsFDF",    "getIcon",        "getNthFieldName", "getPageBox",    "getPageNthWord", "getPageNumWords",
    "getPageRotation", "importAnFDF",   "insertPages",     "mailDoc",       "mailForm",     "print",
    "removeField",    "removeIcon",     "resetForm",       "saveAs",        "setPageRotations", "submitForm",
    "getOCGs"};
const char* const kAFFunctions[] = {
    "AFNumber_Keystroke", "AFNumber_Format",     "AFPercent_Format",  "AFPercent_Keystroke",  "AFDate_Format",
    "AFDate_Keystroke",   "AFDate_FormatEx",     "AFDate_KeystrokeEx", "AFTime_Format",       "AFTime_Keystroke",
    "AFTime_FormatEx",    "AFTime_KeystrokeEx",  "AFSpecial_Format",  "AFSpecial_Keystroke", "AFSpecial_KeystrokeEx",
    "AFSimple",           "AFMakeNumber",        "AFSimple_Calculate", "AFRange_Validate",    "AFMergeChange",
    "AFParseDateEx",      "AFExtractNums"};

}  // namespace

// Stops a run that takes more script time than the limit: a thread of its own interrupts the
// script engine. Time in dialogs the scripts opened does not count; nested runs share the
// budget of the outermost one. The thread is woken only when it sleeps without a deadline or
// past the new one: forms run thousands of short scripts, each starting and ending a run.
class ScriptWatchdog {
public:
    explicit ScriptWatchdog(QJSEngine* engine) : m_pEngine(engine) {}
    // The quit flag is set under the lock, so the watcher either sees it before it sleeps or is
    // already waiting and gets the notification. The join must come last and outside the lock,
    // because the watcher needs the lock to leave its wait.
    ~ScriptWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bQuit = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    // Begins a fresh budget for an outermost run and clears what the last run left behind, pauses
    // and the fired flag included. The thread is created on the first call and kept for later
    // runs; it blocks on the lock held here until the fields are set. A limit of 0 leaves the run
    // inactive, so the watcher never fires.
    void Start(int limitMs) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Watch(); });
        m_Limit = std::chrono::milliseconds(limitMs);
        m_Used = Clock::duration::zero();
        m_bActive = limitMs > 0;
        m_nPauses = 0;
        m_bFired = false;
        m_Since = Clock::now();
        WakeFor(m_Since + m_Limit);
    }
    // The watcher finds the run over when it next wakes.
    void Stop() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bActive = false;
    }
    // Pauses nest: the first one alone books the time used since m_Since, and further ones just
    // raise the count.
    void Pause() {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_nPauses++ == 0)
            m_Used += Clock::now() - m_Since;
    }
    void Resume() {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The count can already be 0 here: a run that started while a dialog was open outside any
        // run has reset it in Start. Without the check it would go negative and later pauses would
        // not stop the clock.
        if (m_nPauses > 0 && --m_nPauses == 0) {
            m_Since = Clock::now();
            // The remaining budget counts from now. With a limit of 5000 ms and 1200 ms used
            // before the dialog, the new deadline is 3800 ms away, however long the dialog stood
            // open.
            WakeFor(m_Since + (m_Limit - m_Used));
        }
    }
    // A run nested inside a dialog (a timer in an alert's loop) counts again; returns the pauses
    // to restore when it ends.
    int Suspend() {
        std::lock_guard<std::mutex> lock(m_Lock);
        int pauses = m_nPauses;
        // With no pause in force the clock is already running and the nested run simply goes on
        // using it. Otherwise the time up to the pause is already in m_Used, so a new m_Since is
        // enough.
        if (pauses > 0) {
            m_nPauses = 0;
            m_Since = Clock::now();
            WakeFor(m_Since + (m_Limit - m_Used));
        }
        return pauses;
    }
    void Restore(int pauses) {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Books the nested run's time before the outer pause is put back. For example, Suspend
        // returned 1 inside an alert; this charges the timer script, sets the count to 1 again,
        // and the alert's own Resume later restarts the clock.
        if (pauses > 0 && m_nPauses == 0)
            m_Used += Clock::now() - m_Since;
        if (pauses > 0)
            m_nPauses = pauses;
    }
    // Stays true after Stop, until the next Start, so EndRun can still ask once the run is over.
    bool Fired() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bFired;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Under the lock: wakes the watcher when it would sleep past a deadline that now counts.
    void WakeFor(Clock::time_point deadline) {
        // Example: a run started at 0 ms with a 5000 ms limit makes the watcher sleep until 5000.
        // If it ends at 10 and the next starts at 20, the new deadline of 5020 lies later, so no
        // wake is needed: the watcher wakes at 5000, finds 4980 ms used and sleeps 20 ms more.
        if (m_bActive && (m_bIdle || deadline < m_WakeAt))
            m_Wake.notify_all();
    }

    // Body of the watcher thread. It holds the lock except while waiting, and after each wake it
    // works out the state afresh, so spurious or outdated wakes do no harm.
    void Watch() {
        std::unique_lock<std::mutex> lock(m_Lock);
        while (!m_bQuit) {
            // Nothing to time: no run, a run already interrupted, or a dialog open. The watcher
            // sleeps without a deadline, and m_bIdle tells WakeFor that it must be notified.
            if (!m_bActive || m_bFired || m_nPauses > 0) {
                m_bIdle = true;
                m_Wake.wait(lock);
                m_bIdle = false;
                continue;
            }
            const Clock::time_point now = Clock::now();
            auto used = m_Used + (now - m_Since);
            if (used >= m_Limit) {
                m_bFired = true;
                // Called with the lock held. Stop takes the same lock, so once Stop has returned
                // no late interrupt can hit the next run.
                m_pEngine->setInterrupted(true);
                continue;
            }
            m_WakeAt = now + (m_Limit - used);
            m_Wake.wait_until(lock, m_WakeAt);
            // Back to the far future, so that m_WakeAt holds a real time just while the watcher
            // sleeps towards it.
            m_WakeAt = Clock::time_point::max();
        }
    }

    QJSEngine* m_pEngine;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    // m_Used holds the time booked up to the last pause; the stretch since m_Since comes on top
    // while the clock runs. Apart from the engine pointer and the thread handle, the fields here
    // are guarded by m_Lock.
    Clock::duration m_Limit{};
    Clock::duration m_Used{};
    Clock::time_point m_Since{};
    Clock::time_point m_WakeAt = Clock::time_point::max();
    int m_nPauses = 0;
    bool m_bIdle = true;
    bool m_bActive = false;
    bool m_bFired = false;
    bool m_bQuit = false;
};

// ---- JS_Timer -------------------------------------------------------------------------------------

JS_Timer::JS_Timer(QObject* parent, const QString& script, int ms, bool repeat)
    : QObject(parent), m_pTimer(new QTimer(this)), m_Script(script), m_bRepeat(repeat) {
    // The timeout goes to the slot without arguments, which emits the signal of the same name with
    // the script text. QOverload picks between the two.
    connect(m_pTimer, &QTimer::timeout, this, QOverload<>::of(&JS_Timer::timerJSEvent));
    m_pTimer->setSingleShot(!repeat);
    m_pTimer->start(ms);
}

JS_Timer::~JS_Timer() {
    m_pTimer->stop();
    // The timer is also a child of this object; deleting it here takes it off the child list, so
    // QObject's destructor does not delete it again.
    delete m_pTimer;
}

void JS_Timer::Stop() {
    m_pTimer->stop();
}

void JS_Timer::timerJSEvent() {
    emit timerJSEvent(m_Script);
}

// ---- JSEngine ------------------------------------------------------------------------------------

void JSEngine::SetTimeLimitMs(int ms) {
    // Negative values become 0, no limit. The watchdog reads the limit when an outermost run
    // begins, so a change does not move the deadline of a run in progress.
    g_TimeLimitMs = ms < 0 ? 0 : ms;
}

int JSEngine::TimeLimitMs() {
    return g_TimeLimitMs;
}

void JSEngine::SetUserNameProvider(std::function<QString()> provider) {
    UserNameProvider() = std::move(provider);
}

QString JSEngine::AccountName() {
    // getpwuid returns null when the user has no entry in the account database; the USER variable
    // is the fallback and may be empty.
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

QString JSEngine::UserName() {
    const auto& provider = UserNameProvider();
    return provider ? provider() : AccountName();
}

JSEngine::JSEngine(CPDFDoc_Environment* environment, QObject* parent)
    : QJSEngine(parent), m_pEnvironment(environment) {
    m_pWatchdog = std::make_unique<ScriptWatchdog>(this);
    m_pEventHandler = new JS_EventHandler(this);
    // Doc must exist and be published before DefineGlobals, whose scripts read Doc's methods at
    // once.
    m_pDoc = new JSDoc(this, this);
    evaluate(QString::fromLatin1(kStartupScript), QString(), 1);
    globalObject().setProperty("Doc", newQObject(m_pDoc));
    DefineGlobals();
}

void JSEngine::DefineGlobals() {
    for (const char* name : kWritableForwarders) {
        QString n = QString::fromLatin1(name);
        // Upper-cases the first letter alone: "baseURL" gives "setBaseURL" and "zoom" gives
        // "setZoom".
        QString setter = "set" + n.left(1).toUpper() + n.mid(1);
        // The accessors look up Doc at each use, so they give the present value rather than the
        // one at start-up. Properties defined this way are not configurable, so a document script
        // cannot define them anew.
        evaluate(QString("Object.defineProperty(this, '%1', { get: function() {return Doc.%1; }, set: "
                         "function(value) { Doc.%2(value); }});")
                     .arg(n, setter),
                 QString(), 1);
    }
    for (const char* name : kReadOnlyForwarders)
        evaluate(QString("Object.defineProperty(this, '%1', { get: function() {return Doc.%1; }});")
                     .arg(QString::fromLatin1(name)),
                 QString(), 1);
    // Unlike the properties above, a method is copied once; these are plain globals that a script
    // may overwrite.
    for (const char* name : kMethodForwarders)
        evaluate(QString("this.%1 = Doc.%1").arg(QString::fromLatin1(name)), QString(), 1);
    m_pPublicMethods = new PublicMethods(this, this);
    globalObject().setProperty("PublicMethods", newQObject(m_pPublicMethods));
    for (const char* name : kAFFunctions) {
        const QString n = QString::fromLatin1(name);
        evaluate(QString("%1 = PublicMethods.%1").arg(n), QString(), 1);
        // Read back after the assignment, so the table holds the very value that scripts see.
        m_AFGlobals.insert(n, globalObject().property(n));
    }
    // setPersistent reports success and stores nothing. What a script puts on global lives as long
    // as this engine.
    evaluate("function setPersistent(cVariable, bPersist) { return true; }\n global = new Object(); "
             "global.setPersistent = setPersistent;",
             QString(), 1);
    // The helper objects from here on are published by name, with no script evaluated after them,
    // so their order does not matter to the globals above.
    m_pEvent = new JSEvent(this, this);
    globalObject().setProperty("event", newQObject(m_pEvent));
    m_pIdentity = new JSIdentity(this, this);
    globalObject().setProperty("identity", newQObject(m_pIdentity));
    m_pConsole = new JSConsole(this, this);
    globalObject().setProperty("console", newQObject(m_pConsole));
    m_pUtil = new JSUtil(this);
    globalObject().setProperty("util", newQObject(m_pUtil));
    m_pADBE = new JSADBE(this);
    globalObject().setProperty("ADBE", newQObject(m_pADBE));
    m_pIcon = new JSIcon(this);
    globalObject().setProperty("icon", newQObject(m_pIcon));
    m_pColor = new JSColor(this);
    globalObject().setProperty("color", newQObject(m_pColor));
    m_pApp = new JSApp(this, this);
    globalObject().setProperty("app", newQObject(m_pApp));
}

JSEngine::~JSEngine() {
    // Goes first: its thread calls setInterrupted on this engine, so it has to be joined before
    // anything is taken down.
    m_pWatchdog.reset();
    // Timers already passed to deleteLater are no longer in the list; as children of the engine
    // they go with its base class if the event loop has not deleted them by then.
    qDeleteAll(m_Timers);
    m_Timers.clear();
    qDeleteAll(m_FieldObjects);
    m_FieldObjects.clear();
    delete m_pApp;
    delete m_pColor;
    delete m_pIcon;
    delete m_pADBE;
    delete m_pUtil;
    delete m_pConsole;
    delete m_pIdentity;
    delete m_pEvent;
    delete m_pPublicMethods;
    delete m_pEventHandler;
    delete m_pDoc;
}

bool JSEngine::OnGuiThread() const {
    // Compares with the thread the engine lives in, which CreateJSEngine makes the application's
    // thread when there is an application object.
    return QThread::currentThread() == thread();
}

CPDFDoc_Environment* JSEngine::GetEnvironment() const {
    // The current document's environment wins; the one given to the constructor serves until a
    // document is set, or after it is set to null.
    return m_pDocument ? m_pDocument->GetEnv() : m_pEnvironment;
}

void JSEngine::SetDocument(CPDFSDK_Document* document) {
    // Off the engine's thread the call is ignored and the previous document stays.
    if (!OnGuiThread())
        return;
    m_pDocument = document;
    m_pDoc->SetDocument(document);
}

JS_EventHandler* JSEngine::SetUp() {
    if (!OnGuiThread())
        return nullptr;
    // Two set-ups with no run between them share one Save: the second just overwrites the record.
    // This keeps every Save matched by a single Restore, made by the RunScript that follows.
    if (!m_bSetUpPending)
        m_pEventHandler->Save();
    m_bSetUpPending = true;
    return m_pEventHandler;
}

// Opens a run, which may lie inside another one. The outermost resets the alert count and the time
// budget; each run, nested or not, pushes one entry on m_Suspended for its EndRun to pop.
void JSEngine::BeginRun() {
    if (m_nActiveRuns++ == 0) {
        m_nAlertsThisRun = 0;
        m_pWatchdog->Start(TimeLimitMs());
        m_OwnsRecord.clear();
        m_Suspended.clear();
    }
    m_Suspended.push_back(m_pWatchdog->Suspend());
}

// Closes the run opened last. ownsRecord is true when a set-up came before the run, and its saved
// event record is then put back.
void JSEngine::EndRun(bool ownsRecord) {
    if (ownsRecord)
        m_pEventHandler->Restore();
    if (!m_Suspended.empty()) {
        m_pWatchdog->Restore(m_Suspended.back());
        m_Suspended.pop_back();
    }
    // An interrupt must stay set while outer scripts are still on the stack, so that they stop
    // too; the clean-up below waits for the outermost run.
    if (--m_nActiveRuns > 0)
        return;
    m_pEventHandler->ClearCallerStorage();
    // Stop comes before the test: afterwards the watcher can no longer fire, so the answer is
    // final and clearing the interrupt cannot be undone by a late one.
    m_pWatchdog->Stop();
    if (m_pWatchdog->Fired() || isInterrupted()) {
        // The interrupt may also come from StopScripts, with no time-out. It has to be cleared in
        // both cases, or later evaluations would be interrupted as well; the question to the user
        // follows a time-out alone.
        setInterrupted(false);
        if (m_pWatchdog->Fired())
            AfterRunaway();
    }
}

// Returns true when the script ended without an error, and writes a result text to info if given.
// Each way out past the thread check has to restore the record of a pending set-up exactly once:
// the two refusals do it themselves, the normal path leaves it to EndRun.
bool JSEngine::RunScript(const CFX_WideString& script, CFX_WideString* info) {
    if (!OnGuiThread()) {
        // A render on a pool thread keeps the stored value.
        if (info)
            *info = L"Scripts run on the main thread only.";
        return false;
    }
    const bool ownsRecord = m_bSetUpPending;
    // Cleared before the script runs: a script can trigger further events, and their SetUp must
    // find no pending set-up in order to save this run's record first.
    m_bSetUpPending = false;
    CFX_WideString text;
    bool ok = false;
    if (m_bScriptsStopped) {
        text = L"JavaScript is turned off for this document.";
        if (ownsRecord)
            m_pEventHandler->Restore();
    } else if (m_nDepth > 30) {
        QString message = QString("Call stack size exceeded %1").arg(m_nDepth);
        qDebug() << message;
        text = WideOf(message);
        if (ownsRecord)
            m_pEventHandler->Restore();
    } else {
        ++m_nDepth;
        BeginRun();
        const QString source = script.ToQString();
        QJSValue result;
        // After a direct call result stays undefined, which the code below treats as success
        // without a value.
        if (!RunDirectAFCall(source))
            result = evaluate(source, QString(), 1);
        QString message;
        // Both conditions count: a script that finished just as the time ran out has no error and
        // is still reported as successful. A limit of 1500 ms reads as "1.5 seconds".
        if (m_pWatchdog->Fired() && result.isError()) {
            message = QString("The script was stopped: it ran longer than %1 seconds.")
                          .arg(QString::number(TimeLimitMs() / 1000.0));
        } else if (result.isError()) {
            const int line = result.property("lineNumber").toInt();
            qDebug() << "Line:" << line << result.toString();
            qDebug() << result.property("name").toString() << result.property("message").toString()
                     << result.property("fileName").toString() << result.property("stack").toString();
            message = QString("Line: %1 %2").arg(line).arg(result.toString());
        } else {
            message = QStringLiteral("It runs successfully.");
            const QString value = result.toString();
            // A script whose value is 42 gives "It runs successfully. Result : 42"; an empty or
            // undefined value adds nothing.
            if (!value.isEmpty() && value != "undefined")
                message += " Result : " + value;
            ok = true;
        }
        text = CFX_WideString::FromUTF8(message.toUtf8().constData());
        // The depth drops before EndRun, which may ask the user about a runaway script; scripts
        // run while that box is open then count from the right level.
        --m_nDepth;
        EndRun(ownsRecord);
    }
    if (info)
        *info = text;
    return ok;
}

// Called by EndRun after an outermost run has timed out. It drops the document's timers every time
// but asks the user just once in the engine's life.
void JSEngine::AfterRunaway() {
    // Timers are stopped before the box opens, so none of them fires behind it. deleteLater is
    // needed because the timer whose signal led here may still be on the call stack.
    for (JS_Timer* timer : m_Timers)
        timer->Stop();
    for (JS_Timer* timer : m_Timers)
        timer->deleteLater();
    m_Timers.clear();
    if (m_bRunawayReported)
        return;
    // Set before the question, so a second runaway script during the open box does not open
    // another.
    m_bRunawayReported = true;
    CPDFDoc_Environment* env = GetEnvironment();
    if (!env)
        return;
    QString path = env->JsGetFilePath().ToQString();
    QString file = path.isEmpty() ? QStringLiteral("this document") : QFileInfo(path).fileName();
    QString message = QString("A script of %1 ran longer than %2 seconds and was stopped.\n\n"
                              "Turn JavaScript off for this document until it closes?")
                          .arg(file, QString::number(TimeLimitMs() / 1000.0));
    // No run is active at this point, but the dialog count keeps IsRunning true while the box is
    // open.
    BeginDialog();
    int answer = env->JsAlert(WideOf(message), WideOf(file), JSPLATFORM_ALERT_BUTTON_YESNO,
                              JSPLATFORM_ALERT_ICON_WARNING);
    EndDialog();
    if (answer == JSPLATFORM_ALERT_RETURN_YES)
        StopScripts();
}

// Turns scripts off for the rest of the engine's life; nothing sets the flag back. RunScript,
// timerJSEvent and CreateTimer each test it.
void JSEngine::StopScripts() {
    m_bScriptsStopped = true;
    for (JS_Timer* timer : m_Timers) {
        timer->Stop();
        timer->deleteLater();
    }
    m_Timers.clear();
    // Interrupts just when a script is on the stack, since it is the outermost EndRun that clears
    // the interrupt.
    if (m_nActiveRuns > 0)
        setInterrupted(true);
}

// Each call needs its EndDialog on every path; a missing one would leave the clock paused and
// IsRunning true.
void JSEngine::BeginDialog() {
    ++m_nDialogs;
    m_pWatchdog->Pause();
}

void JSEngine::EndDialog() {
    m_pWatchdog->Resume();
    --m_nDialogs;
}

// ---- set-ups -------------------------------------------------------------------------------------

#define JS_SETUP(call)                              \
    do {                                            \
        if (JS_EventHandler* handler = SetUp())     \
            handler->call;                          \
    } while (0)

// These calls run no script: they describe the event in the record that the following RunScript
// uses. Off the engine's thread SetUp returns null and the call does nothing.
void JSEngine::OnDoc_Open(CPDFSDK_Document* d, const CFX_WideString& name) { JS_SETUP(OnDoc_Open(d, name)); }
void JSEngine::OnDoc_WillPrint(CPDFSDK_Document* d) { JS_SETUP(OnDoc_WillPrint(d)); }
void JSEngine::OnDoc_DidPrint(CPDFSDK_Document* d) { JS_SETUP(OnDoc_DidPrint(d)); }
void JSEngine::OnDoc_WillSave(CPDFSDK_Document* d) { JS_SETUP(OnDoc_WillSave(d)); }
void JSEngine::OnDoc_DidSave(CPDFSDK_Document* d) { JS_SETUP(OnDoc_DidSave(d)); }
void JSEngine::OnDoc_WillClose(CPDFSDK_Document* d) { JS_SETUP(OnDoc_WillClose(d)); }
void JSEngine::OnPage_Open(CPDFSDK_Document* d) { JS_SETUP(OnPage_Open(d)); }
void JSEngine::OnPage_Close(CPDFSDK_Document* d) { JS_SETUP(OnPage_Close(d)); }
void JSEngine::OnPage_InView(CPDFSDK_Document* d) { JS_SETUP(OnPage_InView(d)); }
void JSEngine::OnPage_OutView(CPDFSDK_Document* d) { JS_SETUP(OnPage_OutView(d)); }
// The four mouse events share one handler method and differ in the event type passed to it.
void JSEngine::OnField_MouseDown(bool m, bool s, CPDF_FormField* f) { JS_SETUP(OnField_Mouse(JET_FIELD_MOUSEDOWN, m, s, f)); }
void JSEngine::OnField_MouseUp(bool m, bool s, CPDF_FormField* f) { JS_SETUP(OnField_Mouse(JET_FIELD_MOUSEUP, m, s, f)); }
void JSEngine::OnField_MouseEnter(bool m, bool s, CPDF_FormField* f) { JS_SETUP(OnField_Mouse(JET_FIELD_MOUSEENTER, m, s, f)); }
void JSEngine::OnField_MouseExit(bool m, bool s, CPDF_FormField* f) { JS_SETUP(OnField_Mouse(JET_FIELD_MOUSEEXIT, m, s, f)); }
void JSEngine::OnField_Focus(bool m, bool s, CPDF_FormField* f, const CFX_WideString& v) { JS_SETUP(OnField_Focus(m, s, f, v)); }
void JSEngine::OnField_Blur(bool m, bool s, CPDF_FormField* f, const CFX_WideString& v) { JS_SETUP(OnField_Blur(m, s, f, v)); }

void JSEngine::OnField_Keystroke(int commitKey, CFX_WideString& change, const CFX_WideString& changeEx,
                                 bool keyDown, bool modifier, int& selEnd, int& selStart, bool shift,
                                 CPDF_FormField* target, CFX_WideString& value, bool willCommit, bool fieldFull,
                                 bool& rc) {
    // change, selEnd, selStart, value and rc are the caller's own variables, not copies. If the
    // set-up is skipped, they keep what the caller put in them.
    JS_SETUP(OnField_Keystroke(commitKey, change, changeEx, keyDown, modifier, selEnd, selStart, shift, target,
                               value, willCommit, fieldFull, rc));
}

void JSEngine::OnField_Validate(CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown,
                                bool modifier, bool shift, CPDF_FormField* target, CFX_WideString& value,
                                bool& rc) {
    JS_SETUP(OnField_Validate(change, changeEx, keyDown, modifier, shift, target, value, rc));
}

void JSEngine::OnField_Calculate(CPDF_FormField* source, CPDF_FormField* target, CFX_WideString& value, bool& rc) {
    JS_SETUP(OnField_Calculate(source, target, value, rc));
}

void JSEngine::OnField_Format(int commitKey, CPDF_FormField* target, CFX_WideString& value, bool willCommit,
                              bool& rc) {
    JS_SETUP(OnField_Format(commitKey, target, value, willCommit, rc));
}

void JSEngine::OnBookmark_MouseUp(CPDF_Dictionary* bookmark) { JS_SETUP(OnBookmark_MouseUp(bookmark)); }
void JSEngine::OnLink_MouseUp(CPDFSDK_Document* d) { JS_SETUP(OnLink_MouseUp(d)); }

#undef JS_SETUP

// ---- timers --------------------------------------------------------------------------------------

QObject* JSEngine::CreateTimer(const QString& script, int milliseconds, bool repeat) {
    // Also keeps a script that is still winding down after StopScripts from adding new timers.
    // Callers must expect null.
    if (m_bScriptsStopped)
        return nullptr;
    auto* timer = new JS_Timer(this, script, milliseconds, repeat);
    connect(timer, QOverload<const QString&>::of(&JS_Timer::timerJSEvent), this, [this, timer](const QString& s) {
        // A timer that has left the list counts as removed, and a tick that still arrives from it
        // is dropped.
        if (!m_Timers.contains(timer))
            return;
        // A time-out fires once: it leaves the list before its script runs.
        if (!timer->IsRepeating()) {
            m_Timers.removeOne(timer);
            // s refers to the string inside the timer, which must outlive the script run below, so
            // the deletion waits for the event loop.
            timer->deleteLater();
        }
        timerJSEvent(s);
    });
    m_Timers.append(timer);
    return timer;
}

// Compares addresses without following the pointer, so an unknown, null or already removed timer
// is ignored.
void JSEngine::RemoveTimer(QObject* timer) {
    for (int i = 0; i < m_Timers.size(); ++i) {
        if (m_Timers[i] == timer) {
            JS_Timer* t = m_Timers.takeAt(i);
            // The timer may be the one whose signal runs this script: it goes afterwards.
            t->Stop();
            t->deleteLater();
            return;
        }
    }
}

// Runs a timer's script as a run of its own or, when the timer fires inside a dialog's loop, as a
// nested one. No set-up came before it, so there is no record to restore, and errors go to the
// debug log alone.
void JSEngine::timerJSEvent(const QString& js_script) {
    if (m_bScriptsStopped || !OnGuiThread())
        return;
    CPDFDoc_Environment* env = GetEnvironment();
    // The environment can outlast its usable state; a tick that comes then is dropped before any
    // script can reach the document.
    if (env && !env->IsAlive())
        return;
    BeginRun();
    QJSValue result = evaluate(js_script, QString(), 1);
    if (result.isError())
        qDebug() << "timerJSEvent  Line:" << result.property("lineNumber").toInt() << result.toString();
    EndRun(false);
}

// ---- host questions ------------------------------------------------------------------------------

bool JSEngine::IsSafeMode() {
    CPDFDoc_Environment* env = GetEnvironment();
    if (!env)
        return false;
    return env->JsIsSafeMode();
}

void JSEngine::Alert(const wchar_t* message) {
    Alert(QString::fromWCharArray(message));
}

void JSEngine::Alert(const QString& message) {
    CPDFDoc_Environment* env = GetEnvironment();
    // Returns silently when the host supplies no alert callback. Boxes shown here do not add to
    // the count that AppAlert keeps.
    if (!env || !env->GetJSPlatform() || !env->GetJSPlatform()->app_alert)
        return;
    BeginDialog();
    env->JsAlert(WideOf(message), CFX_WideString(), JSPLATFORM_ALERT_BUTTON_OK, JSPLATFORM_ALERT_ICON_STATUS);
    EndDialog();
}

int JSEngine::AppAlert(const QString& message, const QString& title, int buttonType, int iconType) {
    CPDFDoc_Environment* env = GetEnvironment();
    if (!env)
        return 0;
    // The count goes up just inside a run, and nested runs share it because the outermost BeginRun
    // alone resets it. Boxes one and two are plain; from the third on, the flag is added, so
    // button type 2 becomes 0x102.
    const bool offerStop = m_nActiveRuns > 0 && ++m_nAlertsThisRun >= 3;
    BeginDialog();
    int answer = env->JsAlert(WideOf(message), WideOf(title), buttonType | (offerStop ? kAlertOfferStop : 0),
                              iconType);
    EndDialog();
    // The extra answer counts just when the button was offered. Scripts are then stopped and
    // interrupted, and the caller gets 0, the same value as without an environment.
    if (offerStop && answer == kAlertStopScripts) {
        StopScripts();
        return 0;
    }
    return answer;
}

bool JSEngine::Ask(const QString& question) {
    CPDFDoc_Environment* env = GetEnvironment();
    if (!env)
        return false;
    BeginDialog();
    int answer = env->JsAlert(WideOf(question), CFX_WideString(), JSPLATFORM_ALERT_BUTTON_YESNO,
                              JSPLATFORM_ALERT_ICON_QUESTION);
    EndDialog();
    // Anything but Yes is a refusal, as is having no environment to ask.
    return answer == JSPLATFORM_ALERT_RETURN_YES;
}

QObject* JSEngine::FieldObject(const QString& name) {
    // Repeated requests for a name get the same object, so values a script attached to it are
    // still there. The look-up in the form below concerns names not yet in the table.
    if (JSField* field = m_FieldObjects.value(name))
        return field;
    if (!m_pDocument)
        return nullptr;
    CPDF_InterForm* form = m_pDocument->GetInterForm()->GetInterForm();
    if (!form || form->CountFields(WideOf(name)) == 0)
        return nullptr;
    // The table owns the object until the engine's destructor; it is kept when the document is
    // changed through SetDocument.
    auto* field = new JSField(this, name);
    m_FieldObjects.insert(name, field);
    return field;
}

// ---- factory -------------------------------------------------------------------------------------

std::unique_ptr<IPDF_JSEngine> CreateJSEngine(CPDFDoc_Environment* environment) {
    // Scripts run on the GUI thread only; a render on a pool thread gets no runtime.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    // Made without a QObject parent, so the returned pointer is the sole owner.
    return std::make_unique<JSEngine>(environment);
}

void RegisterJSEngineFactory() {
    CPDFDoc_SetJSEngineFactory(&CreateJSEngine);
}
