// The document's opening action and destination, as read from the catalog.
#pragma once

class CPDF_Document;
class CPDF_Dictionary;
class CPDF_Object;

// The opening destination: the catalog's OpenAction when it is an array; for a GoTo or GoToR
// action its D (an array, or a name or string resolved through the named destinations); null
// otherwise.
CPDF_Object* GetOpenAction(CPDF_Document* doc);

// The catalog's OpenAction when it is an action dictionary; null for an array or when missing.
CPDF_Dictionary* GetOpenActionDict(CPDF_Document* doc);

// Replaces the catalog's OpenAction by the explicit destination of page `pageIndex`:
// fit mode 0 [page /XYZ 0 top zoom], 1 [page /Fit], 2 [page /FitH top], 3 [page /FitV 0],
// 6 [page /FitBH top]; any other mode writes XYZ. False when the page or the catalog is missing.
bool WriteOpenDestination(CPDF_Document* doc, int pageIndex, int fitMode, int top, float zoom);
