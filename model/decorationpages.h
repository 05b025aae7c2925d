// The pages a decoration goes on, as the document model sees them: their size and rotation, their
// engine page, and the placing and removing of a page's decoration form objects. The page view
// answers for the pages it shows (its pages keep their shapes and their save flags); a model
// without a view answers itself through EnginePageSet (model/enginepageset.h).
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

#include "model/documentmodel.h"
#include "model/pagedecorations.h"

class CPDF_Document;
class CPDF_FormObject;
class CPDF_Page;
struct DecorationPlacement;

class DecorationPages {
public:
    virtual ~DecorationPages() = default;
    virtual int Count() = 0;
    // The page's engine page (its resources take the decoration's); null when the engine has none.
    virtual CPDF_Page* EnginePage(int index) = 0;
    // In points, as the page is shown; the rotation in degrees.
    virtual double Width(int index) = 0;
    virtual double Height(int index) = 0;
    virtual int Rotation(int index) = 0;
    // PlaceFormObjectOnPage on the page, noted for the next save; false (and the form stays with
    // the caller, who drops it) when the page took nothing.
    virtual bool AddFormObject(int index, std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                               const DecorationPlacement* placement, const QRectF* target, double referenceLine) = 0;
    // RemovePageDecorations on the page; true when any went.
    virtual bool RemoveDecorations(int index, int position, const QString& key, int kind) = 0;
    virtual void CollectHeaderFooterEntries(int index, HeaderFooterEntries& entries) = 0;
    // Ends the tools and editors at work on the pages before they change (none without a view).
    virtual void CancelSessions() {}
};
