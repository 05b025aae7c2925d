// C entries for page text and find.
#pragma once

#include "engine/api/fpdfview.h"

typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;
typedef struct fpdf_schhandle_t__* FPDF_SCHHANDLE;
typedef struct fpdf_pagelink_t__* FPDF_PAGELINK;

// Find flags.
#define FPDF_MATCHCASE 0x00000001
#define FPDF_MATCHWHOLEWORD 0x00000002

// The text of page `pageIndex` of a document; null when there is no such page.
FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_DOCUMENT document, int pageIndex);
void FPDFText_ClosePage(FPDF_TEXTPAGE textPage);
int FPDFText_CountChars(FPDF_TEXTPAGE textPage);
// Unicode of a character, 0 when the index is out of range.
unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE textPage, int index);
double FPDFText_GetFontSize(FPDF_TEXTPAGE textPage, int index);
FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE textPage,
                              int index,
                              double* left,
                              double* right,
                              double* bottom,
                              double* top);
int FPDFText_GetCharIndexAtPos(FPDF_TEXTPAGE textPage,
                               double x,
                               double y,
                               double xTolerance,
                               double yTolerance);
// Characters [start, start + count) as UTF-16LE with a terminating 0 into `result` (room for
// count + 1 units); returns the units written, the terminator included.
int FPDFText_GetText(FPDF_TEXTPAGE textPage, int start, int count, unsigned short* result);
int FPDFText_CountRects(FPDF_TEXTPAGE textPage, int start, int count);
FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE textPage,
                           int index,
                           double* left,
                           double* top,
                           double* right,
                           double* bottom);

// Find: `findWhat` is UTF-16LE, zero-terminated; without FPDF_MATCHCASE it is lower-cased here.
FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE textPage,
                                  FPDF_WIDESTRING findWhat,
                                  unsigned long flags,
                                  int startIndex);
FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE handle);
FPDF_BOOL FPDFText_FindPrev(FPDF_SCHHANDLE handle);
int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE handle);
int FPDFText_GetSchCount(FPDF_SCHHANDLE handle);
void FPDFText_FindClose(FPDF_SCHHANDLE handle);

// Web links written in the page text: http(s) addresses, "www." host names (given as http://)
// and e-mail addresses (given as mailto:). The text page must outlive the link handle.
FPDF_PAGELINK FPDFLink_LoadWebLinks(FPDF_TEXTPAGE textPage);
// Number of links; -1 without a handle.
int FPDFLink_CountWebLinks(FPDF_PAGELINK linkPage);
// The URL of a link as UTF-16LE. Without a buffer (or with bufferLength <= 0) returns the units
// needed, the terminating 0 included; otherwise writes at most bufferLength units, always
// zero-terminated (cut short when the buffer is too small), and returns the units written,
// the terminator included. 0 for a bad handle or index.
int FPDFLink_GetURL(FPDF_PAGELINK linkPage, int linkIndex, unsigned short* buffer, int bufferLength);
// Number of rectangles of a link (one per line it covers); 0 for a bad handle or index.
int FPDFLink_CountRects(FPDF_PAGELINK linkPage, int linkIndex);
FPDF_BOOL FPDFLink_GetRect(FPDF_PAGELINK linkPage,
                           int linkIndex,
                           int rectIndex,
                           double* left,
                           double* top,
                           double* right,
                           double* bottom);
void FPDFLink_CloseWebLinks(FPDF_PAGELINK linkPage);
