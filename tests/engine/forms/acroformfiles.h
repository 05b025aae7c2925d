// The files of a list whose catalog has /AcroForm (files that do not load are left out).
#pragma once

#include <QStringList>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"

inline QStringList AcroFormFiles(const QStringList& paths) {
    QStringList forms;
    for (const QString& path : paths) {
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        if (!handle)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        if (doc->GetRoot() && doc->GetRoot()->GetDictBy("AcroForm"))
            forms << path;
        FPDF_CloseDocument(handle);
    }
    return forms;
}
