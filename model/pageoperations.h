// The engine side of the page-list operations (blank pages, deleting, moving and turning pages)
// and the one check a deletion passes before it is made. The page view calls these and keeps its
// page widgets in line; without a view the model's own engine pages follow them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "engine/core/fx_coordinates.h"

class CPDF_Document;
class DocumentModel;

// What a deletion of pages asks for before it is made.
struct PageDeletionCheck {
    enum Verdict {
        Nothing,           // no listed page is in the document
        Allowed,           // the pages may go
        Refused,           // every page chosen: a PDF keeps at least one page
        BreaksSignatures,  // the full save it needs breaks signatures: the user must agree
    };
    Verdict verdict = Nothing;
    // The text the window shows in its box and the command line prints (Refused, BreaksSignatures).
    QString reason;
    // The listed pages that are in the document, ascending, each once.
    QList<int> pages;
};

// The check of deleting the 0-based pages from the document.
PageDeletionCheck CheckPageDeletion(CPDF_Document* document, const QList<int>& pages);

// The full names of the signed signature fields, in form order, each once.
QStringList SignedFieldNames(CPDF_Document* document);
// The warning that a full save breaks the signed fields; empty when none is signed.
QString InvalidatedSignaturesText(CPDF_Document* document);

namespace PageOperations {

// A blank page's size in whole points and its content box: a box that is the whole page stays
// the whole rounded page.
void BlankPageGeometry(float width, float height, const CFX_FloatRect& box, int* w, int* h, CFX_FloatRect* content);

// ---- one engine page each; the caller holds the page-list change open ----
// A blank page of whole points at index (0..count), with the content box where it differs.
bool InsertBlankPage(DocumentModel& model, int width, int height, const CFX_FloatRect& cropBox, int index);
// Takes the page out of the page list (its objects stay for undo); the caller ends an open
// field edit first.
bool DeletePage(DocumentModel& model, int index);
// Moves the page at from to to (both 0-based and in the document).
bool MovePage(DocumentModel& model, int from, int to);

// The page order after moving the 0-based pages, in list order, behind page pos (before it when
// !after); a target among the moved pages keeps its place among the others. Empty when nothing
// can move.
QList<int> MovedOrderInListOrder(int count, const QList<int>& pages, int pos, bool after);

// ---- whole operations on a model no view shows, each one step of the history ----
void InsertBlankPageRun(DocumentModel& model, int index, int count, float width, float height,
                        const CFX_FloatRect& box);
// The pages a check allowed (CheckPageDeletion(...).pages).
bool DeletePages(DocumentModel& model, const QList<int>& pages);
// Gives the pages the order (order[j]: the page now at j that goes to j).
bool ApplyPageOrder(DocumentModel& model, const QList<int>& order);
// Turns the listed pages by the quarter turns.
void RotatePages(DocumentModel& model, const QList<int>& pages, int quarterTurns);

}  // namespace PageOperations
