// What the engine's form-fill and JavaScript-platform records reach in the controller: timers,
// repaint and caret requests, navigation, message boxes, form submission and closing.
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstring>

#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/networkproxy.h"
#include "app/widgets/qpageruler.h"
#include "document/documentservices.h"
#include "document/enginecallbacks.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/page/cpdf_page.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "platform/system/openfiles.h"
#include "platform/system/safefile.h"

// Connects this controller to the engine. It can be called again: the records are created once and
// refilled on each call, while the form environment is created only if a document is loaded and
// the model has no handle yet.
void QPDFDocument::InitFormFillCallbacks() {
    if (!records_)
        records_ = std::make_unique<EngineCallbackRecords>();
    FillEngineCallbackRecords(*records_, this);
    // The engine keeps the address of records_->formFill and calls through it later, so the
    // records must be filled before this call and must stay in place as long as the form handle is
    // in use.
    if (Doc() && !model_->FormHandle())
        model_->SetFormHandle(
            FPDFDOC_InitFormFillEnvironment(reinterpret_cast<FPDF_DOCUMENT>(Doc()), &records_->formFill));
    // Comes last so that a handle created just above already exists when the script options are
    // applied.
    SetFormFillOptions(javaScript_, javaScriptConsole_);
}

// ---- engine timers -------------------------------------------------------------------------------

int QPDFDocument::SetTimer(int intervalMs) {
    for (int slot = 0; slot < kEngineTimers; ++slot) {
        if (timers_[slot])
            continue;
        // The timer gets no parent, so Qt does not delete it together with this object. It is
        // owned through timers_ and deleted in KillTimer.
        auto* timer = new QTimer;
        timer->setInterval(intervalMs);
        // The table is indexed by slot, so its order must match the numbers the UpdateTimer
        // methods pass to FireTimer. A higher kEngineTimers needs another method and another entry
        // here, or the new slot would hold a null pointer.
        static void (QPDFDocument::*const kSlots[kEngineTimers])() = {
            &QPDFDocument::UpdateTimer, &QPDFDocument::UpdateTimer_1, &QPDFDocument::UpdateTimer_2,
            &QPDFDocument::UpdateTimer_3, &QPDFDocument::UupdateTimer_4};
        connect(timer, &QTimer::timeout, this, kSlots[slot]);
        timer->start(intervalMs);
        timers_[slot] = timer;
        // A QTimer has a valid id only while it is running, so the id is read after start().
        return timer->timerId();
    }
    // Reached when no slot is free. Qt's timer ids are positive, so 0 cannot be mistaken for a
    // running timer.
    return 0;
}

// Stops the timer with the given id, or, with all set, each running timer whatever its id. An
// unknown id changes nothing.
void QPDFDocument::KillTimer(int timerId, bool all) {
    // The loop variable is a reference to the slot, so setting it to null below really frees the
    // slot for the next SetTimer.
    for (QTimer*& timer : timers_) {
        if (timer && (all || timer->timerId() == timerId)) {
            disconnect(timer, nullptr, this, nullptr);
            timer->stop();
            delete timer;
            timer = nullptr;
        }
    }
}

int QPDFDocument::ActiveEngineTimers() const {
    int n = 0;
    for (QTimer* t : timers_)
        n += t != nullptr;
    return n;
}

// Passes a tick on to the engine's callback under the id that SetTimer returned. A slot that has
// been emptied, or a callback not yet set, makes the tick do nothing.
void QPDFDocument::FireTimer(int slot) {
    if (timers_[slot] && timerProc_)
        timerProc_(timers_[slot]->timerId());
}

void QPDFDocument::UpdateTimer() { FireTimer(0); }
void QPDFDocument::UpdateTimer_1() { FireTimer(1); }
void QPDFDocument::UpdateTimer_2() { FireTimer(2); }
void QPDFDocument::UpdateTimer_3() { FireTimer(3); }
void QPDFDocument::UupdateTimer_4() { FireTimer(4); }

