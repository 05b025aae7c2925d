// Redaction on the document model's own engine pages, with no page widget: marks made as the
// page view's Redact tool makes them and applied through the page view's own pass, over each
// page's shapes built as the page view builds them (with the model's form layer for its
// annotations) for the time of the pass.
#pragma once

#include <QString>

class CFX_FloatRect;
class CPDF_Document;
class EnginePageSet;
class QFontSubset;

class EnginePageRedactions {
public:
    EnginePageRedactions(EnginePageSet& pages, CPDF_Document* document) : pages(pages), document(document) {}

    // Marks the area (PDF space of the page, unrotated) of the page at index for redaction with
    // a Redact annotation; false when the page or its form layer cannot take one.
    bool Mark(int index, const CFX_FloatRect& area);
    // Applies the marks of every page, as Document > Redaction > Apply Redactions does; false with
    // the reason in error when the overlay text cannot be drawn, false when no page has a mark.
    bool Apply(QFontSubset* overlayContext, QString* error);

private:
    EnginePageSet& pages;
    CPDF_Document* document;
};
