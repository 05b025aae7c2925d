// The engine side of inserting the pages of another file: opening the file (with the password in
// each of the encodings an opening tries), marking both documents' pages for the later fixing of
// links and bookmarks, and importing a range of its pages into the model's document.
#pragma once

#include <QString>

#include <functional>

class CPDF_Document;
class DocumentModel;

// Marks the pages of both documents for the later fixing of links and bookmarks; installed by
// the page organisation, and run by an import that asks for it.
using MarkPagesHook = std::function<void(CPDF_Document* source, CPDF_Document* target)>;
void SetImportMarkPagesHook(MarkPagesHook hook);

struct ImportedPages {
    // The opened source document, which the caller closes with CloseImportSource; null when the
    // file did not open or its pages did not import (the document is then unchanged).
    CPDF_Document* source = nullptr;
    // How many pages the document gained: a range may name fewer or more pages than a count.
    int added = 0;
    // Why source is null: the load code of the file (FPDF_ERR_FILE, FPDF_ERR_PASSWORD, ...) or
    // FPDF_ERR_PAGE when its pages did not import; 0 on success.
    int error = 0;
};

// Imports the pages `range` names of the file at path before page `index` of the model's
// document; with `count` 0 or less every page, and range is then set to "1-" and the count.
// With markPages the installed hook marks the pages of both documents first. Reloads the
// interactive form.
ImportedPages ImportPagesOfFile(DocumentModel& model, const QString& path, const QString& password,
                                QString& range, int index, int count, bool markPages);
// Closes a source document ImportPagesOfFile opened.
void CloseImportSource(CPDF_Document* source);
// The index of the page whose dictionary has object number objNum; -1 when none has.
int PageIndexOfObjNum(const DocumentModel& model, int objNum);