// ---- pages, repaint, caret ------------------------------------------------------------------------

void QPDFDocument::InvalidatePageRect(int index, double left, double top, double right, double bottom) {
    PageWidget* p = index == -1 ? Current() : PageAt(index);
    if (p)
        p->RepaintPageRect(left, top, right, bottom);
}

// Turns the engine's page pointer into an index by comparing it with the engine page of each view.
// A null page leaves the index at -1, which InvalidatePageRect reads as the current page.
void QPDFDocument::OnEngineInvalidate(CPDF_Page* page, double left, double top, double right, double bottom) {
    int index = -1;
    for (int i = 0; page && i < pages_.size(); ++i)
        if (pages_[i] && pages_[i]->GetEnginePage() == page)
            index = i;
    // Without this return, a page that has no view would keep index -1 and the current page would
    // be repainted in its place.
    if (page && index < 0)
        return;
    InvalidatePageRect(index, left, top, right, bottom);
}

CPDF_Page* QPDFDocument::OnEngineGetPage(int pageIndex) const {
    PageWidget* p = PageAt(pageIndex);
    return p ? p->GetEnginePage() : nullptr;
}

// Follows a link target inside the document by packing it into a dest_t for GoToDestination. While
// navigationSuppressed_ is set, the request is dropped.
void QPDFDocument::OnEngineDoGoToAction(int pageIndex, int fitMode, float left, float top, float zoom) {
    qDebug() << "FFI_DoGoToAction";
    if (navigationSuppressed_)
        return;
    dest_t dest;
    dest.pageId = GetPageId(pageIndex);
    // Any negative top becomes exactly -1, so GoToDestination sees a single value for it; for
    // example -0.5 and -30 both arrive as -1. The left value is passed on unchanged.
    dest.top = top < 0 ? -1.0 : top;
    dest.left = left;
    dest.zoom = zoom;
    dest.fitMode = fitMode;
    // The height is 0 when the target page has no view.
    dest.pageHeight = PageAt(pageIndex) ? PageAt(pageIndex)->GetPageHeight() : 0.0;
    GoToDestination(dest);
}

// Shows or hides the caret on the view of the given engine page. A null page means the current
// view, whereas a page that matches no view is ignored rather than drawn on the wrong one.
void QPDFDocument::OnEngineDisplayCaret(CPDF_Page* page, bool visible, double left, double top, double right,
                                        double bottom) {
    PageWidget* target = Current();
    if (page) {
        target = nullptr;
        for (PageWidget* p : pages_)
            if (p && p->GetEnginePage() == page)
                target = p;
    }
    if (!target)
        return;
    // The form filler reports the caret in page space: it goes through the page's turn and box.
    double x1 = left, y1 = top, x2 = right, y2 = bottom;
    if (CPDF_Page* enginePage = target->GetEnginePage())
        PdfToDeviceCorners(x1, y1, x2, y2, enginePage->GetPageRotation(), zoom_, enginePage->GetPageBBox());
    else
        x1 *= zoom_, y1 *= zoom_, x2 *= zoom_, y2 *= zoom_;
    const QRect rect{QPoint(int(x1), int(y1)), QPoint(int(x2), int(y2))};
    // Rotation and the flip between page and device axes can swap the corners, so the rectangle is
    // normalized to keep width and height from being negative.
    target->UpdateCaret(rect.normalized(), visible);
}

// Moves to the page even while navigationSuppressed_ is set, unlike OnDocGotoPage and
// OnEngineDoGoToAction, which respect that flag.
void QPDFDocument::OnEngineSetCurrentPage(int pageIndex) {
    GoToPage(pageIndex, false);
}

void QPDFDocument::OnDocGotoPage(int pageIndex) {
    if (!navigationSuppressed_)
        GoToPage(pageIndex, false);
}

