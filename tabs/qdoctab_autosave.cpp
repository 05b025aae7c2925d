// The tab widget's share of autosave: the save routine a document's timer triggers.
#include <QDir>
#include <QFileInfo>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "model/docsecurityinfo.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "tabs/autosavemanager.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

// Saves one tab without asking the user and finds a place for a document that has no file yet.
// AutosaveRequestReceived hands the tab to AutosaveTab, which goes through its reasons to skip
// before it touches the document, then runs the will-save action, the write and the did-save
// action in that order. A path too short to be real is replaced through UntitledAutosavePath, and
// HasSignedSignatures can override the caller's choice of a full write.
const char kDocTabCategory[] = "QDocTab";

// Goes by the suffix alone, in any letter case: "scan.TIFF" counts, an empty path does not.
bool IsConvertedSource(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xps") || suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

// isDir is also false for a path that does not exist, so a deleted folder is refused like a plain
// file.
bool IsUsableFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    return info.isDir() && !QDir(info.absoluteFilePath()).isRoot();
}

}  // namespace

bool QDocTab::HasSignedSignatures(QPDFDocument* document) {
    CPDF_Document* engineDocument = document ? document->GetCPDFDocument() : nullptr;
    if (!engineDocument)
        return false;
    for (const SignatureFieldEntry& entry : CollectSignatureFields(engineDocument)) {
        // A signature field without a V dictionary has not been signed, so it does not count.
        if (entry.field && entry.field->GetDictBy("V"))
            return true;
    }
    return false;
}

QString QDocTab::UntitledAutosavePath() {
    // The result is used as a stem: the suffix goes in for the name search and is appended again
    // here.
    return MakeUniqueFilePath(UntitledAutosaveFolder() + tr("untitled"), QStringLiteral(".pdf")) +
           QStringLiteral(".pdf");
}

QString QDocTab::UntitledAutosaveFolder() {
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetSaveFilePath(settings, QString());
    if (!IsUsableFolder(folder))
        folder = DocumentsFolder() + QDir::separator();
    if (GlobalSettings::GetDestinationSaveAs(settings) == 2) {
        const QString chosen = GlobalSettings::GetStrDestinationSaveAs(settings, QString());
        if (IsUsableFolder(chosen))
            folder = chosen;
    }
    // Never the root folder: an unset or vanished choice falls back to the documents folder.
    if (!IsUsableFolder(folder))
        folder = DocumentsFolder();
    // Converting first lets one test for '/' prevent a doubled separator: "C:\Docs\" becomes
    // "C:/Docs/" and gets nothing added.
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void QDocTab::AutosaveRequestReceived(QWidget* tabpage) {
    AutosaveTab(tabpage, nullptr, false);
}

bool QDocTab::AutosaveTab(QWidget* tabPageWidget, QProgressBar* progressBar, bool incremental) {
    Logger* logger = Logger::Instance();
    auto* tabPage = qobject_cast<QTabPage*>(tabPageWidget);
    if (!tabPage || !tabPage->Document()) {
        logger->Log(
            kDocTabCategory,
            QStringLiteral("Tried to save file from autosave handle, but TabPage static_cast failed"));
        return false;
    }
    QPDFDocument* document = tabPage->Document();
    const int index = indexOf(tabPage);
    // A page that is no longer among the tabs gets an empty path, so it is saved under a new
    // untitled name.
    QString path = index >= 0 ? tabPage->GetFilePath() : QString();
    logger->Log(kDocTabCategory,
                QStringLiteral("Tried to save file:") + path + QStringLiteral(" by autosave"));

    // Documents that must not be written without the user.
    if (IsConvertedSource(path)) {
        logger->Log(kDocTabCategory,
                    QStringLiteral("Autosave skipped, converted document not yet saved as PDF:") + path);
        return false;
    }
    if (path.size() >= 4 && (fileLocker_->IsMarkedLockedByOther(path) || fileLocker_->IsLockedByOtherInstance(path))) {
        logger->Log(kDocTabCategory,
                    QStringLiteral("Autosave skipped, document locked by another instance:") + path);
        return false;
    }
    if (!document->GetSecurity().modify) {
        logger->Log(kDocTabCategory,
                    QStringLiteral("Autosave skipped, no right to modify the document:") + path);
        return false;
    }
    // True here means nothing needed writing; saveComplete is not emitted on this route.
    if (!tabPage->IsModified(false)) {
        logger->Log(kDocTabCategory, QStringLiteral("Autosave skipped, document not modified:") + path);
        return true;
    }
    // A full rewrite would break the signatures; an update section keeps the signed bytes.
    if (HasSignedSignatures(document))
        incremental = true;

    // Stays set through the actions and the write, so every way out below has to clear it. On
    // success it is cleared before saveComplete, whose directly connected slots then see the
    // autosave as ended.
    document->SetAutosaving(true);
    tabPage->RunDocumentAction(kWillSaveTrigger);
    if (path.size() < 4) {
        path = UntitledAutosavePath();
    } else if (GlobalSettings::GetCreateBackupFile(GlobalSettings::Instance())) {
        // Comes before Save, while the file still has its old contents; a new untitled file has
        // none to back up.
        emit createBackupFile(path);
    }
    const bool ok = tabPage->Save(path, progressBar, incremental);
    if (ok) {
        tabPage->RunDocumentAction(kDidSaveTrigger);
        // Looked up again because the first index was taken before the actions and the save ran;
        // -1 leaves the titles alone.
        const int at = indexOf(tabPage);
        if (at >= 0)
            SetTabTitle(at, tabPage->GetDisplayTitle());
        logger->Log(kDocTabCategory, QStringLiteral("File save success at ") + path);
        document->SetAutosaving(false);
        emit saveComplete();
    } else {
        logger->Log(kDocTabCategory, QStringLiteral("Autosave failed at:") + path);
        document->SetAutosaving(false);
    }
    return ok;
}
