/*
 * Builds the list of installed fonts by walking the font folders, reading the first face of each
 * font file with FreeType and sorting the records by display name. A catalogue runs that scan once
 * on a worker thread, which fills the catalogue's own list directly. Readers therefore get the
 * list only after the thread has been waited for: one accessor blocks until then, the other
 * returns null. The font list handle forwards to these accessors, or hands out a plain list as it
 * is.
 */
#include "app/fonts/sysfontlist.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

int RegisterSysFontMetaType() {
    static const int id = qRegisterMetaType<sys_font_list_t>("sys_font_list_t");
    return id;
}

namespace {

// The canonical path is the key, so a folder reached by two spellings or through a link is added
// once. It is empty for a folder that does not exist, hence the fallback to the cleaned path. The
// folder is stored as given, plus a final slash.
void AppendFolder(QStringList& folders, QSet<QString>& seen, const QString& folder) {
    if (folder.isEmpty())
        return;
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    if (seen.contains(key))
        return;
    seen.insert(key);
    folders.append(path);
}

}  // namespace

QStringList FontFolders(const QString& programFolder) {
    QStringList folders;
    QSet<QString> seen;
    AppendFolder(folders, seen, programFolder + QStringLiteral("/fonts/"));
    // System and user folders: those fontconfig is configured with. The configuration is loaded
    // without building the font set, so the list holds the configured folders only, not their
    // subfolders (the scan descends itself).
    if (FcConfig* config = FcInitLoadConfig()) {
        if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(dirs))
                AppendFolder(folders, seen, QString::fromUtf8(reinterpret_cast<const char*>(dir)));
            FcStrListDone(dirs);
        }
        FcConfigDestroy(config);
    }
    AppendFolder(folders, seen, QStandardPaths::writableLocation(QStandardPaths::FontsLocation));
    return folders;
}

void ScanFontFolder(FT_Library library, const QString& folder, QList<sys_font_list_t>* list) {
    if (!library || !list)
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        // Linked folders are not descended into, which keeps a link to a parent folder from
        // recursing forever. Linked font files still pass on to the suffix test.
        if (entry.isDir() && !entry.isSymLink()) {
            ScanFontFolder(library, entry.absoluteFilePath(), list);
            continue;
        }
        const QString suffix = entry.suffix().toLower();
        if (suffix != QLatin1String("ttf") && suffix != QLatin1String("ttc") &&
            suffix != QLatin1String("dfont") && suffix != QLatin1String("otf"))
            continue;
        sys_font_list_t record;
        record.filePath = entry.absoluteFilePath();
        record.objectNumber = -1;
        FT_Face face = nullptr;
        // Face index 0 is the only one opened, so a collection file gives a single record. Files
        // FreeType cannot open are skipped.
        if (FT_New_Face(library, record.filePath.toUtf8().constData(), 0, &face) != 0 || !face)
            continue;
        if (!face->family_name || !*face->family_name) {
            FT_Done_Face(face);
            continue;
        }
        record.family = record.displayName = QString::fromUtf8(face->family_name);
        if (record.displayName.indexOf(QLatin1String("eorgian")) > 0) {
            FT_Done_Face(face);
            continue;
        }
        if (face->style_name && *face->style_name) {
            const QString style = QString::fromUtf8(face->style_name);
            const QString lower = record.displayName.toLower();
            // The style is added only when the name does not already tell it: "DejaVu Sans" with
            // style "Bold" becomes "DejaVu Sans Bold", while "Regular" adds nothing. The family
            // field keeps the bare name.
            if (!style.startsWith(QLatin1String("Regular")) && !record.displayName.contains(style) &&
                !lower.contains(QLatin1String("oblique")) && !lower.contains(QLatin1String("italic")) &&
                !lower.contains(QLatin1String("bold")))
                record.displayName += QLatin1Char(' ') + style;
        }
        record.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        record.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        FT_Done_Face(face);
        list->append(record);
    }
}

void SortFontList(QList<sys_font_list_t>* list) {
    if (!list)
        return;
    // Stable insertion sort: equal display names keep their scan order.
    for (int i = 1; i < list->size(); ++i) {
        int j = i;
        // The record stays at i until its place is found, so at(i) is valid throughout. For B, C,
        // A at i = 2, j falls to 0 and the move gives A, B, C. A strict comparison is what keeps
        // equal names in order.
        while (j > 0 && list->at(i).displayName < list->at(j - 1).displayName)
            --j;
        if (j != i)
            list->move(i, j);
    }
}

void ScanFontFolders(QList<sys_font_list_t>* list, const QString& programFolder) {
    if (!list)
        return;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
        for (const QString& folder : FontFolders(programFolder))
            ScanFontFolder(library, folder, list);
        FT_Done_FreeType(library);
    }
    SortFontList(list);
}

QPDFThread::QPDFThread(QObject* parent) : QThread(parent) {
    RegisterSysFontMetaType();
}

QPDFThread::~QPDFThread() {
    wait();
}

void QPDFThread::Start(QList<sys_font_list_t>* list, const QString& programFolder) {
    {
        // The lock guards only the handover of the request. The scan itself fills the list without
        // it, so nobody may touch the list until the thread has finished.
        QMutexLocker lock(&m_Mutex);
        m_bScanRequested = true;
        m_pList = list;
        m_ProgramFolder = programFolder;
    }
    if (!isRunning())
        start(QThread::NormalPriority);
}

void QPDFThread::Stop() {
    if (isRunning())
        exit(0);
}

void QPDFThread::run() {
    bool requested;
    QList<sys_font_list_t>* list;
    QString folder;
    {
        QMutexLocker lock(&m_Mutex);
        requested = m_bScanRequested;
        list = m_pList;
        folder = m_ProgramFolder;
    }
    if (requested) {
        ScanFontFolders(list, folder);
        emit endReadFonts();
    }
    quit();
}

InstalledFontCatalogue::InstalledFontCatalogue(const QString& programFolder, QObject* parent)
    : QObject(parent), programFolder_(programFolder) {
    // Queued, because the signal is emitted on the worker: ScanEnded waits for that thread and
    // must run on the catalogue's own.
    connect(&thread_, &QPDFThread::endReadFonts, this, &InstalledFontCatalogue::ScanEnded,
            Qt::QueuedConnection);
}

InstalledFontCatalogue::~InstalledFontCatalogue() {
    // The scan writes into a member list, so it has to end before the members are destroyed.
    thread_.wait();
}

void InstalledFontCatalogue::StartScan() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_)
        return;
    started_ = true;
    thread_.Start(&list_, programFolder_);
}

bool InstalledFontCatalogue::ScanStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

QList<sys_font_list_t>* InstalledFontCatalogue::Fonts() {
    // The release store follows the wait, so a thread that reads true here also sees the finished
    // list.
    if (!complete_.load(std::memory_order_acquire)) {
        StartScan();
        thread_.wait();
        complete_.store(true, std::memory_order_release);
    }
    return &list_;
}

QList<sys_font_list_t>* InstalledFontCatalogue::ReadyFonts() {
    return complete_.load(std::memory_order_acquire) ? &list_ : nullptr;
}

void InstalledFontCatalogue::ScanEnded() {
    // The signal comes just before the thread's run returns; the thread runs once (StartScan).
    Fonts();
    emit ready();
}

QList<sys_font_list_t>* FontListHandle::Get() const {
    return catalogue_ ? catalogue_->Fonts() : list_;
}

QList<sys_font_list_t>* FontListHandle::IfReady() const {
    return catalogue_ ? catalogue_->ReadyFonts() : list_;
}