// Reports the whole current page, from 0,0 to its width and height, not the part scrolled into
// view. Without a current page all four values are 0.
void QPDFDocument::OnEngineGetPageViewRect(double& left, double& top, double& right, double& bottom) const {
    left = top = 0;
    right = Current() ? Current()->GetPageWidth() : 0;
    bottom = Current() ? Current()->GetPageHeight() : 0;
}

// The returned count is the length of pages_, whose entries can be null, so it is a number of page
// slots rather than of views.
int QPDFDocument::OnEngineRefreshAnnotations() {
    ForAllPages([](PageWidget* p) { p->Model().NoteAnnotationListChanged(); });
    return pages_.size();
}

// Without a current page the result is -1, here and in OnEngineGetMouseY.
int QPDFDocument::OnEngineGetMouseX() {
    return Current() ? Current()->CursorPageX() : -1;
}

int QPDFDocument::OnEngineGetMouseY() {
    return Current() ? Current()->CursorPageY() : -1;
}

// The bytes are read as Latin-1, while OnDoLaunchAction reads its path in the system's local
// encoding. The second argument of openURL tells the two apart: false for an address, true for
// something to launch.
void QPDFDocument::OnDoURIAction(const QByteArray& uri) {
    emit openURL(QString::fromLatin1(uri), false);
}

void QPDFDocument::OnDoLaunchAction(const QByteArray& path) {
    // The main window asks before anything is opened.
    emit openURL(QString::fromLocal8Bit(path), true);
}

void QPDFDocument::OnGotoURL(const QString& url) {
    // Addresses from scripts: web and mail addresses only, each asked unless allowed for this
    // document.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        Logger::Instance()->Log(QStringLiteral("Scripts"),
                                "A script asked to open an address that is not a web or mail address; refused: " + url);
        return;
    }
    if (!AskScriptGate(QStringLiteral("url"), tr("A script of this document wants to open this address:"), url))
        return;
    // The address is noted before the signal goes out, so directly connected receivers already
    // find it in the list.
    scriptAskedUrls_ << url;
    emit openURL(url, false);
}

// Asks the user before a script may do something of the given kind and returns true for yes. A
// kind allowed earlier is answered without a box, so allowing "url" once covers later addresses
// but not "mail".
bool QPDFDocument::AskScriptGate(const QString& kind, const QString& question, const QString& target) {
    if (scriptGateAllowed_.contains(kind))
        return true;
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(Pardeel::kProductName),
                    question + "\n\n" + target, QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter by habit refuses the request.
    box.setDefaultButton(QMessageBox::No);
    auto* allow = new QCheckBox(tr("Allow for this document"), &box);
    box.setCheckBox(allow);
    // exec() runs a nested event loop in which this object can be deleted. The guarded pointer
    // reveals that, and no member may be touched before it is tested.
    QPointer<QPDFDocument> self(this);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (!self)
        return false;
    // The permission is remembered only together with a Yes. Ticking the box and pressing No
    // refuses this one request, and the next one asks again.
    if (yes && allow->isChecked())
        scriptGateAllowed_.insert(kind);
    return yes;
}

void QPDFDocument::OnExecuteNamedAction(const QByteArray& name) {
    emit executeNamedAction(name);
}

// True means that the request was sent out as a signal; it does not tell whether a file was
// written.
bool QPDFDocument::OnSaveAs(const QString& fileName, const QString& fileType) {
    emit saveAsFileName(fileName, fileType);
    return true;
}

