// Extracting pages into new files: each file gets the listed pages as the document holds them,
// with the outline entries that lead to them and, when asked, one entry naming the file. The
// Extract Pages dialog and "pdfprobe pages --extract" both write through here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CPDF_Document;
class DocumentModel;

namespace PageExtraction {

struct Request {
    QString path;
    QList<int> pages;
    QString range;
    bool filePerPage = false;
    bool exportBookmarks = true;
    bool deleteAfter = false;
    bool namedBookmark = false;
};

// The files one file a page writes for the 0-based pages (those past pageCount skipped): the
// path itself for a single page, else the path without its suffix, "_" and the 1-based page
// number, ".pdf" (no "_" when the path has no base name).
QStringList PerPageFiles(const QString& path, const QList<int>& pages, int pageCount);

// Writes the outline of target, a document of pages extracted from source and already saved at
// path, and saves it again there (through a temporary file renamed into place, with the security
// of its first write): source's entries leading to the pages of rangeText (copyBookmarks), and
// an entry named after the file leading to its first page (addFileBookmark). The source's pages
// carry the marks of MarkPagesWithObjNum. False, with the file as it was, when the save fails.
bool CopyOutlineToExtractedFile(CPDF_Document* target, CPDF_Document* source, const QString& path,
                                const QString& rangeText, bool addFileBookmark, bool copyBookmarks);

// Writes the pages; true only when every file was written (`written` lists those that were,
// `failed` the first that was not; the model's LastSaveError says why, when a check refused
// it). Deletes nothing itself.
bool WriteExtractedPages(DocumentModel& model, const Request& request, QStringList* written, QString* failed);

}  // namespace PageExtraction
