// Documents opened and saved through the engine alone, without a controller.
#pragma once

#include <QFile>
#include <QString>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/security/pdffilewriter.h"

// A document loaded from a file (no password) and closed with the object.
struct EngineDoc {
    FPDF_DOCUMENT handle = nullptr;
    explicit EngineDoc(const QString& path) { handle = FPDF_LoadDocument(QFile::encodeName(path).constData(), ""); }
    ~EngineDoc() {
        if (handle)
            FPDF_CloseDocument(handle);
    }
    EngineDoc(const EngineDoc&) = delete;
    EngineDoc& operator=(const EngineDoc&) = delete;
    CPDF_Document* doc() const { return CPDFDocumentFromFPDFDocument(handle); }
};

// A full save of the document to `path` through the program's file writer.
inline bool SaveTo(CPDF_Document* doc, const QString& path) {
    PDFFileWriter writer;
    if (!writer.Open(path))
        return false;
    const bool ok = SaveDocumentCopy(doc, &writer, 0, 0, false);
    return writer.Finish(ok) && ok;
}
