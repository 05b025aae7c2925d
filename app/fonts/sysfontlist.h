// The installed-font catalogue: the TrueType and OpenType font files the program can embed,
// scanned once on the font-scan thread QPDFThread. Readers hold a FontListHandle, which waits for
// the scan (or starts it) before it hands the list out.
#pragma once

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

#include "app/fonts/fontlisthandle.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// Marker filePath of the standard PDF fonts offered by the font pickers.
#define STANDARD_FONT_MARKER "Standart Font"

struct sys_font_list_t {
    QString filePath;     // absolute path; empty for fonts of an open document
    QString family;       // the face's family name
    QString displayName;  // shown to the user and used for look-ups by name
    bool bold = false;
    bool italic = false;
    qint32 objectNumber = 0;  // font dictionary of a document font; -1 for installed fonts
};
Q_DECLARE_METATYPE(sys_font_list_t)

// Registers sys_font_list_t as "sys_font_list_t" once; returns its meta-type id.
int RegisterSysFontMetaType();

// Scans the font folders (FontFolders) into list, appending, then sorts it.
void ScanFontFolders(QList<sys_font_list_t>* list, const QString& programFolder);
// The folders ScanFontFolders walks, in order: programFolder + "/fonts/", the system font
// folders that fontconfig is configured with, then the user's font folder. Duplicates are left out.
QStringList FontFolders(const QString& programFolder);
// Scans one folder and its subfolders (symbolic links to folders are not followed).
void ScanFontFolder(FT_Library library, const QString& folder, QList<sys_font_list_t>* list);
// Stable sort by displayName (QString operator<).
void SortFontList(QList<sys_font_list_t>* list);

class QPDFThread : public QThread {
    Q_OBJECT
public:
    explicit QPDFThread(QObject* parent = nullptr);
    ~QPDFThread() override;

    // Requests a scan into list (borrowed) and starts the thread when it is not running.
    void Start(QList<sys_font_list_t>* list, const QString& programFolder);

signals:
    void endReadFonts();

public slots:
    void Stop();

protected:
    void run() override;

private:
    QMutex m_Mutex;
    bool m_bScanRequested = false;
    QList<sys_font_list_t>* m_pList = nullptr;
    QString m_ProgramFolder;
};

// The installed-font list of a window and the scan that fills it. The list is the scan thread's
// until the scan ends; Fonts() is the one way to it before then.
class InstalledFontCatalogue : public QObject {
    Q_OBJECT
public:
    explicit InstalledFontCatalogue(const QString& programFolder, QObject* parent = nullptr);
    ~InstalledFontCatalogue() override;  // waits for a scan still running

    // Starts the scan on its thread; once started (or ended), this does nothing.
    void StartScan();
    bool ScanStarted() const;
    // The complete list: waits for a scan still running, and starts the scan first when it has not
    // started. Any thread may ask.
    QList<sys_font_list_t>* Fonts();
    // The list when the scan has ended, else nullptr; never waits.
    QList<sys_font_list_t>* ReadyFonts();

signals:
    // The scan has ended; emitted once, on the catalogue's thread.
    void ready();

private:
    void ScanEnded();

    // A standard mutex, whose locking a thread checker sees.
    mutable std::mutex mutex_;
    bool started_ = false;
    std::atomic<bool> complete_{false};
    QString programFolder_;
    QList<sys_font_list_t> list_;
    QPDFThread thread_;
};
