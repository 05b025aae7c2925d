// The file that carries dragged, cut and copied pages between documents.
#pragma once

#include <QList>
#include <QString>

class QPDFDocument;
class QThreadPool;

// "jxv_tmp_file.pdf" in the per-user private temporary folder; empty when there is none.
QString PageDragFilePath();

// Writes the pages (0-based) of the document to the page file. The pages are imported into a new
// document at once, on the calling (the document's) thread; that document is written on the
// page-copy pool beside the page file and renamed into place only when complete and when no
// later copy has started or drag ended since. False when nothing is written.
bool StartPageDragCopy(QPDFDocument* document, const QList<int>& pages);
// Copy Pages: writes the pages (0-based) to the page file at once, on the calling thread, where
// later pastes in this or another running copy find them. False when nothing is written.
bool WritePageFile(QPDFDocument* document, const QList<int>& pages);
// The number of the copy started last; a drag keeps it to drop only its own page file.
int PageFileGeneration();
// Removes the page file; a copy still running is not put in place. With a generation, only
// while no later copy has started since that one.
void DropPageDragFile(int generation = -1);
// True while a page copy of this process is queued or running.
bool PageDragCopyRunning();
// Waits, keeping the event loop running (without user input), until the page file exists and no copy of this process
// runs, at most timeoutMs. True when the file is there.
bool WaitForPageDragFile(int timeoutMs);
// The private pool of the page copies (one thread: copies run in the order started).
QThreadPool* PageCopyPool();