// Keeps the page slots in step with pages added (event 1) or removed (event 3) by the form engine.
// Other events and bad indexes change no slot, but the views are still refreshed and changePage is
// sent.
void QPDFDocument::OnXFAPageEvent(int pageIndex, int event) {
    // Inserting accepts one index more than removing, because a page can be added behind the last
    // one: with 3 pages, 0 to 3 are valid here and 0 to 2 below.
    if (event == 1 && pageIndex >= 0 && pageIndex <= pages_.size()) {
        InsertPageSlot(pageIndex, CreatePage(pageIndex, true, true));
        RecalcLayout();
    } else if (event == 3 && pageIndex >= 0 && pageIndex < pages_.size()) {
        RemovePageSlot(pageIndex);
        // If the last page was current and is removed, the current index moves back: with 3 pages
        // and page 2 current, 2 pages remain and the index becomes 1. Once no page is left it
        // becomes -1.
        if (currentPage_ >= pages_.size())
            currentPage_ = pages_.size() - 1;
        RecalcLayout();
    }
    UpdatePageViews(QRectF());
    emit changePage();
}

void QPDFDocument::AddFieldFromEngine(const QString& name, const QString& type, int pageIndex, double left,
                                      double top, double right, double bottom) {
    PageWidget* p = PageAt(pageIndex);
    if (!p)
        return;
    p->LoadShapes();
    p->AddFormField(name, type, left, top, right, bottom);
}

// ---- message boxes -------------------------------------------------------------------------------

