// Headers and footers, Bates numbers, watermarks and backgrounds applied to a document's pages
// and removed again, on the pages of a DecorationPages (the view's, or the model's own engine
// pages). Each operation holds the document's lock for its whole run, so a preview render on a
// pool thread never sees a half-built decoration.
#pragma once

#include <QList>
#include <QRectF>

#include <memory>

#include "model/headerfooter.h"
#include "model/pagedecorations.h"
#include "model/watermarkoptions.h"

class CPDF_Document;
class CPDF_Font;
class CPDF_FormObject;
class CPDF_Stream;
class DecorationPages;
class DocumentModel;

class DocumentDecorations {
public:
    DocumentDecorations(DocumentModel* model, DecorationPages* pages) : model_(model), pages_(pages) {}

    // Decorations on the listed pages (indices into the pages). singlePage -1 decorates them
    // all; a page index re-applies the decoration to that page alone, replacing the one of the
    // same kind there. A watermark or background (from a text, a colour or a file) replaces the
    // watermarks or backgrounds of every page it goes on; header and footer definitions add to
    // the ones a page has.
    bool CreateHeaderFooter(QList<int> pages, headers_and_footers definition, int batesStart, int singlePage);
    bool CreateWatermark(QList<int> pages, WatermarkOptions options, int singlePage, CPDF_Stream* source);
    bool CreateBackground(QList<int> pages, BackgroundOptions options, int singlePage, CPDF_Stream* source);
    bool InsertFileAsObject(QList<int> pages, DecorationPlacement placement, int kind, int singlePage,
                            CPDF_Stream* source);
    // Places the form on page `page` with the opacity and the placement's appearance flags.
    bool PlaceDecoration(std::unique_ptr<CPDF_FormObject> form, float opacity, const DecorationPlacement& placement,
                         int page, const QRectF* target, int sourceRotation);
    bool DeleteDecorations(int pageIndex, int position, const QString& key, int kind);
    // Every header, footer and Bates application of the document, asking the pages in order.
    void CollectHeaderFooterEntries(HeaderFooterEntries& entries);

private:
    CPDF_Document* Doc() const;
    CPDF_Font* DecorationFont(const QString& family);
    void RemoveReplaced(const QList<int>& pages, int kind, const std::function<bool(int)>& processed);

    DocumentModel* model_;
    DecorationPages* pages_;
};
