// Shared by the page and document operation tests: a controller in a scroll area, a full save
// of the engine document the way the save prepares it, and a page widget recording the
// document-wide loops.
#pragma once

#include <QFile>

#include "controllerfixtures.h"
#include "productpage.h"
#include "engine/api/fpdf_save.h"
#include "engine/writer/fx_filewrite.h"

// Opens a controller in a shown scroll area, writes its engine document to a file and records the
// page calls that document-wide operations make. ControllerView sets the area's size before the
// controller is placed in it and shows the area last; the area owns the controller.
// SaveControllerCopy first has each page write back its changes, then streams the document.
// DocOpsRecordingPage answers from plain fields that a test fills in and logs most of its calls as
// text in the inherited list.
struct ControllerView {
    TestScrollArea area;
    QPDFDocument* doc;
    ControllerView() {
        area.resize(800, 600);
        doc = NewControllerIn(&area);
        area.show();
    }
};

// Regenerates changed pages and writes the document in full (or incrementally) to a file.
inline bool SaveControllerCopy(QPDFDocument* doc, const QString& path, bool incremental = false) {
    struct Sink : FPDF_FILEWRITE {
        QFile* file = nullptr;
    };
    // One collection serves all pages, and the loop must finish before the engine writes, since
    // PrepareSave puts pending page changes into the document.
    FontSubsetCollection subsets;
    for (int i = 0; i < doc->PageCount(); ++i)
        doc->GetPageWidget(i)->PrepareSave(subsets, false);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Sink sink;
    sink.version = 1;
    sink.file = &file;
    // The lambda captures nothing, so it converts to the C callback; the file is reached through
    // the derived Sink. A short write returns 0, which reports failure to the engine.
    sink.WriteBlock = [](FPDF_FILEWRITE* self, const void* data, unsigned long size) -> int {
        return static_cast<Sink*>(self)->file->write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    };
    return SaveDocumentAs(doc->GetCPDFDocument(), &sink, incremental ? 1 : 0, 0, false);
}

// Records the document-wide operations that reach a page.
class DocOpsRecordingPage : public RecordingPageWidget {
public:
    explicit DocOpsRecordingPage(PageWidgetContext& c) : RecordingPageWidget(c) {}
    bool redactionChanges = false;
    bool cleanupChanges = false;
    QList<QPair<int, int>> replaced;
    QList<QRectF> selected;
    QList<int> shapeObjNums;
    void CreateRedaction(const CFX_FloatRect& r, bool) override {
        calls << QString("Redact %1 %2 %3 %4").arg(r.left).arg(r.bottom).arg(r.right).arg(r.top);
    }
    bool ApplyRedaction(QFontSubset* subset) override {
        calls << QString("Apply %1").arg(subset ? "font" : "none");
        return redactionChanges;
    }
    void SetUndoReporting(bool on) override { calls << QString("Reporting %1").arg(on); }
    void CommitPendingChanges() override { calls << "Commit"; }
    bool ClearSelection() override {
        calls << "Clear";
        return false;
    }
    // Reports a change exactly when the test has put something into selected.
    void DeleteSelection(bool flag, bool& changed) override {
        calls << QString("Delete %1").arg(flag);
        changed = !selected.isEmpty();
    }
    void SelectShapesInAreas(int mask, const QList<QRectF>& areas) override {
        calls << QString("SelectIn %1 %2").arg(mask).arg(areas.size());
    }
    void SelectShapesOfKind(int mask, bool visible) override { calls << QString("SelectKind %1 %2").arg(mask).arg(visible); }
    bool OptimizeScannedImages(CPDF_Document*, const ScanCleanupOptions&, int a, int b) override {
        calls << QString("Optimize %1 %2").arg(a).arg(b);
        return cleanupChanges;
    }
    QList<QPair<int, int>> GetReplacedImageObjects() override { return replaced; }
    // The returned pointer is a non-null marker, not a real shape, so it must not be dereferenced.
    PDFShape* FindShapeByObjNum(int objNum) override {
        return shapeObjNums.contains(objNum) ? reinterpret_cast<PDFShape*>(this) : nullptr;
    }
};