QString QPDFDocument::AlertMessageToRichText(const QString& message) {
    QString m = message;
    // The ampersand has to come first; later it would also escape the entities produced by the
    // other replacements.
    m.replace("&", "&amp;");
    m.replace("<", "&lt;");
    m.replace(">", "&gt;");
    // The pair is replaced before its single characters, otherwise one Windows line end would give
    // two breaks. The inserted tag holds no space, so the space replacement below leaves it whole.
    m.replace("\r\n", "<br/>");
    m.replace("\r", "<br/>");
    m.replace("\n", "<br/>");
    m.replace(" ", "&nbsp;");
    m.replace("'", "&apos;");
    m.replace("\"", "&quot;");
    m.replace("\t", "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    return "<nobr>" + m + "</nobr>";
}

// Shows a script's alert and returns the code the script expects: 1 OK, 2 Cancel, 3 No, 4 Yes, 5
// for stopping the scripts, and 0 for anything else.
int QPDFDocument::Alert(const QString& message, const QString& title, int buttonType, int iconType) {
    QMessageBox box;
    switch (iconType) {
        case 0: box.setIcon(QMessageBox::Critical); break;
        case 1: box.setIcon(QMessageBox::Warning); break;
        case 2: box.setIcon(QMessageBox::Question); break;
        case 3: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // From the third box of one script run on, the runtime asks for a way to stop the scripts.
    const bool offerStop = (buttonType & 0x100) != 0;
    // The flag is read first and then masked off, so the switch sees the plain button type: 0x102
    // offers the stop button and leaves 2, Yes and No.
    buttonType &= 0xff;
    switch (buttonType) {
        case 0: box.setStandardButtons(QMessageBox::Ok); break;
        case 1: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case 2: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case 3: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
        default: box.setStandardButtons(QMessageBox::NoButton); break;
    }
    box.setWindowTitle("JavaScript Window - " + title);
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(AlertMessageToRichText(message));
    QPushButton* stop = offerStop ? box.addButton(tr("Stop this document's scripts"), QMessageBox::DestructiveRole)
                                  : nullptr;
    const int pressed = box.exec();
    // The stop button is not a standard button, so exec() gives no StandardButton value for it. It
    // has to be recognized by its pointer before the switch.
    if (stop && box.clickedButton() == stop)
        return 5;
    switch (pressed) {
        case QMessageBox::Ok: return 1;
        case QMessageBox::Cancel: return 2;
        case QMessageBox::No: return 3;
        case QMessageBox::Yes: return 4;
        default: return 0;
    }
}

void QPDFDocument::Beep(int type) {
    (void)type;  // the desktop has one alert sound
    QApplication::beep();
}

// Asks for a line of text and copies it to the buffer as UTF-16 without a terminating zero. The
// result is the number of bytes written; a cancelled dialog, a missing buffer and an empty answer
// all give 0.
int QPDFDocument::Response(const QString& question, const QString& title, const QString& defaultText,
                           bool password, void* buffer, int length) {
    // Question, title and default text are shown as the script gave them, whatever their
    // script, and the question as plain text.
    QInputDialog dialog;
    dialog.setWindowTitle(title);
    dialog.setLabelText(question);
    // QInputDialog has no setter for the format of its label, so the label is reached as a child.
    // It is created by setLabelText, so this loop has to follow that call.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(defaultText);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    QString text = dialog.textValue();
    if (length < 0 || !buffer)
        return 0;
    // length counts bytes and each UTF-16 unit takes two, so a buffer of 7 bytes holds 3 units and
    // 6 bytes are written.
    if (text.size() > length / 2)
        text.truncate(length / 2);
    const int bytes = text.size() * 2;
    std::memcpy(buffer, text.utf16(), size_t(bytes));
    return bytes;
}

// Serves both steps of a size query. Without a buffer or with a length of 0 or less it returns the
// size needed; otherwise it copies what fits, adds no terminator and returns the count copied. For
// 12 bytes and a length of 5, the result is 5.
int QPDFDocument::CopyBytes(const QByteArray& bytes, void* buffer, int length) {
    if (length <= 0 || bytes.isEmpty() || !buffer)
        return bytes.size();
    const int n = std::min(length, int(bytes.size()));
    std::memcpy(buffer, bytes.constData(), size_t(n));
    return n;
}

int QPDFDocument::GetFilePathBytes(void* buffer, int length) const {
    return CopyBytes(model_->FilePath().toUtf8(), buffer, length);
}

int QPDFDocument::GetExportFileNameBytes(void* buffer, int length) const {
    const bool fullPath = GlobalSettings::GetAddPathToExportForm(GlobalSettings::Instance());
    const QString name = fullPath ? model_->FilePath() : QFileInfo(model_->FilePath()).fileName();
    return CopyBytes(name.toUtf8(), buffer, length);
}

// Works in two calls. With length 0 it shows the file dialog, remembers the path and returns its
// size in bytes; a second call with exactly that length copies the path as UTF-16. A path of 20
// characters gives 40 both times, and any other length gives -1.
int QPDFDocument::BrowseFdf(void* buffer, int length) {
    if (length == 0) {
        GlobalSettings* s = GlobalSettings::Instance();
        QString folder = GlobalSettings::GetOpenFilePathFDF(s, DocumentsFolder());
        const QString path = QFileDialog::getOpenFileName(nullptr, tr("Open File"), folder + QDir::separator(),
                                                          tr("FDF Files (*.fdf)"));
        // Stored before the length check, so a cancelled dialog also clears the path of an earlier
        // choice.
        browsedFdfPath_ = path;
        if (path.size() <= 3)
            return -1;
        GlobalSettings::SetOpenFilePathFDF(s, QFileInfo(path).canonicalPath());
        return browsedFdfPath_.size() * 2;
    }
    if (length == browsedFdfPath_.size() * 2 && buffer && length > 0) {
        std::memcpy(buffer, browsedFdfPath_.utf16(), size_t(length));
        return length;
    }
    return -1;
}

// Lets the user approve a file a script wants to use and returns the approved path as UTF-16
// bytes. Writing goes through a save dialog where the target can be changed; reading gets a yes or
// no for an existing file. Refusal and a buffer that is too small both give 0.
int QPDFDocument::ConfirmScriptFile(bool forWrite, const QString& path, void* buffer, int length) {
    QPointer<QPDFDocument> self(this);
    QString chosen;
    if (forWrite) {
        QString folder = QFileInfo(path).absolutePath();
        // A script may name no path or a folder that does not exist; the dialog then starts in the
        // folder last used for FDF files.
        if (path.isEmpty() || !QDir(folder).exists())
            folder = GlobalSettings::GetOpenFilePathFDF(GlobalSettings::Instance(), DocumentsFolder());
        QFileDialog dialog(nullptr, tr("Save As"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({tr("FDF Files (*.fdf)"), tr("All Files (*)")});
        dialog.setDirectory(folder);
        if (!path.isEmpty())
            dialog.selectFile(QDir(folder).filePath(QFileInfo(path).fileName()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        chosen = dialog.selectedFiles().first();
    } else {
        if (!QFileInfo(path).isFile())
            return 0;
        QMessageBox ask(QMessageBox::Question, QString::fromLatin1(Pardeel::kProductName),
                        tr("A script of this document wants to read this file:") + "\n\n" + path,
                        QMessageBox::Yes | QMessageBox::No);
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes)
            return 0;
        chosen = path;
    }
    // The path is copied whole or not at all, since a shortened path would name another file. The
    // test of self covers a document closed while one of the dialogs was open.
    if (!self || chosen.isEmpty() || !buffer || chosen.size() * 2 > length)
        return 0;
    std::memcpy(buffer, chosen.utf16(), size_t(chosen.size() * 2));
    return chosen.size() * 2;
}

void QPDFDocument::Mail(const QByteArray& data, bool userInterface, const QString& to, const QString& subject,
                        const QString& cc, const QString& bcc, const QString& body) {
    QString recipients = tr("To: ") + to;
    if (!cc.isEmpty())
        recipients += "\n" + tr("Cc: ") + cc;
    if (!bcc.isEmpty())
        recipients += "\n" + tr("Bcc: ") + bcc;
    if (!subject.isEmpty())
        recipients += "\n" + tr("Subject: ") + subject;
    // Without data the document itself goes with the mail; with data, the form's data.
    recipients += "\n" + tr("Attachment: ") + QFileInfo(model_->FilePath()).fileName();
    if (!data.isEmpty())
        recipients += " " + tr("(form data)");
    if (!AskScriptGate(QStringLiteral("mail"), tr("A script of this document wants to send mail."), recipients))
        return;
    // If no mail sender can be created, the request ends here without a message.
    if (std::unique_ptr<MailSender> mail = CreateMailSender())
        mail->SendMail(data, userInterface, to, subject, cc, bcc, body, model_->FilePath());
}

void QPDFDocument::RequestPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage,
                                int bReverse, int bAnnotations) {
    emit docPrint(bUI, nStart, nEnd, bSilent, bShrinkToFit, bPrintAsImage, bReverse, bAnnotations);
}

// ---- form submission --------------------------------------------------------------------------------

void QPDFDocument::ShowSubmissionFailure(const QString& url) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(Pardeel::kProductName),
                    tr("There was a problem with your form submission.") + "\n\n" + url, QMessageBox::Ok);
    box.exec();
}

// Sends form data by the means the address calls for: mail, FTP upload, HTTP post or a local file.
// An address that matches none of the prefixes leaves ok false and ends in the failure box.
void QPDFDocument::SubmitForm(const QByteArray& data, const QString& url) {
    // Every submission asks first and shows the exact target.
    QMessageBox ask(QMessageBox::Question, QString::fromLatin1(Pardeel::kProductName),
                    tr("PDF document action attempts to submit form data to another location. Proceed?") +
                        "\n\n" + url,
                    QMessageBox::Yes | QMessageBox::No);
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes)
        return;
    QPointer<QPDFDocument> self(this);
    bool ok = false;
    if (url.startsWith("mailto:")) {
        std::unique_ptr<MailSender> mail = CreateMailSender();
        bool direct = false;
        if (mail) {
            mail->ParseMailtoUrl(url);
            ok = mail->SendData(data, ".fdf", direct);
        }
        // The success box appears only when SendData reports a direct sending through its last
        // argument.
        if (ok && direct) {
            QMessageBox done(QMessageBox::Information, QString::fromLatin1(Pardeel::kProductName), tr("Your form was successfully submitted!"),
                             QMessageBox::Ok);
            done.exec();
        }
    } else if (url.startsWith("ftp://")) {
        ok = PostForm(data, url, true);
    } else if (url.startsWith("http://") || url.startsWith("https://")) {
        ok = PostForm(data, url, false);
    } else if (url.startsWith("file:")) {
        ok = WriteSubmissionFile(data, url);
    }
    if (!self)
        return;  // the controller went while the network wait ran
    if (!ok)
        ShowSubmissionFailure(url);
}

bool QPDFDocument::WriteSubmissionFile(const QByteArray& data, const QString& url) {
    const QString target = QUrl(url).toLocalFile();
    if (target.isEmpty())
        return false;
    // The user confirms (or changes) the target in a save dialog; the file is replaced as a whole.
    const QString path = QFileDialog::getSaveFileName(nullptr, tr("Save As"), target);
    if (path.isEmpty())
        return false;
    // The check is made on the path the user chose, which may differ from the one in the address.
    const QString refusal = OpenFiles::RefusalText(path);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(nullptr, tr("Save As"), refusal);
        return false;
    }
    return WriteFileSafely(path, data);
}

