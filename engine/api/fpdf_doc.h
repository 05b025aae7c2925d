// C entries for document structure: page mode and layout, outline, destinations, actions,
// links and page labels.
#pragma once

#include "engine/api/fpdfview.h"

typedef struct fpdf_bookmark_t__* FPDF_BOOKMARK;
typedef struct fpdf_dest_t__* FPDF_DEST;
typedef struct fpdf_action_t__* FPDF_ACTION;
typedef struct fpdf_link_t__* FPDF_LINK;

// Page modes (FPDFDoc_GetPageMode).
#define PAGEMODE_UNKNOWN -1
#define PAGEMODE_USENONE 0
#define PAGEMODE_USEOUTLINES 1
#define PAGEMODE_USETHUMBS 2
#define PAGEMODE_FULLSCREEN 3
#define PAGEMODE_USEOC 4
#define PAGEMODE_USEATTACHMENTS 5

// Action types (FPDFAction_GetType), as CPDF_Action::GetType.
#define PDFACTION_UNSUPPORTED 0
#define PDFACTION_GOTO 1
#define PDFACTION_REMOTEGOTO 2
#define PDFACTION_LAUNCH 4
#define PDFACTION_URI 6

int FPDFDoc_GetPageMode(FPDF_DOCUMENT document);
// Catalog /PageLayout: 0 missing or unknown; 1 SinglePage (or an empty name, or no document);
// 2 OneColumn; 3 TwoPageLeft; 4 TwoColumnLeft; 5 TwoPageRight; 6 TwoColumnRight.
int GetCatalogPageLayout(FPDF_DOCUMENT document);

// Outline. A null bookmark means the outline root.
FPDF_BOOKMARK FPDFBookmark_GetFirstChild(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
FPDF_BOOKMARK FPDFBookmark_GetNextSibling(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
// Title as UTF-16LE with a terminating 0; returns the bytes needed (buffer may be null).
unsigned long FPDFBookmark_GetTitle(FPDF_BOOKMARK bookmark, void* buffer, unsigned long buflen);
FPDF_DEST FPDFBookmark_GetDest(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
FPDF_ACTION FPDFBookmark_GetAction(FPDF_BOOKMARK bookmark);

unsigned long FPDFAction_GetType(FPDF_ACTION action);
FPDF_DEST FPDFAction_GetDest(FPDF_DOCUMENT document, FPDF_ACTION action);
// URI bytes with a terminating 0; returns the bytes needed.
unsigned long FPDFAction_GetURIPath(FPDF_DOCUMENT document,
                                    FPDF_ACTION action,
                                    void* buffer,
                                    unsigned long buflen);

// 0-based page index, -1 when unknown.
int FPDFDest_GetPageIndex(FPDF_DOCUMENT document, FPDF_DEST dest);
FPDF_DEST FPDF_GetNamedDestByName(FPDF_DOCUMENT document, FPDF_BYTESTRING name);

// Links of a page (by index): the topmost link at a page-space point, or null.
FPDF_LINK FPDFLink_GetLinkAtPoint(FPDF_DOCUMENT document, int pageIndex, double x, double y);
FPDF_DEST FPDFLink_GetDest(FPDF_DOCUMENT document, FPDF_LINK link);
FPDF_ACTION FPDFLink_GetAction(FPDF_LINK link);

// Page label as UTF-16LE with a terminating 0; returns the bytes needed, 0 when the page has no
// label.
unsigned long FPDF_GetPageLabel(FPDF_DOCUMENT document, int pageIndex, void* buffer, unsigned long buflen);
// Document information text (Title, Author, …) as UTF-16LE; returns the bytes needed.
unsigned long FPDF_GetMetaText(FPDF_DOCUMENT document,
                               FPDF_BYTESTRING tag,
                               void* buffer,
                               unsigned long buflen);
