// The scan loop: rounds of acquisition, the clean-up of the pages, and the pages' way into a new
// document file or into the open document.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/scanner/scanner.h"

class QPDFDocument;

// Where scanned pages go.
enum class ScanDestination { BeforeCurrent = 0, AfterCurrent = 1, BeforeFirst = 2, AfterLast = 3, NewDocument = 4 };

struct ScanCleanup {
    bool autoRotate = false;
    bool removeBackground = false;
    bool skipEmpty = false;
};

// Straightens, cleans and drops empty pages in place: a cleaned page is written back as PNG with
// its resolution, an empty or unreadable page's file is deleted. The files that remain, in order.
QStringList CleanScannedPages(const QStringList& files, const ScanCleanup& cleanup);

// Writes the page images as a PDF, one page each sized by its resolution (72 dpi when it has
// none): 1-bit images as black and white, grey as grey, the rest as colour; a ".jpg" file is
// stored as it is (DCT). Written whole or not at all.
// pageSizes, when given, sets each page's size in points instead.
bool WriteImagePagesPdf(const QStringList& files, const QString& path, QString* error,
                        const QList<QSizeF>& pageSizes = {});

// The 0-based insertion index of a destination in a document of pageCount pages whose current
// page is current.
int InsertionIndex(ScanDestination destination, int pageCount, int current);

// Inserts the page images into the document at the destination; the number of pages inserted.
int InsertScannedPages(QPDFDocument* document, const QStringList& files, ScanDestination destination,
                       QString* error);

// One acquisition: page files in the private temporary folder, or the device's error.
using ScanRound = std::function<ScanResult(const QString& folder)>;

// The whole command without its dialogs: rounds while more() says so, each cleaned; into a new
// document file (checked and reserved before the first round, written at the end) or into the
// open document. Every page file is gone afterwards. Returns the pages placed; error names a
// failure, scanError the device's error of a round (pages before it are kept).
struct ScanLoopResult {
    int pages = 0;
    QString error;
    QString scanError;
    bool cancelled = false;
};
ScanLoopResult RunScanLoop(const ScanRound& round, const std::function<bool()>& more, const ScanCleanup& cleanup,
                           ScanDestination destination, const QString& outputPath, QPDFDocument* document);