// Sends the data and waits for the reply in a local event loop, so the caller gets a plain result
// while the window stays responsive. postState_ is -1 while the request is pending and becomes 1
// in PostReplyFinished.
bool QPDFDocument::PostForm(const QByteArray& data, const QString& url, bool put) {
    postState_ = -1;
    postSuccess_ = false;
    QNetworkRequest request{QUrl(url)};
    QNetworkAccessManager manager;
    manager.setProxy(ProxyFromSettings());
    connect(&manager, &QNetworkAccessManager::finished, this, &QPDFDocument::PostReplyFinished);
    QNetworkReply* reply;
    if (put) {
        reply = manager.put(request, data);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = manager.post(request, data);
    }
    postReply_ = reply;
    QEventLoop loop;
    postLoop_ = &loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // On timeout the reply is aborted. That makes it finish with an error, which ends the loop and
    // leaves postSuccess_ false.
    connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(postTimeoutMs_);
    QPointer<QPDFDocument> self(this);
    // The loop is skipped if the reply has already finished, because its quit signal would then
    // have come too early and the wait would not end.
    if (postState_ == -1)
        loop.exec();
    if (!self)
        return false;
    // Both pointers refer to objects that end with this call, so they are cleared before AbortPost
    // could use them again. If the document is gone, they are gone too and the return above avoids
    // touching them.
    postLoop_ = nullptr;
    postReply_ = nullptr;
    return postState_ == 1 && postSuccess_;
}

