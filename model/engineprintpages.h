// The print loop's pages where no view exists: the document model's engine pages, drawn as the
// page view draws them for printing.
#pragma once

#include <QHash>

#include "model/printpages.h"

class DocumentModel;
class EnginePageSet;

class EnginePrintPages : public PrintPages {
public:
    explicit EnginePrintPages(DocumentModel& model);

    int PageCount() override;
    double PageWidth(int page) override;
    double PageHeight(int page) override;
    bool IsDynamicXFA() override;
    // The model's form layer runs no scripts: nothing to run.
    void RunDocumentAction(int) override {}
    bool PaintPage(QPainter* painter, const QRect& target, double zoom, int page, bool grayscale, bool annotations,
                   int layerMode, double keptWatermarkScale) override;
    bool PrintPageToDevice(QPainter* painter, int page, const QRect& target, bool grayscale,
                           bool annotations) override;
    void HideColouredHairlines(int page) override;
    QList<PrintHairline> TakeColouredHairlines(int page) override;
    CPDF_Page* EnginePage(int page) override;

private:
    struct Hidden {
        PrintHairline line;
        float fillAlpha = 1, strokeAlpha = 1;
    };
    DocumentModel& model_;
    EnginePageSet& pages_;
    QHash<int, QList<Hidden>> hidden_;
};
