/*
 * Loads the file as a PDF just long enough to ask for its count, and falls back to an image check
 * when that fails.
 */
#include "panels/filepagecount.h"

#include <QFile>
#include <QImageReader>

#include "engine/api/fpdfview.h"

int GetFilePageCount(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (FPDF_DOCUMENT document = FPDF_LoadDocument(encoded.constData(), "")) {
        const int count = FPDF_GetPageCount(document);
        FPDF_CloseDocument(document);
        return count;
    }
    QImageReader reader(path);
    return reader.canRead() ? 1 : 0;
}