// Ends a wait in PostForm early, which then returns false. With no request under way both pointers
// are null and nothing happens.
void QPDFDocument::AbortPost() {
    if (postReply_) {
        disconnect(postReply_, nullptr, this, nullptr);
        postReply_->abort();
    }
    if (postLoop_)
        postLoop_->quit();
}

void QPDFDocument::PostReplyFinished(QNetworkReply* reply) {
    postState_ = 1;
    postSuccess_ = reply->error() == QNetworkReply::NoError;
    // The reply is still sending its signal at this point, so it is deleted later from the event
    // loop rather than at once.
    reply->deleteLater();
}

// ---- closing from a script ----------------------------------------------------------------------------

void QPDFDocument::CloseDocumentLater(bool keepChanges) {
    (void)keepChanges;  // the modified flag stays, so the tab asks about unsaved changes
    QTimer::singleShot(300, this, QOverload<>::of(&QPDFDocument::JSCloseDoc));
}

void QPDFDocument::JSCloseDoc() {
    // A script still runs (or waits in its alert): the document closes once it has ended, so the
    // runtime is not torn down under it.
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(model_->FormHandle());
    // While a script runs, the check is repeated every 300 ms. Without a form handle there is no
    // script to wait for, and the signal goes out at once.
    if (env && env->IsScriptRunning()) {
        QTimer::singleShot(300, this, QOverload<>::of(&QPDFDocument::JSCloseDoc));
        return;
    }
    emit JSCloseDoc(modified_);
}
